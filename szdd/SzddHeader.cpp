/*
 * Converts between raw header bytes and a Header, keeping the expanded length lowest byte first at
 * offsets 10 to 13.
 */
#include "szdd/SzddHeader.h"

#include <algorithm>

namespace vorda::szdd {

ParsedHeader ParseHeader(std::span<const std::uint8_t> bytes) {
  ParsedHeader result;
  if (bytes.size() < Magic.size() || !std::equal(Magic.begin(), Magic.end(), bytes.begin())) {
    return result;
  }
  // With the magic matched, a short header is Invalid, so Expand reports damage rather than
  // copying the file. Testing the size first keeps the read of byte 8 in bounds.
  if (bytes.size() < HeaderSize || bytes[8] != ModeA) {
    result.status = HeaderStatus::Invalid;
    return result;
  }
  result.status = HeaderStatus::Valid;
  result.header.lastNameChar = static_cast<char>(bytes[9]);
  result.header.expandedLength =
      static_cast<std::uint32_t>(bytes[10]) | static_cast<std::uint32_t>(bytes[11]) << 8 |
      static_cast<std::uint32_t>(bytes[12]) << 16 | static_cast<std::uint32_t>(bytes[13]) << 24;
  return result;
}

std::array<std::uint8_t, HeaderSize> MakeHeader(const Header& header) {
  std::array<std::uint8_t, HeaderSize> bytes{};
  std::copy(Magic.begin(), Magic.end(), bytes.begin());
  bytes[8] = ModeA;
  bytes[9] = static_cast<std::uint8_t>(header.lastNameChar);
  for (int i = 0; i < 4; ++i) {
    // A length of 0x1234 is stored as 0x34, 0x12, 0, 0.
    bytes[static_cast<std::size_t>(10 + i)] =
        static_cast<std::uint8_t>(header.expandedLength >> (8 * i));
  }
  return bytes;
}

}  // namespace vorda::szdd
