// The folders no installation may take, whichever way they were chosen: a folder the
// uninstaller would refuse to empty (a root, a home folder, the program-files folder
// itself), a path holding a control character (its install record could never be read
// back), and a target in which the run's own log stands at a name the installation
// writes. Each refusal is a message in the run's language that names the folder, with
// control characters made visible so the message itself stays readable.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialog/Dialog.h"
#include "payload/PayloadArchive.h"
#include "platform/Environment.h"

namespace vorda {

// Whether the text holds a byte below 20 hex or 7F.
bool HasControlCharacter(std::string_view text);

// The text with every control character written out: \n, \r, \t, or \x followed by two
// hex digits; a backslash stays as it is.
std::string VisibleControlCharacters(std::string_view text);

// The names relative to the target folder that an installation writes: its record, its
// uninstaller, the journal, the folder lock and the temporary names of all of them, and,
// when the payload is known, every payload entry and its temporary name.
std::vector<std::string> OwnedNames(const PayloadArchive* archive);

// Whether `path` names one of `names` below `folder`: the same file where both exist,
// otherwise the same folder and the same name as the file system tells names apart.
bool IsOwnedName(const std::string& path, const std::string& folder,
                 const std::vector<std::string>& names, FileSystem& files);

// Whether `path` is `folder` or lies anywhere below it, judged by the file system's
// identity of each folder on the way that exists and by name where it does not.
bool IsInsideFolder(const std::string& path, const std::string& folder, FileSystem& files);

// The message of a log file that the installation in `target` would write over.
std::string LogTakesOwnedNameText(const std::string& logFile, const std::string& target,
                                  TLanguageCode language);

// Why `target` may not receive the installation, or nothing when it may. `logFile` is the
// run's log (empty for none); `archive` the payload when it is known already.
std::optional<std::string> TargetRefusal(const std::string& target, const std::string& logFile,
                                         const PayloadArchive* archive, TLanguageCode language,
                                         Environment& environment);

}  // namespace vorda
