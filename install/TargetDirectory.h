// Chooses the folder that receives the payload: the folder of an earlier installation
// without any question, otherwise the product folder under the program-files folder or
// under a base folder the user browses to, once its free space and existing data have been
// checked. Returns false when the installation must stop; any message has been shown.
// Nothing is created here.
#pragma once

#include <string>

#include "platform/Environment.h"

namespace vorda {

// The message after the user refused or cancelled the installation.
std::string AbortedByUserText(TLanguageCode language);

bool ChooseTargetDirectory(TLanguageCode language, std::string& targetDirectory,
                           Environment& environment);

}  // namespace vorda
