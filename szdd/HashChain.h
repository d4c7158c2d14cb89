// The quick match finder of the fast parse: chains of earlier positions that share a
// hash of their first three bytes, searched to a small fixed depth. It finds good
// matches, not always the longest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "szdd/Window.h"

namespace vorda::szdd {

class HashChain {
 public:
  explicit HashChain(std::span<const std::uint8_t> text);

  // Records the string at `position`; positions come in increasing order.
  void Insert(std::size_t position);
  // The best match among the chain of `position`, which must not be inserted yet.
  Match Find(std::size_t position) const;

 private:
  static constexpr std::size_t None = static_cast<std::size_t>(-1);
  static constexpr std::size_t RingSize = 2 * WindowSize;
  static constexpr unsigned HashBits = 14;
  static constexpr int SearchDepth = 24;

  std::size_t Hash(std::size_t position) const;

  std::span<const std::uint8_t> text_;
  std::vector<std::size_t> heads_;
  std::vector<std::size_t> previous_;  // per position in the ring
};

}  // namespace vorda::szdd
