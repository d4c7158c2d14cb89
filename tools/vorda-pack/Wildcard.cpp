/*
 * Matches a whole byte string against a shell pattern in one forward scan, without recursion.
 * WildcardMatch walks both strings and hands each "[" to MatchSet, which judges one byte and
 * reports how much of the pattern the set used. On a mismatch the scan returns to the latest "*".
 */
#include "tools/vorda-pack/Wildcard.h"

#include <cstddef>
#include <optional>

namespace vorda::pack {
namespace {

struct SetMatch {
  bool matched;
  std::size_t length;  // of the set in the pattern, brackets included
};

// Reads the set that opens at pattern[at] ("["); nothing when it has no closing "]".
std::optional<SetMatch> MatchSet(std::string_view pattern, std::size_t at, unsigned char c) {
  std::size_t i = at + 1;
  bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
  if (negated) ++i;
  bool matched = false;
  bool first = true;
  while (i < pattern.size()) {
    // A "]" in first place is a member, so "[]a]" matches "]" or "a". For "[a-c]" at 0 the closing
    // bracket is at 4, giving length 5.
    if (pattern[i] == ']' && !first) return SetMatch{matched != negated, i + 1 - at};
    first = false;
    if (pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
    auto low = static_cast<unsigned char>(pattern[i]);
    auto high = low;
    // A "-" just before "]" is a plain member, as in "[a-]".
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      i += 2;
      if (pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
      high = static_cast<unsigned char>(pattern[i]);
    }
    if (low <= c && c <= high) matched = true;
    ++i;
  }
  return std::nullopt;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  // Where to resume after the last "*": it then takes one more byte of the text.
  std::optional<std::size_t> starPattern;
  std::size_t starText = 0;
  while (t < text.size()) {
    if (p < pattern.size()) {
      char head = pattern[p];
      auto c = static_cast<unsigned char>(text[t]);
      if (head == '*') {
        starPattern = ++p;
        starText = t;
        continue;
      }
      if (head == '?') {
        ++p;
        ++t;
        continue;
      }
      if (head == '[') {
        if (auto set = MatchSet(pattern, p, c)) {
          if (set->matched) {
            p += set->length;
            ++t;
            continue;
          }
        } else if (c == '[') {
          ++p;
          ++t;
          continue;
        }
      } else {
        // A backslash that ends the pattern stands for itself.
        if (head == '\\' && p + 1 < pattern.size()) ++p;
        if (static_cast<unsigned char>(pattern[p]) == c) {
          ++p;
          ++t;
          continue;
        }
      }
    }
    // With "*ab" and "aab", "b" fails against the second "a"; the star then takes the first "a"
    // and "ab" matches the rest.
    if (!starPattern) return false;
    p = *starPattern;
    t = ++starText;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace vorda::pack
