// The --keep wildcards of vorda-pack, which must behave alike on every platform.
#include "tools/vorda-pack/Wildcard.h"

#include <gtest/gtest.h>

namespace vorda::pack {
namespace {

// Runs a table of patterns and texts through WildcardMatch and compares each result with the
// expected one. A pattern has to cover the whole text, from first byte to last.
TEST(WildcardTest, MatchesLikeTheShell) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // The bracket rows fix the edge cases: "]" directly after "[" or "[!" is a member of the set,
  // "-" before the closing bracket is literal, and a "[" that is never closed stands for itself.
  // The last row has five stars and no "b" to find, so a matcher that retries every split of the
  // text would do a great deal of work before answering false.
  const Case cases[] = {
      {"*.cfg", "vorda.cfg", true},
      {"*.cfg", "vorda.cfgx", false},
      {"*.cfg", "data/vorda.cfg", true},  // "*" crosses "/" as with fnmatch without flags
      {"data/*", "data/a/b", true},
      {"", "", true},
      {"", "a", false},
      {"*", "", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"?.txt", "a.txt", true},
      {"?.txt", ".txt", false},
      {"?.txt", "ab.txt", false},
      {"[abc].x", "b.x", true},
      {"[abc].x", "d.x", false},
      {"[a-c]", "c", true},
      {"[!a-c]", "c", false},
      {"[^a-c]", "d", true},
      {"[]]", "]", true},
      {"[!]]", "a", true},
      {"[a-]", "-", true},
      {"[", "[", true},
      {"a[b", "a[b", true},
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"*\\?", "what?", true},
      {"gr\xC3\xBC\xC3\x9F"
       "e.*",
       "gr\xC3\xBC\xC3\x9F"
       "e.txt",
       true},
      {"gr??e.txt",
       "gr\xC3\xBC"
       "e.txt",
       true},  // bytes, not characters
      {"**a", "bbba", true},
      {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " against " + c.text);
    EXPECT_EQ(WildcardMatch(c.pattern, c.text), c.matches);
  }
}

}  // namespace
}  // namespace vorda::pack
