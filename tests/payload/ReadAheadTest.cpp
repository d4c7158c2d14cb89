#include "payload/ReadAhead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/MemoryInputFile.h"
#include "szdd/Szdd.h"
#include "tests/support/MemoryFileSystem.h"

namespace vorda {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Of(const std::string& text) {
  return {text.begin(), text.end()};
}

Bytes Compressed(const Bytes& data) {
  return szdd::Compress(data, 't');
}

Bytes Copy(std::span<const std::uint8_t> bytes) {
  return {bytes.begin(), bytes.end()};
}

// An installer of chunks back to back after a small stub; jobs name each chunk.
struct Installer {
  testing::MemoryFileSystem files;
  Bytes bytes = Of("stub");
  std::vector<ReadAheadJob> jobs;

  void Add(const Bytes& chunk, bool expand = true) {
    jobs.push_back({.offset = bytes.size(), .size = chunk.size(), .expand = expand});
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  }
  std::unique_ptr<InputFile> Open() {
    files.Put("setup.exe", bytes);
    return files.OpenRead("setup.exe");
  }
};

// Each file comes with what the expander is to read for it: the expansion made ahead where
// that reads as itself, else the chunk; expanding it gives the file's content either way.
TEST(ReadAheadTest, HandsOutEveryFileInOrderReadAndExpanded) {
  const Bytes text = Of(std::string(3000, 'a') + "the end");
  const Bytes stored = Of("no SZDD here");
  const Bytes large(ReadAheadPerFile + 1, 'x');
  // Small in the installer, but it expands beyond what one file may hold.
  const Bytes expandsLarge = Compressed(Bytes(ReadAheadPerFile, 'z'));
  Bytes damaged = Compressed(text);
  damaged.resize(damaged.size() / 2);
  // A payload file that is itself an SZDD file: its expansion would be expanded once more.
  const Bytes szddFile = Compressed(text);
  const Bytes empty;

  Installer installer;
  installer.Add(Compressed(text));
  installer.Add(stored);
  installer.Add(large);
  installer.Add(expandsLarge);
  installer.Add(Compressed(text), false);  // a kept marked file: read, not expanded
  installer.Add(damaged);
  installer.Add(Compressed(empty));
  installer.Add(Compressed(szddFile));
  ReadAhead readAhead(installer.Open(), installer.jobs);

  struct Expected {
    const char* name;
    bool held;
    bool expandedAhead;  // the source is the expansion, not the chunk
    Bytes content;       // what expanding the source gives
    szdd::ExpandStatus status = szdd::ExpandStatus::Done;
  };
  const Expected expected[] = {
      {"an SZDD chunk", true, true, text},
      {"a stored chunk", true, false, stored},
      {"a chunk larger than one file may hold", false, false, {}},
      {"a chunk whose expansion is too large", false, false, {}},
      {"a file left as it is", true, false, text},
      {"damaged SZDD data", true, false, {}, szdd::ExpandStatus::Damaged},
      {"an empty file", true, true, empty},
      {"an SZDD file as the payload's file", true, false, szddFile},
  };
  ASSERT_EQ(std::size(expected), installer.jobs.size());
  for (std::size_t i = 0; i < installer.jobs.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    const ReadAheadFile& file = readAhead.Next();
    EXPECT_EQ(file.error, nullptr);
    EXPECT_EQ(file.held, expected[i].held);
    if (!file.held) {
      EXPECT_TRUE(file.chunk.empty()) << "nothing is kept of a file not held";
      continue;
    }
    const ReadAheadJob& job = installer.jobs[i];
    EXPECT_TRUE(file.Whole(job));
    const Bytes chunk(installer.bytes.begin() + static_cast<std::ptrdiff_t>(job.offset),
                      installer.bytes.begin() + static_cast<std::ptrdiff_t>(job.offset + job.size));
    EXPECT_EQ(Copy(file.chunk), chunk);
    if (expected[i].expandedAhead) {
      EXPECT_EQ(Copy(file.source), expected[i].content);
    } else {
      EXPECT_EQ(Copy(file.source), chunk);
    }
    MemoryInputFile source(file.source);
    testing::MemoryFileSystem out;
    auto target = out.Create("target");
    EXPECT_EQ(szdd::Expand(source, *target).status, expected[i].status);
    if (expected[i].status == szdd::ExpandStatus::Done) {
      EXPECT_EQ(out.Bytes("target"), expected[i].content);
    }
  }
}

// Files of every size up to the most one may take, many times the ring: each comes out
// whole and intact however the slots wrap round the ring's end, while the installing
// thread holds each one as long as it likes.
TEST(ReadAheadTest, EveryFileComesOutIntactAsTheRingWrapsRound) {
  Installer installer;
  std::vector<Bytes> contents;
  std::uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int i = 0; i < 60; ++i) {
    Bytes data(next() % (ReadAheadPerFile / 2) + (i % 7 == 0 ? ReadAheadPerFile / 2 : 0));
    for (auto& byte : data)
      byte = static_cast<std::uint8_t>(i % 3 == 0 ? next() : 'a' + static_cast<unsigned>(i % 5));
    contents.push_back(data);
    installer.Add(i % 3 == 0 ? data : Compressed(data));
  }
  ReadAhead readAhead(installer.Open(), installer.jobs);
  for (std::size_t i = 0; i < contents.size(); ++i) {
    SCOPED_TRACE(i);
    const ReadAheadFile& file = readAhead.Next();
    if (i % 4 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!file.held) {
      EXPECT_GT(installer.jobs[i].size + contents[i].size(), ReadAheadPerFile);
      continue;
    }
    EXPECT_EQ(Copy(file.source), contents[i]);
  }
}

