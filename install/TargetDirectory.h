// Chooses the folder that receives the payload: the folder of an earlier installation
// without any question, otherwise the product folder under the program-files folder or
// under a base folder the user browses to, once its free space and existing data have been
// checked. Returns false when the installation must stop; any message has been shown.
// Nothing is created here.
#pragma once

#include <string>

#include "payload/InstallState.h"
#include "platform/Environment.h"

namespace vorda {

// The message after the user refused or cancelled the installation.
std::string AbortedByUserText(TLanguageCode language);

// The checks may set state.KeepMarkedFiles.
bool ChooseTargetDirectory(TLanguageCode language, std::string& targetDirectory,
                           InstallState& state, Environment& environment);

}  // namespace vorda
