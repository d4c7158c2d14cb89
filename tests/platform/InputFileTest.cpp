#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/MemoryInputFile.h"

namespace vorda {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + i / 251);
  return bytes;
}

// A file whose reads give at most the next count of `script` bytes each (then as many as
// asked), as a pipe, a network file or a signal can; it notes every call and can fail one.
class ShortReads : public InputFile {
 public:
  ShortReads(Bytes bytes, std::vector<std::size_t> script)
      : bytes_(std::move(bytes)), script_(std::move(script)) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
    asked.push_back(size);
    if (failRead && asked.size() == *failRead) throw IoError(IoErrorKind::Read, "f", "on purpose");
    std::size_t count = std::min(size, bytes_.size() - position_);
    if (asked.size() <= script_.size()) count = std::min(count, script_[asked.size() - 1]);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), count, buffer);
    position_ += count;
    return count;
  }
  void Seek(std::uint64_t offset) override {
    position_ = static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes_.size()));
  }
  std::uint64_t Size() override { return bytes_.size(); }

  std::vector<std::size_t> asked;  // the size of each Read call, in turn
  std::optional<std::size_t> failRead;

 private:
  Bytes bytes_;
  std::vector<std::size_t> script_;
  std::size_t position_ = 0;
};

// The buffer fills across short reads, each asking only for the room still left, and the
// count falls short only where the file ends, after which nothing more is asked.
TEST(ReadFullyTest, FillsTheBufferAcrossShortReadsOrStopsAtTheEnd) {
  struct Case {
    std::string name;
    std::size_t fileSize;
    std::size_t from;  // where the file is positioned first
    std::vector<std::size_t> script;
    std::size_t want;
    std::size_t got;
    std::vector<std::size_t> asked;
  } cases[] = {
      {"one read gives it all", 100, 0, {}, 64, 64, {64}},
      {"single bytes", 100, 0, {1, 1, 1, 1}, 4, 4, {4, 3, 2, 1}},
      {"uneven pieces", 100, 0, {5, 7, 1, 50}, 20, 20, {20, 15, 8, 7}},
      {"ends exactly where the buffer does", 20, 0, {}, 20, 20, {20}},
      {"ends before the buffer is full", 10, 0, {}, 20, 10, {20, 10}},
      {"ends after short reads", 10, 0, {3, 3}, 20, 10, {20, 17, 14, 10}},
      {"from an offset, up to the end", 100, 90, {4}, 32, 10, {32, 28, 22}},
      {"at the end already", 100, 100, {}, 8, 0, {8}},
      {"empty file", 0, 0, {}, 8, 0, {8}},
      {"nothing asked reads nothing", 100, 0, {}, 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes data = Pattern(c.fileSize);
    ShortReads file(data, c.script);
    file.Seek(c.from);
    // A guard byte past the buffer shows any write beyond it.
    Bytes buffer(c.want + 1, 0xEE);
    EXPECT_EQ(ReadFully(file, buffer.data(), c.want), c.got);
    EXPECT_EQ(file.asked, c.asked);
    const auto start = data.begin() + static_cast<std::ptrdiff_t>(c.from);
    EXPECT_TRUE(std::equal(start, start + static_cast<std::ptrdiff_t>(c.got), buffer.begin()));
    EXPECT_EQ(buffer[c.want], 0xEE) << "nothing written past the buffer";
  }
}

TEST(ReadFullyTest, AReadFailurePassesThrough) {
  ShortReads file(Pattern(100), {10});
  file.failRead = 2;
  std::uint8_t buffer[50];
  EXPECT_THROW(ReadFully(file, buffer, sizeof buffer), IoError);
  EXPECT_EQ(file.asked, (std::vector<std::size_t>{50, 40}));
}

// Reads, seeks and tells its size as a file on disk does: fewer bytes only at the end,
// none past it, and a position past the end reads as the end.
TEST(MemoryInputFileTest, ReadsItsBytesAsAFileDoes) {
  Bytes data = Pattern(1000);
  MemoryInputFile file(data);
  EXPECT_EQ(file.Size(), 1000u);
  EXPECT_FALSE(file.NativeHandle());
  Bytes got(1000, 0);
  EXPECT_EQ(file.Read(got.data(), 600), 600u);
  EXPECT_EQ(file.Read(got.data() + 600, 600), 400u) << "only what is left";
  EXPECT_EQ(got, data);
  EXPECT_EQ(file.Read(got.data(), 1), 0u);
  file.Seek(995);
  std::uint8_t tail[10] = {};
  EXPECT_EQ(file.Read(tail, sizeof tail), 5u);
  EXPECT_TRUE(std::equal(tail, tail + 5, data.begin() + 995));
  file.Seek(5000);
  EXPECT_EQ(file.Read(tail, sizeof tail), 0u);
  file.Seek(0);
  EXPECT_EQ(ReadFully(file, got.data(), got.size()), 1000u);
  EXPECT_EQ(got, data);
  // The bytes are read where they are, not copied when the file is made.
  data[0] ^= 0xFF;
  file.Seek(0);
  std::uint8_t first = 0;
  EXPECT_EQ(file.Read(&first, 1), 1u);
  EXPECT_EQ(first, data[0]);
}

// No bytes at all (a span with no address) read as an empty file.
TEST(MemoryInputFileTest, NoBytesReadAsAnEmptyFile) {
  MemoryInputFile file({});
  EXPECT_EQ(file.Size(), 0u);
  std::uint8_t buffer[4] = {};
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
  file.Seek(3);
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
}

}  // namespace
}  // namespace vorda
