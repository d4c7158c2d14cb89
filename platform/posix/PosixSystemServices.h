// The system look-ups on Linux and other POSIX systems: free space through statvfs, the
// program-files and programs folders from the XDG data folder (or /opt for root), shortcuts
// as symbolic links or freedesktop desktop entries, the own path from /proc (else from the
// name the program was started as), and starting
// the installed program detached. Nothing here throws; a failure gives the empty or the
// "no folder" answer, and a program that cannot be started goes unnoticed.
#pragma once

#include <functional>
#include <string>

#include "platform/SystemServices.h"

namespace vorda {

// The file a program started as `startName` runs from, found as the system's exec found
// it: a name with a '/' counts from `currentFolder` unless absolute; a bare name is the
// first executable plain file of that name in the folders of `searchPath` (an empty entry
// is the current folder; no PATH at all: /bin:/usr/bin). Absolute, or empty when no such
// file is found.
std::string FindStartedProgram(const std::string& startName, const std::string& currentFolder,
                               const char* searchPath);

class PosixSystemServices : public SystemServices {
 public:
  // Looks up an environment variable; nullptr when it is not set.
  using EnvironmentLookup = std::function<const char*(const char*)>;

  // Reads the process's environment and whether it runs as root.
  PosixSystemServices();
  PosixSystemServices(EnvironmentLookup lookup, bool runningAsRoot);

  SpaceQuery AvailableSpace(const std::string& folder) override;
  std::string ProgramFilesFolder() override;
  std::string ProgramsFolder() override;
  std::string ResolveShortcut(const std::string& linkPath) override;
  // The desktop entry the menus list, then the ".lnk" stand-in of earlier versions.
  std::vector<std::string> ShortcutFileNames(std::string_view name) override;
  // The kernel's link to the running program; where it cannot be read (no /proc in a
  // minimal root), the file the start name leads to (FindStartedProgram); failing that,
  // the name looked for, so that the failure to open it says which file was meant.
  // A file that is gone since the program started is named as it was, without the
  // kernel's " (deleted)".
  std::string OwnExecutablePath() override;
  // The kernel's link, which opens the running file even when it is gone; else as
  // OwnExecutablePath.
  std::string OwnExecutableToRead() override;
  // The name the program was started as (argv[0]), for OwnExecutablePath; `selfLink` is
  // the kernel's link, which only tests move.
  void SetStartName(std::string startName, std::string selfLink = "/proc/self/exe");
  // $HOME, then every account's home folder.
  std::vector<std::string> HomeFolders() override;
  void StartProgram(const std::string& program, const std::string& argument) override;

 private:
  // $XDG_DATA_HOME, else $HOME/.local/share, without a trailing separator; empty when
  // neither names an absolute folder.
  std::string UserDataFolder() const;

  EnvironmentLookup lookup_;
  bool runningAsRoot_;
  std::string startName_;
  std::string selfLink_ = "/proc/self/exe";
};

}  // namespace vorda
