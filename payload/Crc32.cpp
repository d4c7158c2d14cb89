#include "payload/Crc32.h"

#include <array>

namespace vorda {
namespace {

// Eight tables let the loop take eight bytes per step ("slicing by 8"): the whole
// installer passes through here before anything is installed.
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
  Tables tables{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  for (std::size_t t = 1; t < tables.size(); ++t) {
    for (std::size_t n = 0; n < 256; ++n) {
      std::uint32_t previous = tables[t - 1][n];
      tables[t][n] = (previous >> 8) ^ tables[0][previous & 0xFFu];
    }
  }
  return tables;
}

constexpr Tables Table = MakeTables();

std::uint32_t LoadLittleEndian(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

void Crc32::Update(std::span<const std::uint8_t> bytes) {
  std::uint32_t c = state_;
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  for (; left >= 8; p += 8, left -= 8) {
    std::uint32_t a = c ^ LoadLittleEndian(p);
    std::uint32_t b = LoadLittleEndian(p + 4);
    c = Table[7][a & 0xFFu] ^ Table[6][(a >> 8) & 0xFFu] ^ Table[5][(a >> 16) & 0xFFu] ^
        Table[4][a >> 24] ^ Table[3][b & 0xFFu] ^ Table[2][(b >> 8) & 0xFFu] ^
        Table[1][(b >> 16) & 0xFFu] ^ Table[0][b >> 24];
  }
  for (; left > 0; ++p, --left) c = Table[0][(c ^ *p) & 0xFFu] ^ (c >> 8);
  state_ = c;
}

}  // namespace vorda
