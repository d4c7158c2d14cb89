#include "szdd/TokenWriter.h"

#include "szdd/Window.h"

namespace vorda::szdd {

void TokenWriter::StartItem() {
  if (bit_ == 8) {
    control_ = out_.size();
    out_.push_back(0);
    bit_ = 0;
  }
}

void TokenWriter::Literal(std::uint8_t byte) {
  StartItem();
  out_[control_] = static_cast<std::uint8_t>(out_[control_] | 1u << bit_);
  ++bit_;
  out_.push_back(byte);
  ++written_;
}

void TokenWriter::Reference(std::size_t distance, std::size_t length) {
  StartItem();
  ++bit_;
  std::size_t position = (InitialWritePosition + written_ - distance) & WindowMask;
  out_.push_back(static_cast<std::uint8_t>(position & 0xFF));
  out_.push_back(static_cast<std::uint8_t>((position >> 4 & 0xF0) | (length - MinimumMatch)));
  written_ += length;
}

}  // namespace vorda::szdd
