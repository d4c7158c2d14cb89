// Shell wildcards for --keep, the same on every platform: "*" matches any run of bytes
// ("/" included), "?" one byte, "[...]" one byte of a set with ranges ("a-z") and "!" or
// "^" to negate, and "\" takes the next byte literally. A malformed set ("[" without its
// "]") stands for a literal "[". Matching is by bytes and never fails.
#pragma once

#include <string_view>

namespace vorda::pack {

bool WildcardMatch(std::string_view pattern, std::string_view text);

}  // namespace vorda::pack
