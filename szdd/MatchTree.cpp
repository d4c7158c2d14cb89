#include "szdd/MatchTree.h"

#include <algorithm>

namespace vorda::szdd {

MatchTree::MatchTree(std::span<const std::uint8_t> text)
    : text_(text),
      heads_(std::size_t{1} << HashBits, None),
      smaller_(RingSize, None),
      larger_(RingSize, None) {}

Match MatchTree::Insert(std::size_t position) {
  Match best;
  const std::size_t limit = std::min(MaximumMatch, text_.size() - position);
  std::size_t* smallerLink = &smaller_[position % RingSize];
  std::size_t* largerLink = &larger_[position % RingSize];
  if (limit < MinimumMatch) {
    *smallerLink = *largerLink = None;
    return best;
  }
  const std::uint8_t* current = text_.data() + position;
  const std::uint32_t key = static_cast<std::uint32_t>(current[0]) |
                            static_cast<std::uint32_t>(current[1]) << 8 |
                            static_cast<std::uint32_t>(current[2]) << 16;
  const std::size_t bucket = (key * 2654435761u) >> (32 - HashBits);
  std::size_t candidate = heads_[bucket];
  heads_[bucket] = position;

  // The new string becomes the root; the old tree is split into the strings below it and
  // those above it. Both bounds share a prefix with the new string, so comparisons start
  // after the shorter of the two.
  std::size_t smallerCommon = 0;
  std::size_t largerCommon = 0;
  for (int depth = 0;; ++depth) {
    if (candidate == None || position - candidate > WindowSize || depth == DepthBound) {
      *smallerLink = *largerLink = None;
      break;
    }
    const std::uint8_t* earlier = text_.data() + candidate;
    std::size_t length =
        CommonLength(earlier, current, std::min(smallerCommon, largerCommon), limit);
    if (length > best.length) {
      best.length = length;
      best.distance = position - candidate;
    }
    if (length == limit) {
      // The same string again: the newer one takes the older one's place for good.
      *smallerLink = smaller_[candidate % RingSize];
      *largerLink = larger_[candidate % RingSize];
      break;
    }
    if (earlier[length] < current[length]) {
      *smallerLink = candidate;
      smallerLink = &larger_[candidate % RingSize];
      candidate = *smallerLink;
      smallerCommon = length;
    } else {
      *largerLink = candidate;
      largerLink = &smaller_[candidate % RingSize];
      candidate = *largerLink;
      largerCommon = length;
    }
  }
  if (best.length < MinimumMatch) best = Match{};
  return best;
}

}  // namespace vorda::szdd
