// Chooses the folder that receives the payload: the folder of an earlier installation
// without any question, otherwise the product folder under the program-files folder or
// under a base folder the user browses to, once its free space and existing data have been
// checked. Returns false when the installation must stop; any message has been shown.
// Nothing is created here. Errors of the system seam pass out, except while looking for an
// earlier installation, which swallows every failure.
#pragma once

#include <string>

#include "payload/InstallState.h"
#include "platform/Environment.h"

namespace vorda {

// The path of the product program an earlier installation left behind, found through the
// product's shortcut in the programs folder; empty when there is none or anything fails.
std::string FindPreviousInstallation(FileSystem& files, SystemServices& system);

// The message after the user refused or cancelled the installation.
std::string AbortedByUserText(TLanguageCode language);

// The checks may set state.KeepMarkedFiles. A folder no installation may take (see
// TargetRefusal.h; state.LogFile is the run's log), or whose path another user controls,
// is named, and the user chooses another folder or stops; an earlier installation in such
// a folder is named and not taken.
bool ChooseTargetDirectory(TLanguageCode language, std::string& targetDirectory,
                           InstallState& state, Environment& environment);

}  // namespace vorda
