// CRC-32 (the polynomial of zip, gzip and PNG) of the payload chunks, computed in pieces
// so a chunk never has to be held in memory at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vorda {

class Crc32 {
 public:
  void Update(std::span<const std::uint8_t> bytes);
  std::uint32_t Value() const { return ~state_; }

 private:
  std::uint32_t state_ = 0xFFFFFFFFu;
};

// The CRC-32 of a whole text.
std::uint32_t CrcOf(std::string_view text);

// A CRC-32 as every text file of the installer writes it: eight upper-case hex digits.
std::string Hex8(std::uint32_t value);

}  // namespace vorda
