// The quick match finder of the fast parse: chains of earlier positions that share a
// hash of their first four bytes, searched to a fixed depth, and beside them the latest
// position for each hash of three bytes, which serves when no four bytes match. Chains
// of four bytes hold far fewer strings that cannot beat a three-byte match, so a walk of
// the same depth reaches further back. It finds good matches, not always the longest.
// Find and Insert are inline: the parse calls them for nearly every byte, and the tables
// (at most 528 KiB) stay in the cache.
//
// Positions are kept in 32 bits and compared as distances modulo 2^32, so a text longer
// than 4 GiB only costs a few wasted candidates: every candidate is checked to lie in the
// window, and every match length is measured on the text itself.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "szdd/Window.h"

namespace vorda::szdd {

class HashChain {
 public:
  explicit HashChain(std::span<const std::uint8_t> text)
      : text_(text),
        hashShift_(32 - HashBits(text.size())),
        heads_(std::size_t{1} << HashBits(text.size()), Far),
        latest_(std::size_t{1} << HashBits(text.size()), Far),
        previous_(WindowSize, Far) {}

  // Records the string at `position`; positions come in increasing order. The last two
  // positions of the text start no string of MinimumMatch bytes and are left out.
  void Insert(std::size_t position) {
    if (text_.size() - position < MinimumMatch) return;
    const std::uint32_t word = FirstBytes(text_.data() + position);
    std::uint32_t& head = heads_[Hash(word)];
    previous_[position & WindowMask] = head;
    head = static_cast<std::uint32_t>(position);
    latest_[Hash(ThreeBytes(word))] = static_cast<std::uint32_t>(position);
  }

  // The best match among the chain of `position`, which must not be inserted yet. Only
  // a position inserted after `position` - WindowSize may reuse the ring slot of a
  // candidate, so every link followed is the one its insertion wrote.
  Match Find(std::size_t position) const {
    const std::size_t limit = std::min(MaximumMatch, text_.size() - position);
    if (limit < MinimumMatch) return Match{};
    const std::uint8_t* current = text_.data() + position;
    const auto here = static_cast<std::uint32_t>(position);
    const std::uint32_t word = FirstBytes(current);
    std::uint32_t distance = here - heads_[Hash(word)];
    std::size_t bestLength = 0;
    std::uint32_t bestDistance = 0;
    for (int depth = 0; depth < SearchDepth; ++depth) {
      if (distance - 1 >= WindowSize) break;  // also 0, which is no earlier string
      const std::uint8_t* earlier = current - distance;
      // Only a candidate that also matches the byte where the best one stopped can be
      // longer; most are rejected on that byte without a full comparison.
      if (earlier[bestLength] == current[bestLength]) {
        std::size_t length = CommonLength(earlier, current, 0, limit);
        if (length > bestLength) {
          bestLength = length;
          bestDistance = distance;
          if (length == limit) break;
        }
      }
      distance = here - previous_[(here - distance) & WindowMask];
    }
    if (bestLength < 4) {
      distance = here - latest_[Hash(ThreeBytes(word))];
      if (distance - 1 < WindowSize) {
        std::size_t length = CommonLength(current - distance, current, 0, limit);
        if (length > bestLength) {
          bestLength = length;
          bestDistance = distance;
        }
      }
    }
    if (bestLength < MinimumMatch) return Match{};
    return Match{bestLength, bestDistance};
  }

 private:
  // Fewer hash collisions make shorter walks and miss fewer three-byte matches: four to
  // eight table entries per input byte, from 4 Ki up to 64 Ki entries, so a small file
  // does not pay for setting up tables larger than it can fill.
  static unsigned HashBits(std::size_t textSize) {
    const std::size_t dataSize = textSize - std::min(textSize, WindowSize);
    return std::clamp<unsigned>(static_cast<unsigned>(std::bit_width(dataSize)) + 2, 12, 16);
  }
  static constexpr int SearchDepth = 64;
  // An empty link: farther back than any window from the positions a text starts at.
  static constexpr std::uint32_t Far = ~static_cast<std::uint32_t>(WindowSize);

  // The first four bytes of a string, the first one lowest (one load on most machines).
  static std::uint32_t FirstBytes(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  }
  static std::uint32_t ThreeBytes(std::uint32_t word) { return word & 0xFFFFFFu; }
  std::size_t Hash(std::uint32_t key) const { return (key * 2654435761u) >> hashShift_; }

  std::span<const std::uint8_t> text_;
  unsigned hashShift_;
  std::vector<std::uint32_t> heads_;     // per hash of four bytes, the latest position
  std::vector<std::uint32_t> latest_;    // per hash of three bytes, the latest position
  std::vector<std::uint32_t> previous_;  // per position modulo WindowSize
};

}  // namespace vorda::szdd