TEST(ReadAheadTest, AChunkPastTheEndOfTheInstallerComesShort) {
  Installer installer;
  installer.Add(Of("complete"));
  installer.Add(Of("cut short"));
  installer.bytes.resize(installer.bytes.size() - 3);
  ReadAhead readAhead(installer.Open(), installer.jobs);
  EXPECT_TRUE(readAhead.Next().Whole(installer.jobs[0]));
  const ReadAheadFile& cut = readAhead.Next();
  EXPECT_TRUE(cut.held);
  EXPECT_FALSE(cut.Whole(installer.jobs[1]));
  EXPECT_EQ(Copy(cut.chunk), Of("cut sh"));
}

TEST(ReadAheadTest, AReadFailureComesWithItsFileAndEndsTheReading) {
  Installer installer;
  for (int i = 0; i < 5; ++i) installer.Add(Of("chunk " + std::to_string(i)));
  installer.files.FailRead(3, IoErrorKind::Read);
  ReadAhead readAhead(installer.Open(), installer.jobs);
  EXPECT_EQ(Copy(readAhead.Next().chunk), Of("chunk 0"));
  EXPECT_EQ(Copy(readAhead.Next().chunk), Of("chunk 1"));
  const ReadAheadFile& failed = readAhead.Next();
  ASSERT_NE(failed.error, nullptr);
  EXPECT_THROW(std::rethrow_exception(failed.error), IoError);
}

// The installation may stop at any file: the reading thread, waiting for room or still
// reading, is stopped and joined without a hang.
TEST(ReadAheadTest, StopsWhenTheInstallationStopsEarly) {
  Installer installer;
  const Bytes chunk(ReadAheadPerFile / 2, 's');
  for (int i = 0; i < 40; ++i) installer.Add(chunk);
  for (int taken : {0, 1, 10}) {
    SCOPED_TRACE(taken);
    ReadAhead readAhead(installer.Open(), installer.jobs);
    for (int i = 0; i < taken; ++i) EXPECT_EQ(Copy(readAhead.Next().chunk), chunk);
  }
}

}  // namespace
}  // namespace vorda
