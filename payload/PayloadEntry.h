// A payload entry as the directory stores it (a text "name;size") and as the archive check
// hands it on: where its chunk lies in the installer file and the relative path it is
// installed to. A PayloadEntry is built only by that check, so a value of this type names
// a safe path and a chunk inside the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorda {

// The entry texts as stored (Windows-1252), entry 0 (the stub entry) first.
using PayloadDirectory = std::vector<std::string>;

// The text before the first ";" (empty when there is none).
std::string EntryName(const std::string& entry);

// The text after the first ";" read as a decimal number: leading spaces skipped, the
// digits up to the first non-digit, 0 without digits.
std::int64_t EntrySize(const std::string& entry);

struct PayloadEntry {
  std::string storedName;  // the name as in the directory (Windows-1252), marking removed
  std::string path;        // UTF-8 path relative to the target folder, platform separators
  bool folder = false;
  bool marked = false;  // a file entry whose name began with "?"
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::optional<std::uint32_t> checksum;  // CRC-32 of the chunk, when the packer wrote one
};

// The relative UTF-8 path with the platform's separators for a stored entry name
// (Windows-1252, "\" between folders), or nothing when the name could reach outside the
// target folder or cannot be converted: empty, absolute, a drive letter, an empty, "." or
// ".." component, a NUL byte, or a byte the code page does not assign. "/" separates
// folders too, as it does on Windows.
std::optional<std::string> PayloadEntryPath(std::string_view storedName);

}  // namespace vorda
