// Writes the LZSS items of an SZDD file: literals and window references, eight to a
// control byte (least significant bit first, set for a literal). Keeps the write
// position of the window, so references are given as distances back.
//
// Items are gathered in a small buffer of whole groups (a control byte and its eight
// items) and appended to the output a buffer at a time; Finish appends the rest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "szdd/Window.h"

namespace vorda::szdd {

class TokenWriter {
 public:
  explicit TokenWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void Literal(std::uint8_t byte) {
    StartItem();
    buffer_[control_] = static_cast<std::uint8_t>(buffer_[control_] | 1u << bit_);
    ++bit_;
    buffer_[filled_++] = byte;
    ++written_;
  }

  // `length` 3 to 18 bytes from `distance` (1 to 4,096) bytes back.
  void Reference(std::size_t distance, std::size_t length) {
    StartItem();
    ++bit_;
    std::size_t position = (InitialWritePosition + written_ - distance) & WindowMask;
    buffer_[filled_++] = static_cast<std::uint8_t>(position & 0xFF);
    buffer_[filled_++] =
        static_cast<std::uint8_t>((position >> 4 & 0xF0) | (length - MinimumMatch));
    written_ += length;
  }

  // Appends what is still buffered; call once after the last item.
  void Finish();

 private:
  // A control byte and eight references.
  static constexpr std::size_t GroupBytes = 1 + 8 * 2;
  static constexpr std::size_t BufferBytes = 16 * 1024;

  void StartItem() {
    if (bit_ == 8) {
      if (filled_ > BufferBytes - GroupBytes) Flush();
      control_ = filled_++;
      buffer_[control_] = 0;
      bit_ = 0;
    }
  }
  void Flush();

  std::vector<std::uint8_t>& out_;
  std::array<std::uint8_t, BufferBytes> buffer_;
  std::size_t filled_ = 0;   // bytes of buffer_ in use
  std::size_t control_ = 0;  // index of the current control byte in buffer_
  unsigned bit_ = 8;         // next bit of the control byte; 8 when a new one is due
  std::size_t written_ = 0;  // expanded bytes so far
};

}  // namespace vorda::szdd
