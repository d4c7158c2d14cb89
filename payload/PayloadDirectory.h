// The payload directory: the text trailer at the end of the installer file that lists the
// stub and every payload entry with its size. Read backwards from the end of the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Environment.h"

namespace vorda {

// The entry texts as stored (Windows-1252), entry 0 (the stub entry) first.
using PayloadDirectory = std::vector<std::string>;

// The text before the first ";" (empty when there is none).
std::string EntryName(const std::string& entry);

// The text after the first ";" read as a decimal number: leading spaces skipped, the
// digits up to the first non-digit, 0 without digits.
std::int64_t EntrySize(const std::string& entry);

// Reads the directory of the installer at `installerPath`. Nothing, without a message,
// when there is no such file; nothing after the damaged message when the trailer or the
// chunks it describes are damaged.
std::optional<PayloadDirectory> ReadPayloadDirectory(const std::string& installerPath,
                                                     Environment& environment);

}  // namespace vorda
