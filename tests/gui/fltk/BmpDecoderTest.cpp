/*
 * Checks that DecodeBmp turns uncompressed 4, 8 and 24-bit bitmaps into RGBA pixels with a
 * transparent background, and that it returns nothing for damaged or unsupported input. The test
 * files are built in memory by MakeBmp, which writes headers, palette and pixel rows byte by byte,
 * and some are then damaged at chosen offsets. Pixel reads single results back out of the decoded
 * picture. The last test feeds the embedded pictures of the program through the same decoder.
 */
#include "gui/fltk/BmpDecoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gui/fltk/EmbeddedResource.h"

namespace vorda::gui {
namespace {

using Bytes = std::vector<std::uint8_t>;

// BMP numbers are little-endian. The low byte goes first, whatever the byte order of the machine.
void Put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& out, std::uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

// A BMP file: `rows` are the stored rows (already padded), in stored order.
Bytes MakeBmp(std::int32_t width, std::int32_t height, std::uint16_t bits,
              const std::vector<std::uint32_t>& palette, const Bytes& rows,
              std::uint32_t compression = 0) {
  Bytes out = {'B', 'M'};
  // Pixels follow the 14 byte file header, the 40 byte info header and 4 bytes per palette colour.
  // Three colours give 14 + 40 + 12 = 66.
  const auto offset = static_cast<std::uint32_t>(14 + 40 + palette.size() * 4);
  Put32(out, offset + static_cast<std::uint32_t>(rows.size()));
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(width));
  // A negative height, which marks rows stored from the top down, goes out in two's complement: -2
  // becomes 0xfffffffe.
  Put32(out, static_cast<std::uint32_t>(height));
  Put16(out, 1);
  Put16(out, bits);
  Put32(out, compression);
  Put32(out, static_cast<std::uint32_t>(rows.size()));
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, static_cast<std::uint32_t>(palette.size()));
  Put32(out, 0);
  for (std::uint32_t colour : palette) Put32(out, colour);  // 0x00RRGGBB stored as B G R 0
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}

// Returns red, green, blue and alpha. The caller must keep x and y inside the picture, as nothing
// is checked here.
std::vector<std::uint8_t> Pixel(const DecodedPicture& p, int x, int y) {
  const auto at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                   static_cast<std::size_t>(x)) *
                  4;
  return {p.rgba[at], p.rgba[at + 1], p.rgba[at + 2], p.rgba[at + 3]};
}

TEST(BmpDecoderTest, DecodesTheDepthsWeUseWithTheBackgroundTransparent) {
  struct Case {
    const char* name;
    Bytes file;
  };
  // A 2x2 picture: top row red, green; bottom row blue (background), blue.
  const std::vector<std::uint32_t> palette = {0x0000ff, 0xff0000, 0x00ff00};
  // Rows are padded to a multiple of four bytes, and bottom-up files store the blue row first. In
  // the 4-bit file 0x12 holds two pixels, palette entries 1 and 2, red and green. A 24-bit row has
  // 6 bytes of pixels, in the order blue, green, red, and 2 of padding.
  const std::vector<Case> cases = {
      {"4-bit bottom-up", MakeBmp(2, 2, 4, palette, {0x00, 0, 0, 0, 0x12, 0, 0, 0})},
      {"8-bit bottom-up", MakeBmp(2, 2, 8, palette, {0, 0, 0, 0, 1, 2, 0, 0})},
      {"8-bit top-down", MakeBmp(2, -2, 8, palette, {1, 2, 0, 0, 0, 0, 0, 0})},
      {"24-bit bottom-up",
       MakeBmp(2, 2, 24, {}, {0xff, 0, 0, 0xff, 0, 0, 0, 0, 0, 0, 0xff, 0, 0xff, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto picture = DecodeBmp(c.file);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 2);
    EXPECT_EQ(picture->height, 2);
    EXPECT_EQ(Pixel(*picture, 0, 0), (std::vector<std::uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(*picture, 1, 0), (std::vector<std::uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(*picture, 0, 1), (std::vector<std::uint8_t>{0, 0, 255, 0}));
    EXPECT_EQ(Pixel(*picture, 1, 1), (std::vector<std::uint8_t>{0, 0, 255, 0}));
  }
}

TEST(BmpDecoderTest, RefusesWhatIsNotAPlainBitmap) {
  const std::vector<std::uint32_t> palette = {0x0000ff, 0xff0000};
  const Bytes good = MakeBmp(2, 2, 8, palette, {0, 1, 0, 0, 1, 0, 0, 0});
  // The undamaged file must decode, or the refusals below could have some other cause than the
  // damage.
  ASSERT_TRUE(DecodeBmp(good).has_value());
  struct Case {
    const char* name;
    Bytes file;
  };
  Bytes wrongMagic = good;
  wrongMagic[0] = 'P';
  Bytes hugeOffset = good;
  // Bytes 10 to 13 hold the pixel offset, which becomes 0x7f0000ff.
  hugeOffset[10] = 0xff;
  hugeOffset[13] = 0x7f;
  Bytes hugeInfo = good;
  // Byte 17 is the top byte of the info header size, which grows from 40 to 0x7f000028.
  hugeInfo[17] = 0x7f;
  // The palette has two entries, so index 5 lies outside it. INT32_MIN has no positive counterpart
  // in 32 bits, so simply negating it for a row count would overflow.
  const std::vector<Case> cases = {
      {"empty", {}},
      {"cut inside the header", Bytes(good.begin(), good.begin() + 30)},
      {"cut inside the pixels", Bytes(good.begin(), good.end() - 1)},
      {"not BM", wrongMagic},
      {"pixel offset beyond the file", hugeOffset},
      {"info header beyond the file", hugeInfo},
      {"compressed", MakeBmp(2, 2, 8, palette, {0, 1, 0, 0, 1, 0, 0, 0}, 1)},
      {"16 bits per pixel", MakeBmp(2, 2, 16, {}, Bytes(8, 0))},
      {"zero width", MakeBmp(0, 2, 8, palette, {})},
      {"negative width", MakeBmp(-2, 2, 8, palette, Bytes(8, 0))},
      {"zero height", MakeBmp(2, 0, 8, palette, {})},
      {"too wide", MakeBmp(100000, 1, 24, {}, Bytes(16, 0))},
      {"most negative height", MakeBmp(2, INT32_MIN, 8, palette, Bytes(8, 0))},
      {"colour index outside the palette", MakeBmp(2, 2, 8, palette, {0, 5, 0, 0, 1, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(DecodeBmp(c.file).has_value());
  }
}

TEST(BmpDecoderTest, EveryPictureOfTheProgramIsA32By32PictureWithABackground) {
  for (const char* name : {"WARNING", "error", "Information", "confirmation", "DISK", "vorda"}) {
    SCOPED_TRACE(name);
    const auto bytes = FindEmbeddedResource(name);
    ASSERT_TRUE(bytes.has_value());
    const auto picture = DecodeBmp(*bytes);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 32);
    EXPECT_EQ(picture->height, 32);
    // The bottom left pixel must belong to the background.
    EXPECT_EQ(Pixel(*picture, 0, 31)[3], 0);
    int opaque = 0;
    // Alpha is the fourth byte of a pixel, so the loop visits 3, 7, 11 and so on and counts those
    // that are not zero.
    for (std::size_t i = 3; i < picture->rgba.size(); i += 4) opaque += picture->rgba[i] != 0;
    EXPECT_GT(opaque, 200);
    EXPECT_LT(opaque, 32 * 32);
  }
  EXPECT_FALSE(FindEmbeddedResource("missing").has_value());
}

}  // namespace
}  // namespace vorda::gui
