#include <gtest/gtest.h>

#include <vector>

#include "payload/Crc32.h"
#include "payload/Windows1252.h"

namespace vorda {
namespace {

TEST(Windows1252Test, EveryAssignedByteRoundTrips) {
  const std::string unassigned = "\x81\x8D\x8F\x90\x9D";
  for (int value = 1; value < 256; ++value) {
    std::string byte(1, static_cast<char>(value));
    SCOPED_TRACE(value);
    auto utf8 = Windows1252ToUtf8(byte);
    if (unassigned.find(byte) != std::string::npos) {
      EXPECT_EQ(utf8, std::nullopt);
      continue;
    }
    ASSERT_TRUE(utf8);
    EXPECT_EQ(Utf8ToWindows1252(*utf8), byte);
  }
}

TEST(Windows1252Test, Conversions) {
  struct Case {
    std::string utf8;
    std::optional<std::string> cp1252;
  } cases[] = {
      {"Größe – Maße €",
       "Gr\xF6\xDF"
       "e \x96 Ma\xDF"
       "e \x80"},
      {"Œuvre ™", "\x8Cuvre \x99"},
      {"日本", std::nullopt},              // no such characters
      {"\xC0\x80", std::nullopt},          // overlong NUL
      {"\x80", std::nullopt},              // stray continuation byte
      {"\xC3", std::nullopt},              // cut short
      {"\xED\xA0\x80", std::nullopt},      // a surrogate
      {"\xF4\x90\x80\x80", std::nullopt},  // past U+10FFFF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToWindows1252(c.utf8), c.cp1252);
    if (c.cp1252) {
      EXPECT_EQ(Windows1252ToUtf8(*c.cp1252), c.utf8);
    }
  }
}

TEST(Crc32Test, KnownValuesAndPieces) {
  auto of = [](std::string_view text) {
    Crc32 crc;
    crc.Update({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    return crc.Value();
  };
  EXPECT_EQ(of(""), 0u);
  EXPECT_EQ(of("123456789"), 0xCBF43926u);
  EXPECT_EQ(of("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
  // Pieces of every length give the value of the whole, whatever the alignment.
  std::string text;
  for (int i = 0; i < 100; ++i) text += static_cast<char>(i * 37 + 11);
  auto whole = of(text);
  for (std::size_t split = 0; split <= text.size(); split += 3) {
    Crc32 pieces;
    auto bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    pieces.Update({bytes, split});
    pieces.Update({bytes + split, text.size() - split});
    EXPECT_EQ(pieces.Value(), whole) << split;
  }
}

// Long inputs take the folding path where the processor has carry-less multiplication;
// every length around its steps (16-byte lanes, 64-byte rounds), at every alignment and
// from every starting value must agree with the plain bit-by-bit definition.
TEST(Crc32Test, AgreesWithTheDefinitionAtEveryLengthAndAlignment) {
  auto byBits = [](std::uint32_t state, const std::uint8_t* p, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      state ^= p[i];
      for (int bit = 0; bit < 8; ++bit) state = (state >> 1) ^ (0xEDB88320u & (0u - (state & 1u)));
    }
    return ~state;
  };
  std::vector<std::uint8_t> data(70000);
  std::uint32_t seed = 12345;
  for (auto& byte : data) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (std::size_t n : {1023u, 1024u, 1025u, 4096u + 48u, 65535u, 65536u, 69984u}) {
    lengths.push_back(n);
  }
  for (std::size_t length : lengths) {
    for (std::size_t offset : {0u, 1u, 7u, 15u}) {
      const std::uint8_t* p = data.data() + offset;
      Crc32 crc;
      crc.Update({p, length});
      ASSERT_EQ(crc.Value(), byBits(0xFFFFFFFFu, p, length)) << length << " at +" << offset;
    }
  }
  // A running value carried into a long piece.
  Crc32 two;
  two.Update({data.data(), 5});
  two.Update({data.data() + 5, 1000});
  EXPECT_EQ(two.Value(), byBits(0xFFFFFFFFu, data.data(), 1005));
}

}  // namespace
}  // namespace vorda
