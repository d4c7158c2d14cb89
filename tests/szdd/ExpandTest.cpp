/*
 * Runs the SZDD decoder on streams spelled out byte by byte, on samples made by the compressor and
 * on plain files that it must copy. Most tests put the input into a MemoryFileSystem as "in",
 * expand it to "out", then check the returned status and, depending on the test, the bytes, the
 * count or whether the target was closed. Settings of that file system vary the reads and make a
 * chosen read, write or close fail. The last test works on real files in a temporary folder,
 * because ExpandPath opens and creates its files by path.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "szdd/Szdd.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/NativeFileSystem.h"
#include "tests/support/TempDir.h"
#include "tests/szdd/SampleData.h"

namespace vorda::testing {
namespace {

using szdd::ExpandStatus;
using Data = std::vector<std::uint8_t>;

struct Expanded {
  szdd::ExpandResult result;
  Data bytes;
  bool closed;
};

Expanded ExpandBytes(const Data& input, std::size_t piece = SIZE_MAX) {
  MemoryFileSystem files;
  files.Put("in", input);
  files.readPiece = piece;
  auto source = files.OpenRead("in");
  auto target = files.Create("out");
  szdd::ExpandResult result = szdd::Expand(*source, *target);
  // Both files are still open objects here, so closed tells whether Expand closed the target
  // itself, not whether a destructor did it later.
  return {result, files.Bytes("out"), files.Closed("out")};
}

// Hand-written streams check the decoder against the format itself, not against our
// own compressor.
TEST(SzddExpandTest, DecodesHandWrittenStreams) {
  const std::string spaces18(18, ' ');
  // A control byte is read from its lowest bit up: 1 is a literal, 0 a two-byte reference. The
  // reference holds the low eight bits of a window position, then the high four bits and the
  // length minus 3. So 0xF0, 0xF2 means position 0xFF0 = 4,080 and length 5, which turns "AB" into
  // "ABABABA"; 0xF0, 0xFF has the greatest length, 15 + 3 = 18.
  struct Case {
    const char* name;
    Data input;
    std::string expected;
  } cases[] = {
      {"literals only", SzddFile(3, {0x07, 'a', 'b', 'c'}), "abc"},
      // Window position 4,080 is the first byte written; a reference to it after "AB"
      // overlaps the bytes it writes.
      {"overlapping reference", SzddFile(7, {0x03, 'A', 'B', 0xF0, 0xF2}), "ABABABA"},
      // The write position itself holds the byte written 4,096 bytes before: a space.
      {"reference into the initial spaces", SzddFile(18, {0x00, 0xF0, 0xFF}), spaces18},
      {"reference to the spaces before the write position", SzddFile(4, {0x01, 'q', 0x00, 0x00}),
       "q   "},
      {"reference cut at the declared length", SzddFile(5, {0x03, 'x', 'y', 0xF0, 0xFF}), "xyxyx"},
      {"control byte of a second group",
       SzddFile(9, {0xFF, '1', '2', '3', '4', '5', '6', '7', '8', 0x01, '9'}), "123456789"},
      {"length ends exactly on a control byte",
       SzddFile(8, {0xFF, '1', '2', '3', '4', '5', '6', '7', '8', 0xFF}), "12345678"},
      {"declared length 0 with data after it", SzddFile(0, {0xFF, 'a'}), ""},
      {"declared length smaller than the data", SzddFile(2, {0x07, 'a', 'b', 'c'}), "ab"},
      {"trailing bytes after the data", SzddFile(3, {0x07, 'a', 'b', 'c', 'J', 'U', 'N', 'K'}),
       "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The split of the input into reads must not change the result, even where it parts the two
    // bytes of a reference.
    for (std::size_t piece : {std::size_t{1}, std::size_t{5}, SIZE_MAX}) {
      SCOPED_TRACE(piece);
      Expanded out = ExpandBytes(c.input, piece);
      // The count follows the declared length where that ends the output first: length 2 over
      // three literals gives 2.
      EXPECT_EQ(out.result, (szdd::ExpandResult{ExpandStatus::Done, c.expected.size()}));
      EXPECT_EQ(std::string(out.bytes.begin(), out.bytes.end()), c.expected);
      EXPECT_TRUE(out.closed);
    }
  }
}

TEST(SzddExpandTest, ReportsDamagedInputsAndCopiesOtherFiles) {
  const Data magic(szdd::Magic.begin(), szdd::Magic.end());
  Data wrongMagic = SzddFile(3, {0x07, 'a', 'b', 'c'});
  // Index 7 is the last of the eight magic bytes. One differing byte there makes the input some
  // other file, to be copied.
  wrongMagic[7] = 0x34;
  Data modeB = SzddFile(3, {0x07, 'a', 'b', 'c'});
  // The mode byte comes right after the magic. With the magic intact the input counts as SZDD, so
  // an unknown mode is damage and not a reason to copy.
  modeB[8] = 'B';
  // A complete header is 14 bytes: magic 8, mode 1, last name character 1, length 4. The case that
  // keeps 13 of them therefore loses the last length byte.
  const Data header = SzddFile(3, {});
  struct Case {
    const char* name;
    Data input;
    ExpandStatus expected;
    Data expectedOutput;  // checked for the copies
  } cases[] = {
      {"empty file is copied", {}, ExpandStatus::Done, {}},
      {"part of the magic is another file", Bytes("SZDD"), ExpandStatus::Done, Bytes("SZDD")},
      {"wrong magic is copied unchanged", wrongMagic, ExpandStatus::Done, wrongMagic},
      {"plain text is copied unchanged", Bytes("hello, world\n"), ExpandStatus::Done,
       Bytes("hello, world\n")},
      {"header cut after the magic", magic, ExpandStatus::Damaged, {}},
      {"header cut inside the length",
       Data(header.begin(), header.begin() + 13),
       ExpandStatus::Damaged,
       {}},
      {"mode not A", modeB, ExpandStatus::Damaged, {}},
      {"no data at all", header, ExpandStatus::Damaged, {}},
      {"data cut short", SzddFile(5, {0x1F, 'a', 'b', 'c'}), ExpandStatus::Damaged, {}},
      {"reference cut in half", SzddFile(5, {0x02, 'a', 0xF0}), ExpandStatus::Damaged, {}},
      {"control byte without items",
       SzddFile(9, {0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF}),
       ExpandStatus::Damaged,
       {}},
      {"declared length larger than the data",
       SzddFile(1000, {0x07, 'a', 'b', 'c'}),
       ExpandStatus::Damaged,
       {}},
      {"declared length of 4 GiB over a few bytes",
       SzddFile(0xFFFFFFFF, {0x00, 0xF0, 0xFF}),
       ExpandStatus::Damaged,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t piece : {std::size_t{1}, SIZE_MAX}) {
      Expanded out = ExpandBytes(c.input, piece);
      EXPECT_EQ(out.result.status, c.expected);
      // This holds for damaged inputs too: output decoded before the damage may remain in the
      // target, and the count must match it.
      EXPECT_EQ(out.result.written, out.bytes.size()) << "the count is what was written";
      // For damaged inputs the partial bytes are left unchecked, and so is the closed state.
      if (c.expected == ExpandStatus::Done) {
        EXPECT_EQ(out.bytes, c.expectedOutput);
        EXPECT_TRUE(out.closed);
      }
    }
  }
}

// A long stream of references over a small input shows that memory does not follow the
// declared length and that cut data is reported however far it gets.
TEST(SzddExpandTest, LongOutputFromShortInput) {
  Data data;
  for (int group = 0; group < 50000; ++group) {
    // A zero control byte announces eight references, so each group takes 1 + 8 * 2 = 17 bytes of
    // input and yields 8 * 18 = 144 bytes of output.
    data.push_back(0x00);
    for (int item = 0; item < 8; ++item) {
      data.push_back(0xF0);
      data.push_back(0xFF);
    }
  }
  // 7,200,000 bytes from 850,000 bytes of data. They are all spaces, since the window starts as
  // spaces and the references copy nothing else.
  const std::uint32_t full = 50000u * 8 * 18;
  Expanded whole = ExpandBytes(SzddFile(full, data));
  ASSERT_EQ(whole.result, (szdd::ExpandResult{ExpandStatus::Done, full}));
  EXPECT_EQ(whole.bytes, Data(full, ' '));
  // One byte more than the data can give: everything decodes, and the missing last byte must still
  // be reported.
  EXPECT_EQ(ExpandBytes(SzddFile(full + 1, data)).result.status, ExpandStatus::Damaged);
}

TEST(SzddExpandTest, MapsIoFailuresToAStatus) {
  // Both inputs have to be long enough for the later failures below to be reached, such as the
  // fourth read of large. If they shrink, those cases would succeed instead.
  const Data large = szdd::Compress(MakeSample(Sample::Words, 600000), 't');
  // Random bytes that do not begin with the magic, so Expand takes its copying path.
  const Data plain = MakeSample(Sample::Random, 300000);
  struct Case {
    const char* name;
    const Data* input;
    int failRead;  // the first read that fails, counted from 1; 0: none
    int failWrite;
    // Serves failWrite and failClose alike. The read cases fill it in, but it has no effect there.
    IoErrorKind writeKind;
    bool failClose;
    ExpandStatus expected;
  } cases[] = {
      {.name = "first read fails",
       .input = &large,
       .failRead = 1,
       .failWrite = 0,
       .writeKind = IoErrorKind::Write,
       .failClose = false,
       .expected = ExpandStatus::ReadFailed},
      {.name = "a later read fails",
       .input = &large,
       .failRead = 4,
       .failWrite = 0,
       .writeKind = IoErrorKind::Write,
       .failClose = false,
       .expected = ExpandStatus::ReadFailed},
      {.name = "a copy's later read fails",
       .input = &plain,
       .failRead = 3,
       .failWrite = 0,
       .writeKind = IoErrorKind::Write,
       .failClose = false,
       .expected = ExpandStatus::ReadFailed},
      {.name = "first write fails",
       .input = &large,
       .failRead = 0,
       .failWrite = 1,
       .writeKind = IoErrorKind::Write,
       .failClose = false,
       .expected = ExpandStatus::WriteFailed},
      {.name = "disk full on a later write",
       .input = &large,
       .failRead = 0,
       .failWrite = 3,
       .writeKind = IoErrorKind::DiskFull,
       .failClose = false,
       .expected = ExpandStatus::DiskFull},
      {.name = "disk full while copying",
       .input = &plain,
       .failRead = 0,
       .failWrite = 2,
       .writeKind = IoErrorKind::DiskFull,
       .failClose = false,
       .expected = ExpandStatus::DiskFull},
      {.name = "closing flush fails",
       .input = &large,
       .failRead = 0,
       .failWrite = 0,
       .writeKind = IoErrorKind::Write,
       .failClose = true,
       .expected = ExpandStatus::WriteFailed},
      {.name = "closing flush finds the disk full",
       .input = &large,
       .failRead = 0,
       .failWrite = 0,
       .writeKind = IoErrorKind::DiskFull,
       .failClose = true,
       .expected = ExpandStatus::DiskFull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem files;
    files.Put("in", *c.input);
    files.readPiece = 8192;
    if (c.failRead > 0) files.FailRead(c.failRead);
    if (c.failWrite > 0) files.FailWrite(c.failWrite, c.writeKind);
    if (c.failClose) files.FailClose(c.writeKind);
    auto source = files.OpenRead("in");
    auto target = files.Create("out");
    EXPECT_EQ(szdd::Expand(*source, *target).status, c.expected);
    // After any failure the target must not count as closed, and that includes a close that itself
    // failed.
    EXPECT_FALSE(files.Closed("out"));
  }
}

// Buffers kept from one expansion to the next carry nothing over: not the window, not
// input left unread after the declared length.
TEST(SzddExpandTest, KeptBuffersStartAfreshForEveryFile) {
  const Data words = MakeSample(Sample::Words, 300'000);
  const Data text = Bytes("a short file");
  // The order of the steps matters, because each one leaves behind what could spoil a later one.
  // The large file fills the window with text, the second leaves "JUNK" unread, and the third
  // reads window positions 0 to 2, which must be spaces again.
  struct Step {
    const char* name;
    Data input;
    Data expected;
  } steps[] = {
      {"a large file", szdd::Compress(words, 't'), words},
      {"trailing bytes left unread", SzddFile(3, {0x07, 'a', 'b', 'c', 'J', 'U', 'N', 'K'}),
       Bytes("abc")},
      {"a reference into the initial spaces", SzddFile(4, {0x01, 'q', 0x00, 0x00}), Bytes("q   ")},
      {"a small file", szdd::Compress(text, 't'), text},
  };
  szdd::ExpandBuffers buffers;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    // A new file system for each step leaves the buffers as the only state shared between them.
    MemoryFileSystem files;
    files.Put("in", step.input);
    auto source = files.OpenRead("in");
    auto target = files.Create("out");
    EXPECT_TRUE(szdd::Expand(*source, *target, buffers).Succeeded());
    EXPECT_EQ(files.Bytes("out"), step.expected);
  }
}

TEST(SzddExpandTest, ExpandPathOpensCreatesAndReportsCannotOpen) {
  TempDir dir;
  NativeFileSystem files;
  szdd::ExpandBuffers buffers;  // one for all three, as an installation keeps it
  const Data original = MakeSample(Sample::Words, 5000);
  WriteFileBytes(dir / "a.tx_", szdd::Compress(original, 't'));

  EXPECT_EQ(szdd::ExpandPath(files, dir / "a.tx_", dir / "a.txt", buffers),
            (szdd::ExpandResult{ExpandStatus::Done, 5000}));
  EXPECT_EQ(ReadFileBytes(dir / "a.txt"), original);

  EXPECT_EQ(szdd::ExpandPath(files, dir / "missing", dir / "b.txt", buffers).status,
            ExpandStatus::CannotOpen);
  // A missing source must not leave an empty target behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "b.txt"));
  // The source exists this time, but the target's folder does not. ExpandPath must not make the
  // folder, and it reports the same status as for a missing source.
  EXPECT_EQ(szdd::ExpandPath(files, dir / "a.tx_", dir / "no-folder/a.txt", buffers).status,
            ExpandStatus::CannotOpen);
}

}  // namespace
}  // namespace vorda::testing
