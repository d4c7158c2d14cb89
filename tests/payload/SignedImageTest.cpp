/*
 * Builds small PE images in memory, signed or deliberately damaged, and checks the offset
 * PayloadEnd reports for each. MakeSigned lays out a consistent image and records where its key
 * fields sit, so that a test case can overwrite one of them by offset. The image then goes into a
 * MemoryFileSystem and is opened for reading. A consistent image must give the start of its
 * certificate table, a damaged or tiny one its whole length.
 */
#include "payload/SignedImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/support/MemoryFileSystem.h"

namespace vorda {
namespace {

// Stores the low 16 bits in little-endian order, as PE fields are, and drops higher bits. Both
// bytes must already exist, since nothing here grows the vector.
void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Low half first: 0x12345678 becomes 78 56 34 12.
void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  Put16(bytes, at, value & 0xffff);
  Put16(bytes, at + 2, value >> 16);
}

// A PE image as the linker and the signer leave it: headers, a body (which holds our
// payload and trailer), then a certificate table of `tableSize` bytes that the security
// directory points at.
struct Image {
  std::vector<std::uint8_t> bytes;
  std::size_t peHeader = 0x80;
  std::size_t optional = 0x80 + 24;
  // This and the next two fields stay 0 until MakeSigned fills them, because they depend on the
  // header format and the final body length.
  std::size_t countField = 0;
  std::size_t securityEntry = 0;
  std::uint64_t tableStart = 0;
};

Image MakeSigned(bool plus, std::uint32_t tableSize = 16) {
  Image image;
  const std::uint32_t optionalSize = plus ? 240 : 224;
  image.bytes.assign(0x400, 0);
  image.bytes[0] = 'M';
  image.bytes[1] = 'Z';
  Put32(image.bytes, 0x3c, static_cast<std::uint32_t>(image.peHeader));
  std::memcpy(image.bytes.data() + image.peHeader, "PE\0\0", 4);
  // Skips the 4-byte signature to reach the optional header's size, 16 bytes into the COFF header.
  Put16(image.bytes, image.peHeader + 4 + 16, optionalSize);
  Put16(image.bytes, image.optional, plus ? 0x20b : 0x10b);
  image.countField = image.optional + (plus ? 108 : 92);
  Put32(image.bytes, image.countField, 16);
  // The security directory is entry 4, so four 8-byte entries follow the 4-byte count before it.
  // For PE32+ that is 260 + 4 + 32 = 296.
  image.securityEntry = image.countField + 4 + 4 * 8;
  const char trailer[] = "||VORDA.exe;10|setup.exe;1024|\r\n";
  image.bytes.insert(image.bytes.end(), trailer, trailer + sizeof trailer - 1);
  while (image.bytes.size() % 8 != 0) image.bytes.push_back(0);
  // Taken after the padding, so the table is 8-byte aligned, and before the resize that adds it:
  // 1024 + 32 trailer bytes = 1056.
  image.tableStart = image.bytes.size();
  image.bytes.resize(image.bytes.size() + tableSize, 0xAB);
  // The first certificate's own length field; one certificate fills the whole table. A tableSize
  // below 4 would put this write past the end.
  Put32(image.bytes, static_cast<std::size_t>(image.tableStart), tableSize);
  Put32(image.bytes, image.securityEntry, static_cast<std::uint32_t>(image.tableStart));
  Put32(image.bytes, image.securityEntry + 4, tableSize);
  return image;
}

// Each damaged case starts from a valid image. A count of 4 covers only entries 0 to 3, and an
// optional header of 100 bytes stops short of the entry's end at 152.
TEST(SignedImageTest, EndsWhereTheCertificateTableBegins) {
  struct Case {
    const char* name;
    bool plus;
    std::function<void(Image&)> change;
    bool signedEnd;  // true: the table's start; false: the file's length
  } cases[] = {
      {.name = "PE32+ signed", .plus = true, .change = [](Image&) {}, .signedEnd = true},
      {.name = "PE32 signed", .plus = false, .change = [](Image&) {}, .signedEnd = true},
      {.name = "bytes appended after the table",
       .plus = true,
       .change = [](Image& i) { i.bytes.push_back('x'); },
       .signedEnd = false},
      {.name = "no security directory",
       .plus = true,
       .change =
           [](Image& i) {
             Put32(i.bytes, i.securityEntry, 0);
             Put32(i.bytes, i.securityEntry + 4, 0);
           },
       .signedEnd = false},
      {.name = "too few directories",
       .plus = true,
       .change = [](Image& i) { Put32(i.bytes, i.countField, 4); },
       .signedEnd = false},
      {.name = "first certificate longer than the table",
       .plus = true,
       .change = [](Image& i) { Put32(i.bytes, static_cast<std::size_t>(i.tableStart), 17); },
       .signedEnd = false},
      {.name = "first certificate shorter than its header",
       .plus = true,
       .change = [](Image& i) { Put32(i.bytes, static_cast<std::size_t>(i.tableStart), 4); },
       .signedEnd = false},
      {.name = "table inside the headers",
       .plus = true,
       .change =
           [](Image& i) {
             // Makes the range still end at the file's end, 0x90 + 928 = 1072, so the case does
             // not rest on a gap after the table.
             auto size = static_cast<std::uint32_t>(i.bytes.size() - 0x90);
             Put32(i.bytes, i.securityEntry, 0x90);
             Put32(i.bytes, i.securityEntry + 4, size);
           },
       .signedEnd = false},
      {.name = "not a PE signature",
       .plus = true,
       .change = [](Image& i) { i.bytes[i.peHeader + 1] = 'X'; },
       .signedEnd = false},
      {.name = "unknown optional header",
       .plus = true,
       .change = [](Image& i) { Put16(i.bytes, i.optional, 0x107); },
       .signedEnd = false},
      {.name = "optional header too short for the entry",
       .plus = true,
       .change = [](Image& i) { Put16(i.bytes, i.peHeader + 4 + 16, 100); },
       .signedEnd = false},
      {.name = "PE header pointer past the end",
       .plus = true,
       .change = [](Image& i) { Put32(i.bytes, 0x3c, 0xFFFFFFF0u); },
       .signedEnd = false},
      {.name = "not MZ (an ELF stub)",
       .plus = true,
       .change = [](Image& i) { i.bytes[0] = 0x7f; },
       .signedEnd = false},
      {.name = "shorter than a DOS header",
       .plus = true,
       .change = [](Image& i) { i.bytes.resize(40); },
       .signedEnd = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image image = MakeSigned(c.plus);
    c.change(image);
    testing::MemoryFileSystem files;
    files.Put("image", image.bytes);
    auto file = files.OpenRead("image");
    // The length is read after the change, so an appended byte or a cut to 40 bytes counts in the
    // expected value.
    EXPECT_EQ(PayloadEnd(*file), c.signedEnd ? image.tableStart : image.bytes.size());
  }
}

// Sizes 63 and 64 lie on either side of a full DOS header. Filled with 'M', even the 64-byte file
// lacks the "MZ" mark.
TEST(SignedImageTest, EmptyAndTinyFiles) {
  for (std::size_t size : {0u, 1u, 2u, 63u, 64u}) {
    SCOPED_TRACE(size);
    testing::MemoryFileSystem files;
    files.Put("image", std::vector<std::uint8_t>(size, 'M'));
    auto file = files.OpenRead("image");
    EXPECT_EQ(PayloadEnd(*file), size);
  }
}

}  // namespace
}  // namespace vorda
