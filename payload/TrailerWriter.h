// Writes the payload directory trailer that the reader expects: "||", the entries from
// the last to the first separated by "|", the closing "|" and CR LF, so the file never
// ends in "|". Used by the packer and by tests that build installers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "payload/PayloadEntry.h"

namespace vorda {

struct TrailerEntry {
  std::string name;        // Windows-1252, "\" between folders, "?" in front when marked
  std::uint64_t size = 0;  // chunk length; 0 for a folder
  std::optional<std::uint32_t> checksum;      // CRC-32 of the chunk, written when present
  std::optional<ExpandedFile> expanded = {};  // written after the checksum, with it
};

// The entry text "name;size", "name;size;CRC" (8 upper-case hex digits) or, with what the
// chunk expands to, "name;size;CRC;expanded size;expanded CRC". The reader takes the
// expanded file only from a checked directory, whose own checksum covers it.
std::string FormatEntry(const TrailerEntry& entry);

// Whether the trailer carries the CRC-32 of its own text (see PayloadArchive.h). Readers
// that know nothing of it skip it; the packer always writes it.
enum class DirectoryChecksum { Omitted, Written };

// `stub` is entry 0: the installer's file name and the stub length (its checksum is not
// used; the directory's own takes its place when written). `productVersion`, when not
// empty, goes into a checked directory's stub entry, in front of its checksum (see
// PayloadArchive.h); it must be a valid product version.
std::string BuildTrailer(const TrailerEntry& stub, const std::vector<TrailerEntry>& entries,
                         DirectoryChecksum directoryChecksum,
                         const std::string& productVersion = {});

}  // namespace vorda
