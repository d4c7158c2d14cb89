// The system look-ups on Linux and other POSIX systems: free space through statvfs, the
// program-files and programs folders from the XDG data folder (or /opt for root), shortcuts
// as symbolic links or freedesktop desktop entries, the own path from /proc, and starting
// the installed program detached. Nothing here throws; a failure gives the empty or the
// "no folder" answer, and a program that cannot be started goes unnoticed.
#pragma once

#include <functional>
#include <string>

#include "platform/SystemServices.h"

namespace vorda {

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
  std::string OwnExecutablePath() override;
  // $HOME, then every account's home folder.
  std::vector<std::string> HomeFolders() override;
  void StartProgram(const std::string& program, const std::string& argument) override;

 private:
  // $XDG_DATA_HOME, else $HOME/.local/share, without a trailing separator; empty when
  // neither names an absolute folder.
  std::string UserDataFolder() const;

  EnvironmentLookup lookup_;
  bool runningAsRoot_;
};

}  // namespace vorda
