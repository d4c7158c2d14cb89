// Writes the LZSS items of an SZDD file: literals and window references, eight to a
// control byte (least significant bit first, set for a literal). Keeps the write
// position of the window, so references are given as distances back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorda::szdd {

class TokenWriter {
 public:
  explicit TokenWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void Literal(std::uint8_t byte);
  // `length` 3 to 18 bytes from `distance` (1 to 4,096) bytes back.
  void Reference(std::size_t distance, std::size_t length);

 private:
  void StartItem();

  std::vector<std::uint8_t>& out_;
  std::size_t control_ = 0;  // index of the current control byte in out_
  unsigned bit_ = 8;         // next bit of the control byte; 8 when a new one is due
  std::size_t written_ = 0;  // expanded bytes so far
};

}  // namespace vorda::szdd
