// The SZDD codec: the stand-in for the platform's LZ expand library, and the compressor
// the packer uses. All file access goes through the InputFile/OutputFile seam.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/FileSystem.h"

namespace vorda::szdd {

// Results of Expand below zero. Only CannotOpen leads the installer to offer a retry.
inline constexpr std::int64_t CannotOpen = -1;   // a file cannot be opened or created
inline constexpr std::int64_t ReadFailed = -2;   // reading the source failed
inline constexpr std::int64_t WriteFailed = -3;  // writing the target failed (disk full too)
inline constexpr std::int64_t Damaged = -4;      // the SZDD data is damaged or cut short

// Writes the expanded source into the target: an SZDD file is expanded, any other file is
// copied unchanged. Returns the number of bytes written, or one of the codes above.
// Streams with a fixed buffer; never throws IoError (it maps them to codes).
std::int64_t Expand(InputFile& source, OutputFile& target);

enum class Parse { Optimal, Fast };

// Compresses `data` into a complete SZDD file (mode "A"); `lastNameChar` is the file
// name's last character, stored at offset 9.
std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> data, char lastNameChar,
                                   Parse parse = Parse::Optimal);

}  // namespace vorda::szdd
