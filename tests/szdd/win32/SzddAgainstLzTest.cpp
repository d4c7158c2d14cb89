// Our SZDD codec against the system's LZ expand library (LZOpenFileW, LZCopy): what we
// compress, the system expands to the same bytes; what the system copies unchanged (a
// file that is not SZDD), we copy unchanged too.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/WindowsApi.h"
#include "szdd/Szdd.h"
#include "tests/support/TempDir.h"

// After windows.h.
#include <lzexpand.h>

namespace vorda {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::Utf8;
using testing::WriteFileBytes;

// The system's expansion of `source` into `target`: LZCopy's result.
long SystemExpand(const std::wstring& source, const std::wstring& target) {
  // Gives LZCopy's byte count, or a negative LZ error code when an open or the copy fails. A
  // failure therefore shows as a mismatch when the caller compares the result with the expected
  // size.
  OFSTRUCT sourceInfo{};
  OFSTRUCT targetInfo{};
  // LZOpenFileW takes a pointer to characters it may change, so each name is copied into a string
  // whose data() can be handed over.
  std::wstring sourceName = source;
  std::wstring targetName = target;
  INT from = ::LZOpenFileW(sourceName.data(), &sourceInfo, OF_READ);
  if (from < 0) return from;
  INT to = ::LZOpenFileW(targetName.data(), &targetInfo, OF_CREATE);
  // The source is already open here, so this way out has to close it as well.
  if (to < 0) {
    ::LZClose(from);
    return to;
  }
  long written = ::LZCopy(from, to);
  ::LZClose(to);
  ::LZClose(from);
  return written;
}

// Both paths must be ones that can be opened: the two file objects are used without a check.
std::int64_t OurExpand(const std::string& source, const std::string& target) {
  Win32FileSystem files;
  auto in = files.OpenRead(source);
  auto out = files.Create(target);
  // Compared with what LZCopy returns, so in its terms.
  std::int64_t written = szdd::LzCopyResult(szdd::Expand(*in, *out));
  // Closed before returning, because the callers read the target back by its path.
  out->Close();
  return written;
}

// The same size, seed and kind give the same bytes on each run, since the sequence of mt19937 is
// fixed by the standard.
std::vector<std::uint8_t> Sample(std::size_t size, unsigned seed, bool repetitive) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> data(size);
  const std::string text = "VORDA-Control Einstellungen \xe4\xf6\xfc\xdf \x80 ";
  for (std::size_t i = 0; i < size; ++i) {
    // Repetitive data follows the 35-byte text but picks one of three neighbouring characters: at
    // i = 34 that is text[34], text[0] or text[1]. So there are many short matches with breaks
    // between them. The other kind takes the low byte of each random number and hardly repeats.
    data[i] = repetitive ? static_cast<std::uint8_t>(text[(i + random() % 3) % text.size()])
                         : static_cast<std::uint8_t>(random());
  }
  return data;
}

TEST(SzddAgainstLzTest, TheSystemExpandsWhatWeCompress) {
  // SZDD's 4096-byte window starts out filled with spaces, so the 5000 spaces can match before
  // anything has been written to it. The texts of 70'000 bytes run round the window many times,
  // once for each way of parsing.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    szdd::Parse parse;
  } cases[] = {
      {"empty", {}, szdd::Parse::Optimal},
      {"one byte", {'x'}, szdd::Parse::Optimal},
      {"spaces match the window's start", std::vector<std::uint8_t>(5000, ' '),
       szdd::Parse::Optimal},
      {"text", Sample(70'000, 1, true), szdd::Parse::Optimal},
      {"text, fast", Sample(70'000, 2, true), szdd::Parse::Fast},
      {"random", Sample(20'000, 3, false), szdd::Parse::Optimal},
  };
  TempDir dir;
  std::string folder = Utf8(dir.Path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The 'e' is the last letter of the real extension, which the name data.ex_ replaces with an
    // underscore; the SZDD header has a place for it.
    std::vector<std::uint8_t> packed = szdd::Compress(c.data, 'e', c.parse);
    WriteFileBytes(dir.Path() / L"data.ex_", packed);
    long written =
        SystemExpand(dir.Path().wstring() + L"\\data.ex_", dir.Path().wstring() + L"\\system.exe");
    EXPECT_EQ(written, static_cast<long>(c.data.size()));
    EXPECT_EQ(ReadFileBytes(dir.Path() / L"system.exe"), c.data);
    EXPECT_EQ(OurExpand(folder + "\\data.ex_", folder + "\\ours.exe"),
              static_cast<std::int64_t>(c.data.size()));
    EXPECT_EQ(ReadFileBytes(dir.Path() / L"ours.exe"), c.data);
  }
}

// A payload chunk is the file itself when SZDD would not make it smaller: the system's
// library must give back the file from either form of chunk.
TEST(SzddAgainstLzTest, TheSystemExpandsStoredAndCompressedChunks) {
  std::vector<std::uint8_t> magic(8);
  const std::uint8_t magicBytes[] = {0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27, 0x33};
  std::copy(std::begin(magicBytes), std::end(magicBytes), magic.begin());
  std::vector<std::uint8_t> magicThenRandom = magic;
  std::vector<std::uint8_t> random = Sample(20'000, 5, false);
  // Eight magic bytes and 3000 random ones: they hardly compress, but stored as they are the
  // system would take them for an SZDD file and try to expand them.
  magicThenRandom.insert(magicThenRandom.end(), random.begin(), random.begin() + 3000);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    bool stored;
  } cases[] = {
      {"random bytes, stored", random, true},
      {"\"SZDD\" alone, stored", {0x53, 0x5A, 0x44, 0x44}, true},
      {"begins with the magic, compressed", magicThenRandom, false},
      {"empty, compressed", {}, false},
      {"text, compressed", Sample(20'000, 6, true), false},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> chunk = szdd::CompressOrStore(c.data, 'n');
    // A stored chunk is the data itself, so equality tells the two forms apart. The empty file
    // counts as compressed, so its chunk must not be empty.
    EXPECT_EQ(chunk == c.data, c.stored);
    WriteFileBytes(dir.Path() / L"chunk.bi_", chunk);
    long written =
        SystemExpand(dir.Path().wstring() + L"\\chunk.bi_", dir.Path().wstring() + L"\\system.bin");
    EXPECT_EQ(written, static_cast<long>(c.data.size()));
    EXPECT_EQ(ReadFileBytes(dir.Path() / L"system.bin"), c.data);
  }
}

TEST(SzddAgainstLzTest, PlainFilesAreCopiedAsTheSystemCopiesThem) {
  TempDir dir;
  std::string folder = Utf8(dir.Path());
  std::vector<std::uint8_t> plain = Sample(3000, 4, true);
  WriteFileBytes(dir.Path() / L"plain.txt", plain);
  EXPECT_EQ(
      SystemExpand(dir.Path().wstring() + L"\\plain.txt", dir.Path().wstring() + L"\\system.txt"),
      3000);
  EXPECT_EQ(OurExpand(folder + "\\plain.txt", folder + "\\ours.txt"), 3000);
  // The system's own copy is the reference here, byte for byte.
  EXPECT_EQ(ReadFileBytes(dir.Path() / L"ours.txt"), ReadFileBytes(dir.Path() / L"system.txt"));
}

}  // namespace
}  // namespace vorda
