/*
 * Turns rows of RGB pixels into a PNG file, using zlib for the compression and the checksums. The
 * rows are checked against the size, packed as one stream and framed as chunks in memory. The file
 * is opened last, so wrong input or failed compression leaves an existing one untouched.
 */
#include "tests/gui/fltk/PngWriter.h"

#include <zlib.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace vorda::testing {
namespace {

// Most significant byte first, as PNG requires: 280 becomes 0, 0, 1, 24.
void Put32(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value >> 24);
  out += static_cast<char>(value >> 16);
  out += static_cast<char>(value >> 8);
  out += static_cast<char>(value);
}

// The length counts the data alone, but the checksum covers type and data, so the empty IEND chunk
// has one too.
void PutChunk(std::string& out, const char* type, const std::string& data) {
  Put32(out, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type) + data;
  out += typed;
  const auto* bytes = reinterpret_cast<const Bytef*>(typed.data());
  Put32(out, static_cast<std::uint32_t>(crc32(0, bytes, static_cast<uInt>(typed.size()))));
}

}  // namespace

void WritePng(const std::filesystem::path& path, int width, int height,
              const std::vector<unsigned char>& rgb) {
  const auto rowBytes = static_cast<std::size_t>(width) * 3;
  if (width <= 0 || height <= 0 || rgb.size() != rowBytes * static_cast<std::size_t>(height)) {
    throw std::runtime_error("write PNG " + path.string() + ": pixel count does not match size");
  }
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // no filter
    raw.append(reinterpret_cast<const char*>(rgb.data()) + rowBytes * static_cast<std::size_t>(y),
               rowBytes);
  }
  // In and out: first the room available, after compress2 the bytes used.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("write PNG " + path.string() + ": compression failed");
  }
  packed.resize(packedSize);

  std::string header;
  Put32(header, static_cast<std::uint32_t>(width));
  Put32(header, static_cast<std::uint32_t>(height));
  // The explicit length keeps the zero bytes, which would otherwise end the string.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace

  std::string file = "\x89PNG\r\n\x1a\n";
  PutChunk(file, "IHDR", header);
  PutChunk(file, "IDAT", packed);
  PutChunk(file, "IEND", "");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  // Flushing here brings out write errors that the destructor would swallow.
  if (!out.flush()) throw std::runtime_error("write PNG " + path.string() + ": cannot write");
}

}  // namespace vorda::testing
