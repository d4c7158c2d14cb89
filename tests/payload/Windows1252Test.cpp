#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vorda
