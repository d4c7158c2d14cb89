// Whether an uninstall must hand its work to a copy of the program outside the folder it
// removes, and with which arguments. A running program cannot delete its own file on
// Windows, so an uninstaller started from the folder it takes away (from Apps & features,
// the start menu or a console) runs its uninstall from a temporary copy; the installer
// file run from elsewhere, and the copy itself, run it in place. Decisions only: no file is
// looked at, nothing is started (SelfRemoval does that).
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorda {

struct RelaunchRequest {
  std::span<const std::string> arguments;  // as the program was given them
  // The run is an uninstall (asked for, or implied by starting the uninstaller as it is) by
  // the uninstaller program. The installer file is no recorded file: it never goes, so it
  // runs an uninstall where it lies.
  bool uninstallerUninstalls = false;
  std::string ownPath;  // the running program, absolute
  std::string folder;   // the folder the uninstall works on, absolute
  std::string logFile;  // --log made absolute, or empty
};

// Whether two folders are one; the caller may ask the file system, so that other spellings
// of one folder (short names, links above it) count as the same.
using SameFolder = std::function<bool(const std::string&, const std::string&)>;

// The copy's arguments when the uninstall must run from a copy, nothing otherwise. They
// are the program's own, with --uninstall where it was only implied, --target naming the
// folder and --log its file absolutely: the copy runs in another folder and must not take
// the folder from its own place.
std::optional<std::vector<std::string>> CopyArguments(const RelaunchRequest& request,
                                                      const SameFolder& sameFolder);

}  // namespace vorda
