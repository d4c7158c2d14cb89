/*
 * Turns a list of entries into an installer's bytes: Body() joins the filler stub and the chunks,
 * and Trailer() describes the same entries in the same order. The stated sizes have to add up to
 * the body: a stub of 64 bytes with chunks of 10 and 20 makes 94. Both are worked out anew on each
 * call, so entries may be changed in between.
 */
#include "tests/support/InstallerBuilder.h"

#include <fstream>
#include <stdexcept>

#include "payload/Crc32.h"
#include "payload/TrailerWriter.h"
#include "platform/MemoryInputFile.h"
#include "szdd/Szdd.h"

namespace vorda::testing {
namespace {

class StringOutput : public OutputFile {
 public:
  explicit StringOutput(std::string& bytes) : bytes_(bytes) {}
  void Write(const std::uint8_t* data, std::size_t size) override {
    bytes_.append(reinterpret_cast<const char*>(data), size);
  }
  void Close() override {}

 private:
  std::string& bytes_;
};

// What the installer makes of a chunk: its SZDD expansion, or the chunk when it is stored.
std::string ExpandedOf(const std::string& chunk) {
  MemoryInputFile source({reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()});
  std::string expanded;
  StringOutput target(expanded);
  if (!szdd::Expand(source, target).Succeeded()) throw std::runtime_error("a damaged chunk");
  return expanded;
}

}  // namespace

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
    // Body() appends a folder's chunk regardless, so that chunk must be empty or the sizes no
    // longer add up.
    out.size = entry.folder ? 0 : entry.chunk.size();
    if (!entry.folder && entry.checksum) out.checksum = ChecksumOf(entry.chunk);
    if (!entry.folder && expandedFiles) {
      // The checksum above covers the chunk as stored, the one below its expansion. A chunk that
      // does not expand throws here.
      std::string expanded = ExpandedOf(entry.chunk);
      out.expanded = ExpandedFile{expanded.size(), ChecksumOf(expanded)};
    }
    trailer.push_back(out);
  }
  return BuildTrailer({stubName, stubSize, std::nullopt}, trailer, directoryChecksum,
                      productVersion);
}

std::uint32_t ChecksumOf(const std::string& bytes) {
  return CrcOf(bytes);
}

void WriteText(const std::string& path, const std::string& bytes) {
  // Binary mode keeps Windows from writing a line feed as two bytes.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace vorda::testing
