// Builds small installer files for the payload tests: a stub of filler bytes, the
// chunks back to back and a trailer, with the trailer's text open to any damage a test
// wants to show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "payload/TrailerWriter.h"

namespace vorda::testing {

struct BuiltEntry {
  std::string name;   // as stored: Windows-1252, "\" between folders, "?" when marked
  std::string chunk;  // empty for a folder
  bool folder = false;
  bool checksum = true;
};

struct BuiltInstaller {
  std::string stubName = "setup.exe";
  std::size_t stubSize = 64;
  std::vector<BuiltEntry> entries;
  // Installers from before the directory carried its checksum still install.
  DirectoryChecksum directoryChecksum = DirectoryChecksum::Omitted;
  // Only a checked directory carries the product version.
  std::string productVersion;
  // Each file entry names what its chunk expands to, as the packer writes it; only a
  // checked directory may.
  bool expandedFiles = false;

  // The stub and the chunks, without the trailer.
  std::string Body() const;
  // The trailer the packer writes.
  std::string Trailer() const;
  std::string Bytes() const { return Body() + Trailer(); }
};

// The CRC-32 of `bytes` as the packer writes it.
std::uint32_t ChecksumOf(const std::string& bytes);

void WriteText(const std::string& path, const std::string& bytes);

}  // namespace vorda::testing
