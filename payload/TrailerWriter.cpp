#include "payload/TrailerWriter.h"

#include <cstdio>

namespace vorda {

std::string FormatEntry(const TrailerEntry& entry) {
  std::string text = entry.name + ";" + std::to_string(entry.size);
  if (entry.checksum) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(*entry.checksum));
    text += ';';
    text += hex;
  }
  return text;
}

std::string BuildTrailer(const TrailerEntry& stub, const std::vector<TrailerEntry>& entries) {
  std::string trailer = "||";
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    trailer += FormatEntry(*it);
    trailer += '|';
  }
  trailer += FormatEntry(stub);
  trailer += "|\r\n";
  return trailer;
}

}  // namespace vorda
