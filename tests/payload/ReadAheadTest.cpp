#include "payload/ReadAhead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST(ReadAheadTest, HandsOutEveryFileInOrderReadAndExpanded) {
  const Bytes text = Of(std::string(3000, 'a') + "the end");
  const Bytes stored = Of("no SZDD here");
  const Bytes large(ReadAheadPerFile + 1, 'x');
  // Small in the installer, but it expands beyond what one file may hold.
  const Bytes expandsLarge = Compressed(Bytes(ReadAheadPerFile, 'z'));
  Bytes damaged = Compressed(text);
  damaged.resize(damaged.size() / 2);

  Installer installer;
  installer.Add(Compressed(text));
  installer.Add(stored);
  installer.Add(large);
  installer.Add(expandsLarge);
  installer.Add(Compressed(text), false);  // a kept marked file: read, not expanded
  installer.Add(damaged);
  installer.Add(Compressed(Bytes{}));
  ReadAhead readAhead(installer.Open(), installer.jobs);

  struct Expected {
    const char* name;
    bool held;
    bool stored;
    Bytes expansion;
    szdd::ExpandStatus status = szdd::ExpandStatus::Done;
  };
  const Expected expected[] = {
      {"an SZDD chunk", true, false, text},
      {"a stored chunk", true, true, stored},
      {"a chunk larger than one file may hold", false, false, {}},
      {"a chunk whose expansion is too large", false, false, {}},
      {"a file left as it is", true, false, {}},
      {"damaged SZDD data", true, false, {}, szdd::ExpandStatus::Damaged},
      {"an empty file", true, false, {}},
  };
  for (std::size_t i = 0; i < installer.jobs.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    ReadAheadFile file = readAhead.Next();
    EXPECT_EQ(file.error, nullptr);
    EXPECT_EQ(file.held, expected[i].held);
    if (!file.held) {
      EXPECT_TRUE(file.chunk.empty()) << "nothing is kept of a file not held";
      continue;
    }
    const ReadAheadJob& job = installer.jobs[i];
    EXPECT_TRUE(file.Whole(job));
    EXPECT_EQ(file.chunk,
              Bytes(installer.bytes.begin() + static_cast<std::ptrdiff_t>(job.offset),
                    installer.bytes.begin() + static_cast<std::ptrdiff_t>(job.offset + job.size)));
    EXPECT_EQ(file.stored, expected[i].stored);
    EXPECT_EQ(file.status, expected[i].status);
    if (expected[i].status == szdd::ExpandStatus::Done) {
      EXPECT_EQ(file.Expansion(), expected[i].expansion);
    }
  }
}

TEST(ReadAheadTest, AChunkPastTheEndOfTheInstallerComesShort) {
  Installer installer;
  installer.Add(Of("complete"));
  installer.Add(Of("cut short"));
  installer.bytes.resize(installer.bytes.size() - 3);
  ReadAhead readAhead(installer.Open(), installer.jobs);
  EXPECT_TRUE(readAhead.Next().Whole(installer.jobs[0]));
  ReadAheadFile cut = readAhead.Next();
  EXPECT_TRUE(cut.held);
  EXPECT_FALSE(cut.Whole(installer.jobs[1]));
  EXPECT_EQ(cut.chunk, Of("cut sh"));
}

TEST(ReadAheadTest, AReadFailureComesWithItsFileAndEndsTheReading) {
  Installer installer;
  for (int i = 0; i < 5; ++i) installer.Add(Of("chunk " + std::to_string(i)));
  installer.files.FailRead(3, IoErrorKind::Read);
  ReadAhead readAhead(installer.Open(), installer.jobs);
  EXPECT_EQ(readAhead.Next().chunk, Of("chunk 0"));
  EXPECT_EQ(readAhead.Next().chunk, Of("chunk 1"));
  ReadAheadFile failed = readAhead.Next();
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
    for (int i = 0; i < taken; ++i) EXPECT_EQ(readAhead.Next().chunk, chunk);
  }
}

}  // namespace
}  // namespace vorda
