// One whole installation, from the welcome message to starting the installed program:
// welcome, licence agreement, target folder, creating it, reading the payload directory,
// installing the payload, starting the product. Every refusal, cancel or failure ends the
// run early, as a rule after a message; nothing written is undone. I/O errors of the
// installer file or of target files are not handled here and pass out as exceptions.
#pragma once

#include "platform/Environment.h"

namespace vorda {

void RunInstallation(TLanguageCode language, Environment& environment);

}  // namespace vorda
