// Code signing of a Windows installer appends a certificate table after our trailer, which
// would hide the trailer from the backward scan. This finds where the file ends for the
// payload: when the file is a PE image whose security directory points at a certificate
// table that runs exactly to the end of the file, the table's start; otherwise the file's
// length. Headers that do not make sense count as "not signed"; I/O failures raise
// IoError like every other read of the installer.
#pragma once

#include <cstdint>

#include "platform/FileSystem.h"

namespace vorda {

std::uint64_t PayloadEnd(InputFile& file);

}  // namespace vorda
