// Takes an installation off again, by its record.
//
// It removes exactly the recorded files that still hold what was recorded: a
// changed file is kept and named, a link where a recorded file was is removed as the link,
// and the product's data (marked files) stays unless it is purged. Then the folders the
// installations made, deepest first and only when empty; the program group entry that
// leads into this folder; the entry in the list of installed programs; the record and the
// uninstaller last, and the folder itself when an installation made it and it is empty.
// When a file cannot be removed, the record, the uninstaller and the entries that start
// it stay, so that the uninstall can be run again to finish.
// It refuses, with a message and nothing removed, a damaged record, a record that names
// another folder, and a folder that is a root, a home folder or the program-files folder.
// It refuses a folder whose path another user controls (a link or a folder on the way),
// and holds the same folder lock as an installation.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Environment.h"

namespace vorda {

enum class UninstallOutcome {
  Removed,
  NotInstalled,  // no record in the folder, or no folder
  Untrusted,     // the record is damaged or names another folder, or the folder is protected
  Refused,       // the user answered No
  CannotWrite,   // a file or folder that should go could not be removed, or another user
                 // controls a part of the folder's path
  FolderBusy,    // an installation or another uninstall into the folder is running
  Cancelled,     // ended by a request from outside (a signal) between two files
};

struct UninstallChoices {
  std::string folder;                     // absolute
  std::optional<TLanguageCode> language;  // else the language the record names
  bool purge = false;                     // remove the product's data too
  bool askQuestions = true;               // false: no question, purge only as given
};

// The changed files kept are named in the closing message.
UninstallOutcome RunUninstall(const UninstallChoices& choices, Environment& environment);

}  // namespace vorda
