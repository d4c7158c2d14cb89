// Finds the longest match for every position of a search text: one binary search tree of
// the window's 18-byte strings per hash of their first three bytes (every match worth a
// reference shares them), kept in order of recency so that
// strings leaving the window drop off the bottom. The search path of a new string passes
// its neighbours in sorted order, so the match found is the longest the window holds
// (unless a tree grows deeper than the depth bound, which only long degenerate inputs do).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "szdd/Window.h"

namespace vorda::szdd {

class MatchTree {
 public:
  explicit MatchTree(std::span<const std::uint8_t> text);

  // Adds the string at `position` (positions must come in increasing order, none
  // skipped from the first one on) and returns the longest earlier match for it.
  Match Insert(std::size_t position);

 private:
  static constexpr std::size_t None = static_cast<std::size_t>(-1);
  static constexpr std::size_t RingSize = 2 * WindowSize;
  static constexpr int DepthBound = 1024;
  static constexpr unsigned HashBits = 13;

  std::span<const std::uint8_t> text_;
  std::vector<std::size_t> heads_;    // newest position per two-byte prefix
  std::vector<std::size_t> smaller_;  // per position in the ring: the smaller subtree
  std::vector<std::size_t> larger_;   // and the larger one
};

}  // namespace vorda::szdd
