/*
 * Assembles the trailer front to back in one string, entries first and the stub last, so that the
 * optional directory checksum can cover all the text before it.
 */
#include "payload/TrailerWriter.h"

#include <cstdio>

#include "payload/Crc32.h"

namespace vorda {
std::string FormatEntry(const TrailerEntry& entry) {
  std::string text = entry.name + ";" + std::to_string(entry.size);
  if (entry.checksum) {
    text += ';';
    text += Hex8(*entry.checksum);
    if (entry.expanded) {
      text += ';' + std::to_string(entry.expanded->size) + ';' + Hex8(entry.expanded->crc);
    }
  }
  return text;
}

std::string BuildTrailer(const TrailerEntry& stub, const std::vector<TrailerEntry>& entries,
                         DirectoryChecksum directoryChecksum, const std::string& productVersion) {
  std::string trailer = "||";
  // Entries a and b come out as "||b|a|", ready for the stub to follow.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    trailer += FormatEntry(*it);
    trailer += '|';
  }
  trailer += FormatEntry({stub.name, stub.size, std::nullopt});
  if (directoryChecksum == DirectoryChecksum::Written) {
    if (!productVersion.empty()) trailer += ';' + productVersion;
    // The sum runs from the leading "||" through this semicolon, so the semicolon must be in place
    // before the update.
    trailer += ';';
    Crc32 crc;
    crc.Update({reinterpret_cast<const std::uint8_t*>(trailer.data()), trailer.size()});
    trailer += Hex8(crc.Value());
  }
  trailer += "|\r\n";
  return trailer;
}

}  // namespace vorda
