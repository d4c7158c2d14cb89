// The seam to the operating system's shell and kernel look-ups that the install flow
// needs beyond files: free space, the standard folders, shortcuts, the program's own path
// and starting the installed program. POSIX and Win32 implement it; tests fake it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorda {

struct SpaceQuery {
  enum class Status {
    Available,    // `bytes` holds the space available to the user
    NoFolder,     // the folder does not exist or cannot be entered
    NoAccess,     // it exists, but the user may not enter it or a folder above it
    QueryFailed,  // the folder exists but its drive cannot be queried
  };
  Status status = Status::NoFolder;
  std::uint64_t bytes = 0;
};

// What an installation leaves in the system's list of installed programs (Apps & features
// on Windows), so that the list names the product, its version and how to remove it.
struct UninstallEntry {
  std::string displayName;
  std::string displayVersion;
  std::string publisher;
  std::string installLocation;       // the target folder
  std::string displayIcon;           // the installed program
  std::string uninstallString;       // quoted uninstaller path and "--uninstall"
  std::string quietUninstallString;  // the same with "--silent"
  std::uint64_t estimatedSizeKb = 0;
  std::string installDate;  // YYYYMMDD
};

class SystemServices {
 public:
  virtual ~SystemServices() = default;

  virtual SpaceQuery AvailableSpace(const std::string& folder) = 0;

  // The system's folder for installed programs, followed by the separator, or empty.
  virtual std::string ProgramFilesFolder() = 0;
  // The user's start-menu programs folder, followed by the separator, or empty.
  virtual std::string ProgramsFolder() = 0;
  // The target of a shortcut file, or empty. May throw when the shell cannot be reached.
  virtual std::string ResolveShortcut(const std::string& linkPath) = 0;
  // The file names a shortcut labelled `name` may have, the kind the system's own menu
  // shows first. The shell knows only its shell links.
  virtual std::vector<std::string> ShortcutFileNames(std::string_view name) {
    return {std::string(name) + ".lnk"};
  }

  // The path of the running installer's own executable.
  virtual std::string OwnExecutablePath() = 0;
  // A name that opens the very file the program runs from, also once its name was removed
  // or taken by another file (an update renamed over it); this default is
  // OwnExecutablePath.
  virtual std::string OwnExecutableToRead() { return OwnExecutablePath(); }

  // Starts `program` with one argument, detached, in the current folder, without waiting.
  // A failure to start is not reported.
  virtual void StartProgram(const std::string& program, const std::string& argument) = 0;

  // Writes or rewrites the product's entry in the list of installed programs, and returns
  // where it stands, as an install record names it; empty where the system keeps no such
  // list or the entry could not be written.
  virtual std::string RegisterUninstallEntry(const UninstallEntry& entry) {
    (void)entry;
    return {};
  }
  // Every place RegisterUninstallEntry may put the entry of an installation into
  // `installLocation`, as an install record names it: the record names them before the
  // entry is written, so that a run stopped in between leaves no entry that no record
  // names. Empty where the system keeps no such list.
  virtual std::vector<std::string> PlannedUninstallEntryLocations(
      const std::string& installLocation) {
    (void)installLocation;
    return {};
  }
  // Removes the entry at `location` (as RegisterUninstallEntry named it), but only while it
  // still points at `installLocation`: a later installation elsewhere may have taken it
  // over. True when it is gone or was never there.
  virtual bool RemoveUninstallEntry(const std::string& location,
                                    const std::string& installLocation) {
    (void)location;
    (void)installLocation;
    return true;
  }

  // The users' home folders, which no removal may ever empty: the running user's first.
  virtual std::vector<std::string> HomeFolders() { return {}; }
};

}  // namespace vorda
