#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "szdd/Szdd.h"
#include "szdd/SzddHeader.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/szdd/SampleData.h"

namespace vorda::testing {
namespace {

using Data = std::vector<std::uint8_t>;
constexpr szdd::Parse parses[] = {szdd::Parse::Optimal, szdd::Parse::Fast};

Data ExpandAll(const Data& compressed) {
  MemoryFileSystem files;
  files.Put("in", compressed);
  auto source = files.OpenRead("in");
  auto target = files.Create("out");
  szdd::ExpandResult result = szdd::Expand(*source, *target);
  EXPECT_TRUE(result.Succeeded());
  EXPECT_EQ(result.written, files.Bytes("out").size());
  return files.Bytes("out");
}

// Counts the literals and references of a compressed file; its size in bits is what the
// optimal parse minimises.
struct Items {
  std::size_t literals = 0;
  std::size_t references = 0;
  std::size_t Bits() const { return literals * 9 + references * 17; }
};

Items CountItems(const Data& compressed) {
  Items items;
  std::size_t at = szdd::HeaderSize;
  while (at < compressed.size()) {
    unsigned control = compressed[at++];
    for (int bit = 0; bit < 8 && at < compressed.size(); ++bit, control >>= 1) {
      if (control & 1u) {
        ++items.literals;
        at += 1;
      } else {
        ++items.references;
        at += 2;
      }
    }
  }
  return items;
}

// The fewest bits any parse can reach, from the longest match at every position found by
// comparing against every window position.
std::size_t OptimalBitsByBruteForce(const Data& data) {
  const std::size_t n = data.size();
  Data text(4096 + n, ' ');
  for (std::size_t i = 0; i < n; ++i) text[4096 + i] = data[i];
  std::vector<std::size_t> longest(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = 4096 + i;
    const std::size_t limit = std::min<std::size_t>(18, n - i);
    for (std::size_t distance = 1; distance <= 4096; ++distance) {
      std::size_t length = 0;
      while (length < limit && text[at - distance + length] == text[at + length]) ++length;
      longest[i] = std::max(longest[i], length);
    }
  }
  std::vector<std::size_t> cost(n + 1, 0);
  for (std::size_t i = n; i-- > 0;) {
    cost[i] = cost[i + 1] + 9;
    for (std::size_t length = 3; length <= longest[i]; ++length) {
      cost[i] = std::min(cost[i], cost[i + length] + 17);
    }
  }
  return cost[0];
}

TEST(SzddCompressTest, RoundTripsEverySizeAtTheEdges) {
  // Sizes around the window, around a group of eight items (8 and 16 literals end exactly
  // on a control byte for data without matches) and past one block of the optimal parse.
  const std::size_t sizes[] = {0,    1,    2,    3,     4,     7,     8,      9,     15,   16,
                               17,   18,   19,   36,    4079,  4080,  4081,   4095,  4096, 4097,
                               4114, 8192, 8193, 65535, 65536, 65537, 131072, 200003};
  const Sample samples[] = {Sample::Random, Sample::SmallAlphabet, Sample::Words,
                            Sample::LeadingSpaces, Sample::Run};
  for (std::size_t size : sizes) {
    for (Sample sample : samples) {
      for (szdd::Parse parse : parses) {
        SCOPED_TRACE(::testing::Message() << size << " bytes, " << SampleName(sample) << ", "
                                          << (parse == szdd::Parse::Fast ? "fast" : "optimal"));
        const Data data = MakeSample(sample, size, static_cast<std::uint32_t>(size));
        const Data compressed = szdd::Compress(data, 'z', parse);
        ASSERT_EQ(ExpandAll(compressed), data);
      }
    }
  }
}

TEST(SzddCompressTest, WritesTheHeader) {
  const Data compressed = szdd::Compress(Bytes("abc"), 'e');
  const std::array<std::uint8_t, 14> expected = {0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27,
                                                 0x33, 'A',  'e',  3,    0,    0,    0};
  ASSERT_GE(compressed.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), compressed.begin()));
  EXPECT_EQ(compressed.size(), 14u + 1 + 3);

  const Data empty = szdd::Compress({}, 'x');
  EXPECT_EQ(empty.size(), 14u);
  EXPECT_EQ(szdd::ParseHeader(empty).header.expandedLength, 0u);
}

TEST(SzddCompressTest, ReferencesTheInitialSpacesAndOverlaps) {
  struct Case {
    const char* name;
    Data data;
    std::size_t size;  // of the whole compressed file
  } cases[] = {
      // One reference into the spaces the window starts with.
      {"18 spaces", Data(18, ' '), 14 + 1 + 2},
      // A literal, then references that overlap what they write.
      {"a run of 1 + 8 * 18 bytes", Data(1 + 7 * 18, 'q'), 14 + 1 + 1 + 7 * 2},
      {"4096 spaces", Data(4096, ' '), 14 + 29 + 2 * 228},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (szdd::Parse parse : parses) {
      Data compressed = szdd::Compress(c.data, 'x', parse);
      EXPECT_EQ(compressed.size(), c.size);
      EXPECT_EQ(ExpandAll(compressed), c.data);
    }
  }
}

