#include "tests/support/InstallerBuilder.h"

#include <fstream>
#include <stdexcept>

#include "payload/Crc32.h"
#include "payload/TrailerWriter.h"

namespace vorda::testing {

std::string BuiltInstaller::Body() const {
  std::string body(stubSize, 'S');
  for (const auto& entry : entries) body += entry.chunk;
  return body;
}

std::string BuiltInstaller::Trailer() const {
  std::vector<TrailerEntry> trailer;
  for (const auto& entry : entries) {
    TrailerEntry out;
    out.name = entry.name;
    out.size = entry.folder ? 0 : entry.chunk.size();
    if (!entry.folder && entry.checksum) out.checksum = ChecksumOf(entry.chunk);
    trailer.push_back(out);
  }
  return BuildTrailer({stubName, stubSize, std::nullopt}, trailer, directoryChecksum,
                      productVersion);
}

std::uint32_t ChecksumOf(const std::string& bytes) {
  return CrcOf(bytes);
}

void WriteText(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace vorda::testing
