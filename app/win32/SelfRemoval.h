// How the uninstaller takes itself away on Windows, where no program can delete the file
// it runs from. The uninstaller started from its folder moves its own file into a new
// temporary folder of its own (a running program's file can be renamed, only not deleted),
// starts it from there with the uninstall's arguments, waits for it and returns its exit
// status, so that `start /wait`, PowerShell and Apps & features see the real outcome. The
// folder it came from then holds nothing of it, and the uninstall can take the folder away.
// When the uninstall does not complete (refused, cancelled, a file in use), the file goes
// back to its place, so that it can be run again; where it cannot (its place is gone), it
// stays in its temporary folder with a note that keeps the clean-up away. What stays is the moved
// file in its temporary folder, in use until the first process ends; every start of the installer
// or the uninstaller removes such folders (and at the next restart, where the process may ask for
// that). Where the file cannot be moved (the temporary folder on another drive) a copy runs
// instead, and the uninstaller's own file is left for the next restart.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vorda::win32 {

// The temporary folders of hand-overs are named this, then 16 hexadecimal digits.
inline constexpr const char* HandOverFolderPrefix = "vorda-uninstall-";
// The program's name in such a folder.
inline constexpr const char* HandOverProgramName = "uninstall.exe";

// The user's temporary folder, without a separator at the end; empty when unknown.
std::string TemporaryRoot();

// Runs `arguments` by the program at `ownPath` from a temporary folder under `root`, as
// above. Returns the exit status of that run; nothing when it could not be started, with
// `failure` saying why, and then everything stands as before: the caller must not run the
// uninstall in place, where it could not take its own file away.
std::optional<int> RunFromTemporaryFolder(const std::string& ownPath, const std::string& root,
                                          const std::vector<std::string>& arguments,
                                          std::string* failure = nullptr);

// Removes what earlier hand-overs left under `root`: only folders of the name above, and
// in them only the program, never through a link; a folder in use, one that holds anything
// else and the folder `ownPath` runs from stay. Returns how many folders went.
int RemoveStaleHandOverFolders(const std::string& root, const std::string& ownPath);

}  // namespace vorda::win32
