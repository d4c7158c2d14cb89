#include "szdd/HashChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "szdd/Window.h"
#include "tests/szdd/SampleData.h"

namespace vorda::testing {
namespace {

using Data = std::vector<std::uint8_t>;
using szdd::Match;
using szdd::MaximumMatch;
using szdd::MinimumMatch;
using szdd::WindowSize;

// The search text of `data` and its hash chain, filled the way the fast parse fills it:
// the last 18 initial spaces, then every position before the one searched (InsertUpTo).
struct Searched {
  explicit Searched(const Data& data)
      : padded(szdd::MakeSearchText(data)),
        text(padded.data(), padded.size() - szdd::SearchTextPadding),
        chain(text) {
    for (std::size_t position = WindowSize - MaximumMatch; position < WindowSize; ++position) {
      chain.Insert(position);
    }
  }
  void InsertUpTo(std::size_t position) {
    for (; inserted < position; ++inserted) chain.Insert(inserted);
  }
  // The match `distance` bytes back from `position`, measured byte by byte.
  std::size_t Longest(std::size_t position, std::size_t distance) const {
    const std::size_t limit = std::min(MaximumMatch, text.size() - position);
    std::size_t length = 0;
    while (length < limit && text[position - distance + length] == text[position + length]) {
      ++length;
    }
    return length;
  }

  Data padded;
  std::span<const std::uint8_t> text;
  szdd::HashChain chain;
  std::size_t inserted = WindowSize;
};

Data Text(const std::string& s) {
  return Data(s.begin(), s.end());
}

// Random letters, with no digit among them.
Data Letters(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  Data bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>('a' + random() % 26);
  return bytes;
}

Data Concatenate(std::initializer_list<Data> parts) {
  Data all;
  for (const Data& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(SzddHashChainTest, FindsMatchesAtTheEdges) {
  const Data unique = Letters(MaximumMatch, 1);
  struct Case {
    const char* name;
    Data data;
    std::size_t at;  // input offset searched
    Match expected;
  } cases[] = {
      {"into the initial spaces", Data(30, ' '), 0, {MaximumMatch, 1}},
      {"spaces and then more", Text("   x"), 0, {3, 1}},
      {"overlapping its own output", Text("abababab"), 2, {6, 2}},
      {"cut at the end of the input", Text("abcXabc"), 4, {3, 4}},
      {"two bytes left are no match", Text("abXab"), 3, {0, 0}},
      {"an input of two bytes", Text("ab"), 0, {0, 0}},
      {"the window's far end",
       Concatenate({unique, Data(WindowSize - MaximumMatch, '1'), unique}),
       WindowSize,
       {MaximumMatch, WindowSize}},
      {"the window's far end, behind a later string of the same three bytes",
       Concatenate({unique, Data(WindowSize - MaximumMatch - 4, '1'),
                    Data(unique.begin(), unique.begin() + 3), Text("2"), unique}),
       WindowSize,
       {MaximumMatch, WindowSize}},
      {"three bytes at the window's far end",
       Concatenate({Text("xyz7"), Data(WindowSize - 4, '1'), Text("xyz8")}),
       WindowSize,
       {3, WindowSize}},
      {"three bytes one past the window",
       Concatenate({Text("xyz7"), Data(WindowSize - 3, '1'), Text("xyz8")}),
       WindowSize + 1,
       {0, 0}},
      {"one byte past the window",
       Concatenate({unique, Data(WindowSize - MaximumMatch + 1, '1'), unique}),
       WindowSize + 1,
       {0, 0}},
      {"the nearer of two equal matches",
       Concatenate({unique, Text("12"), unique, Text("34"), unique}),
       2 * MaximumMatch + 4,
       {MaximumMatch, MaximumMatch + 2}},
      {"the longer of two matches",
       Concatenate({Text("abcdefgh1"), Text("abcd2"), Text("abcdefgh3")}),
       14,
       {8, 14}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Searched searched(c.data);
    searched.InsertUpTo(WindowSize + c.at);
    const Match match = searched.chain.Find(WindowSize + c.at);
    EXPECT_EQ(match.length, c.expected.length);
    EXPECT_EQ(match.distance, c.expected.distance);
  }
}

// Inputs made of random letters with copies of earlier spans, some from beyond the window:
// few strings share their first four bytes, so the chain is short and the longest match
// must be found; on the samples with long chains every match found must still be real.
Data WithCopies(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  Data bytes;
  while (bytes.size() < size) {
    if (bytes.size() > 100 && random() % 3 == 0) {
      const std::size_t distance = 1 + random() % std::min<std::size_t>(bytes.size(), 5000);
      const std::size_t length = 3 + random() % 30;
      for (std::size_t i = 0; i < length; ++i) bytes.push_back(bytes[bytes.size() - distance]);
    } else {
      const Data letters = Letters(1 + random() % 40, static_cast<std::uint32_t>(random()));
      bytes.insert(bytes.end(), letters.begin(), letters.end());
    }
  }
  bytes.resize(size);
  return bytes;
}

TEST(SzddHashChainTest, MatchesAreRealAndLongestWhileTheChainIsShort) {
  struct Case {
    const char* name;
    Data data;
    std::size_t shortChains;  // positions checked for the longest match, at least
  } cases[] = {
      {"copies", WithCopies(9000, 1), 500},
      {"copies, another seed", WithCopies(9000, 2), 500},
      {"words", MakeSample(Sample::Words, 9000, 3), 500},
      {"small alphabet", MakeSample(Sample::SmallAlphabet, 9000, 4), 1000},
      {"leading spaces", MakeSample(Sample::LeadingSpaces, 9000, 5), 0},
      {"run", MakeSample(Sample::Run, 9000, 6), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Searched searched(c.data);
    std::size_t checkedLongest = 0;
    std::size_t threeBytesLongest = 0, threeBytesMissed = 0;
    for (std::size_t position = WindowSize; position < searched.text.size(); ++position) {
      searched.InsertUpTo(position);
      const Match match = searched.chain.Find(position);
      // Brute force on every third position and near the end keeps the test quick.
      if (position % 3 != 0 && searched.text.size() - position > MaximumMatch + 2) continue;
      SCOPED_TRACE(::testing::Message() << "input offset " << position - WindowSize);
      std::size_t longest = 0;
      int sharingFourBytes = 0;
      for (std::size_t distance = 1; distance <= WindowSize; ++distance) {
        const std::size_t length = searched.Longest(position, distance);
        longest = std::max(longest, length);
        if (length >= 4) ++sharingFourBytes;
      }
      if (match.length != 0) {
        ASSERT_GE(match.length, MinimumMatch);
        ASSERT_GE(match.distance, 1u);
        ASSERT_LE(match.distance, WindowSize);
        ASSERT_EQ(searched.Longest(position, match.distance), match.length);
      }
      ASSERT_LE(match.length, longest);
      if (longest == MinimumMatch) {
        ++threeBytesLongest;
        if (match.length == 0) ++threeBytesMissed;
      } else if (longest > MinimumMatch && sharingFourBytes <= 16) {
        // Far fewer candidates than the search depth, even with a few hash collisions.
        ASSERT_EQ(match.length, longest);
        ++checkedLongest;
      }
    }
    EXPECT_GE(checkedLongest, c.shortChains);
    // A three-byte match is missed only when another string with the same hash of three
    // bytes came after it.
    EXPECT_LE(threeBytesMissed * 10, threeBytesLongest);
  }
}

}  // namespace
}  // namespace vorda::testing
