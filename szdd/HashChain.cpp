/*
 * Finds earlier matches by chaining positions whose first three bytes hash alike, newest first.
 * Insert puts a position at the head of its chain and Find walks back from there through
 * previous_. A position must be searched before it is inserted, or it would match itself at
 * distance 0.
 */
#include "szdd/HashChain.h"

#include <algorithm>

namespace vorda::szdd {

HashChain::HashChain(std::span<const std::uint8_t> text)
    : text_(text), heads_(std::size_t{1} << HashBits, None), previous_(RingSize, None) {}

std::size_t HashChain::Hash(std::size_t position) const {
  const std::uint8_t* bytes = text_.data() + position;
  std::uint32_t key = static_cast<std::uint32_t>(bytes[0]) |
                      static_cast<std::uint32_t>(bytes[1]) << 8 |
                      static_cast<std::uint32_t>(bytes[2]) << 16;
  return (key * 2654435761u) >> (32 - HashBits);
}

void HashChain::Insert(std::size_t position) {
  if (text_.size() - position < MinimumMatch) return;
  std::size_t& head = heads_[Hash(position)];
  previous_[position % RingSize] = head;
  head = position;
}

Match HashChain::Find(std::size_t position) const {
  Match best;
  const std::size_t limit = std::min(MaximumMatch, text_.size() - position);
  if (limit < MinimumMatch) return best;
  const std::uint8_t* current = text_.data() + position;
  std::size_t candidate = heads_[Hash(position)];
  for (int depth = 0; depth < SearchDepth; ++depth) {
    if (candidate == None || position - candidate > WindowSize) break;
    const std::uint8_t* earlier = text_.data() + candidate;
    // A longer match must also agree at the byte where the best one stopped: after a best of 5,
    // offset 5 is tested first. That offset stays below limit, since a match of full length ends
    // the walk.
    if (earlier[best.length] == current[best.length] || best.length == 0) {
      std::size_t length = CommonLength(earlier, current, 0, limit);
      if (length > best.length) {
        best.length = length;
        best.distance = position - candidate;
        if (length == limit) break;
      }
    }
    candidate = previous_[candidate % RingSize];
  }
  if (best.length < MinimumMatch) best = Match{};
  return best;
}

}  // namespace vorda::szdd