TEST(SzddCompressTest, OptimalParseReachesTheFewestBits) {
  const Sample samples[] = {Sample::SmallAlphabet, Sample::Words, Sample::LeadingSpaces,
                            Sample::Random};
  for (Sample sample : samples) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(::testing::Message() << SampleName(sample) << " seed " << seed);
      const Data data = MakeSample(sample, 6000, seed);
      const Data optimal = szdd::Compress(data, 'x');
      const Data fast = szdd::Compress(data, 'x', szdd::Parse::Fast);
      EXPECT_EQ(CountItems(optimal).Bits(), OptimalBitsByBruteForce(data));
      EXPECT_LE(CountItems(optimal).Bits(), CountItems(fast).Bits());
    }
  }
}

// A payload chunk holds a file as it is only when SZDD would not make it smaller and the
// expander cannot take it for SZDD; either way it expands back to the file.
TEST(SzddCompressTest, CompressOrStoreKeepsWhatSzddWouldNotShrink) {
  Data magicThenRandom(szdd::Magic.begin(), szdd::Magic.end());
  const Data random = MakeSample(Sample::Random, 3000, 5);
  magicThenRandom.insert(magicThenRandom.end(), random.begin(), random.end());
  Data shortOfTheMagic(szdd::Magic.begin(), szdd::Magic.begin() + 4);  // "SZDD" alone
  struct Case {
    const char* name;
    Data data;
    bool stored;
  } cases[] = {
      {"random bytes are stored", random, true},
      {"one byte is stored", Bytes("x"), true},
      {"\"SZDD\" without the rest of the magic is stored", shortOfTheMagic, true},
      {"text is compressed", MakeSample(Sample::Words, 3000), false},
      {"a file that begins with the magic is compressed", magicThenRandom, false},
      {"the magic alone is compressed", Data(szdd::Magic.begin(), szdd::Magic.end()), false},
      {"an empty file is compressed: no chunk is empty", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (szdd::Parse parse : parses) {
      const Data chunk = szdd::CompressOrStore(c.data, 'n', parse);
      if (c.stored) {
        EXPECT_EQ(chunk, c.data);
      } else {
        EXPECT_EQ(chunk, szdd::Compress(c.data, 'n', parse));
      }
      EXPECT_EQ(ExpandAll(chunk), c.data);
    }
  }
}

TEST(SzddCompressTest, OutputIsDeterministic) {
  const Data data = MakeSample(Sample::Words, 100000, 7);
  for (szdd::Parse parse : parses) {
    EXPECT_EQ(szdd::Compress(data, 'x', parse), szdd::Compress(data, 'x', parse));
  }
}

// Reading the file straight into the search text must give the bytes Compress gives for
// the same data, however the reads arrive and whatever size the file told at first.
TEST(SzddCompressTest, CompressFileMatchesCompress) {
  struct Case {
    const char* name;
    std::size_t size;
    std::size_t piece;
    std::int64_t sizeError;  // told size minus the real one
  } cases[] = {
      {.name = "empty", .size = 0, .piece = SIZE_MAX, .sizeError = 0},
      {.name = "one byte", .size = 1, .piece = SIZE_MAX, .sizeError = 0},
      {.name = "in one read", .size = 70'000, .piece = SIZE_MAX, .sizeError = 0},
      {.name = "in reads of 1,000 bytes", .size = 70'000, .piece = 1000, .sizeError = 0},
      {.name = "grew after its size was taken",
       .size = 70'000,
       .piece = 4096,
       .sizeError = -60'000},
      {.name = "grew from empty", .size = 5000, .piece = 100, .sizeError = -5000},
      {.name = "shrank after its size was taken",
       .size = 20'000,
       .piece = 4096,
       .sizeError = 30'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Data data = MakeSample(Sample::Words, c.size, 3);
    for (szdd::Parse parse : parses) {
      // A file whose size was taken before it changed: it tells one size but holds another.
      MemoryFileSystem files;
      files.Put("in", data);
      files.readPiece = c.piece;
      files.ReportSize("in",
                       static_cast<std::uint64_t>(static_cast<std::int64_t>(c.size) + c.sizeError));
      auto file = files.OpenRead("in");
      file->Seek(data.size());  // compressing starts from the file's start wherever it stands
      EXPECT_EQ(szdd::CompressFile(*file, 't', parse), szdd::Compress(data, 't', parse));
    }
  }
}

TEST(SzddCompressTest, CompressFilePassesReadFailuresAndRefusesTooLargeFiles) {
  MemoryFileSystem files;
  files.Put("failing", MakeSample(Sample::Random, 10'000));
  files.readPiece = 1000;
  files.FailRead(4);
  EXPECT_THROW(szdd::CompressFile(*files.OpenRead("failing"), 't'), IoError);
  files.Put("huge", Data(10, 'x'));
  files.ReportSize("huge", std::uint64_t{1} << 32);
  EXPECT_THROW(szdd::CompressFile(*files.OpenRead("huge"), 't'), std::length_error);
}

}  // namespace
}  // namespace vorda::testing
