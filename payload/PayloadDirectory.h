// The payload directory: the text trailer at the end of the installer file that lists the
// stub and every payload entry with its size. Read backwards from the end of the file and
// checked once, at the door; the installation then walks the checked entries.
#pragma once

#include <optional>
#include <string>

#include "payload/InstallState.h"
#include "payload/PayloadArchive.h"
#include "platform/Environment.h"

namespace vorda {

// Reads and checks the directory of the installer at `installerPath`: the entry texts as
// stored and the checked entries. Nothing, without a message, when there is no such file;
// nothing after the damaged message when the trailer or the chunks it describes are
// damaged. Opens state.InstallerFile and closes it again after a good read.
std::optional<PayloadArchive> ReadPayloadDirectory(const std::string& installerPath,
                                                   InstallState& state, Environment& environment);

}  // namespace vorda
