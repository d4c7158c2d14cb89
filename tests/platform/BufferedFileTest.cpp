#include "platform/BufferedFile.h"

#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <vector>

namespace vorda {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + i / 251);
  return bytes;
}

// The file under the buffer: counts what it is asked for and can fail one read.
class CountingInput : public InputFile {
 public:
  explicit CountingInput(Bytes bytes) : bytes_(std::move(bytes)) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
    ++reads;
    if (failRead && reads == *failRead) throw IoError(IoErrorKind::Read, "f", "on purpose");
    std::size_t count = std::min(size, bytes_.size() - std::min(position_, bytes_.size()));
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), count, buffer);
    position_ += count;
    bytesRead += count;
    return count;
  }
  void Seek(std::uint64_t offset) override { position_ = static_cast<std::size_t>(offset); }
  std::uint64_t Size() override { return bytes_.size(); }

  int reads = 0;
  std::size_t bytesRead = 0;
  std::optional<int> failRead;

 private:
  Bytes bytes_;
  std::size_t position_ = 0;
};

// What reaches the file under an output buffer; it outlives the buffer.
struct OutputRecord {
  Bytes bytes;
  int writes = 0;
  int closes = 0;
  std::optional<int> failWrite;  // this write and every later one fail, as on a full disk
};

class CountingOutput : public OutputFile {
 public:
  explicit CountingOutput(OutputRecord& record) : record_(record) {}
  void Write(const std::uint8_t* data, std::size_t size) override {
    ++record_.writes;
    if (record_.failWrite && record_.writes >= *record_.failWrite) {
      throw IoError(IoErrorKind::DiskFull, "f", "disk full on purpose");
    }
    record_.bytes.insert(record_.bytes.end(), data, data + size);
  }
  void Close() override { ++record_.closes; }

 private:
  OutputRecord& record_;
};

struct Reading {
  std::uint64_t seekTo;  // where the run starts
  std::size_t block;     // the size asked for each time
  std::size_t length;    // how much the run reads
};

// Runs of reads as the engine makes them: the bytes must be those of the file, and small
// blocks must not each reach the file.
TEST(BufferedInputFileTest, HandsOutTheFilesBytesInFewReads) {
  const Bytes file = Pattern(300'000);
  struct Case {
    const char* name;
    std::vector<Reading> runs;
    int maxInnerReads;
  } cases[] = {
      {"the chunk copy's 1,025-byte blocks", {{16, 1025, 299'984}}, 7},
      {"single bytes", {{0, 1, 70'000}}, 4},
      {"blocks as large as the buffer go straight through", {{0, 65'536, 196'608}}, 3},
      {"a block larger than what is left", {{299'000, 4096, 1000}}, 2},
      {"consecutive chunks, each after a seek", {{0, 1025, 5000}, {5000, 1025, 90'000}}, 6},
      {"reading back after reading on", {{200'000, 1025, 50'000}, {10, 333, 1000}}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto inner = std::make_unique<CountingInput>(file);
    CountingInput& counts = *inner;
    BufferedInputFile buffered(std::move(inner));
    EXPECT_EQ(buffered.Size(), file.size());
    for (const auto& run : c.runs) {
      buffered.Seek(run.seekTo);
      Bytes got;
      Bytes block(run.block);
      while (got.size() < run.length) {
        std::size_t n = buffered.Read(block.data(), std::min(run.block, run.length - got.size()));
        ASSERT_GT(n, 0u);
        got.insert(got.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
      }
      auto from = file.begin() + static_cast<std::ptrdiff_t>(run.seekTo);
      EXPECT_TRUE(std::equal(got.begin(), got.end(), from)) << "at " << run.seekTo;
    }
    EXPECT_LE(counts.reads, c.maxInnerReads);
  }
}

TEST(BufferedInputFileTest, TheEndReadsAsNothing) {
  auto inner = std::make_unique<CountingInput>(Pattern(10));
  BufferedInputFile buffered(std::move(inner));
  std::uint8_t block[8];
  buffered.Seek(8);
  EXPECT_EQ(buffered.Read(block, sizeof block), 2u);
  EXPECT_EQ(buffered.Read(block, sizeof block), 0u);
  EXPECT_EQ(buffered.Read(block, sizeof block), 0u);
  buffered.Seek(20);
  EXPECT_EQ(buffered.Read(block, sizeof block), 0u);
}

// The trailer is scanned backwards, a seek before every 4 KiB block: reading ahead after
// each seek would read the file many times over.
TEST(BufferedInputFileTest, ASeekBeforeEveryBlockReadsNoMoreThanAsked) {
  auto inner = std::make_unique<CountingInput>(Pattern(1'000'000));
  CountingInput& counts = *inner;
  BufferedInputFile buffered(std::move(inner));
  std::uint8_t block[4096];
  std::size_t asked = 0;
  for (std::uint64_t at = 1'000'000 - 4096; at > 500'000; at -= 4000) {
    buffered.Seek(at);
    asked += buffered.Read(block, sizeof block);
  }
  EXPECT_EQ(counts.bytesRead, asked);
}

TEST(BufferedInputFileTest, AFailedReadRaisesAndLeavesNoStaleBytes) {
  const Bytes file = Pattern(200'000);
  auto inner = std::make_unique<CountingInput>(file);
  CountingInput& counts = *inner;
  counts.failRead = 3;  // the second time the buffer is filled
  BufferedInputFile buffered(std::move(inner));
  std::uint8_t block[1000];
  buffered.Seek(0);
  ASSERT_EQ(buffered.Read(block, sizeof block), 1000u);             // straight from the file
  ASSERT_EQ(buffered.Read(block, sizeof block), 1000u);             // fills the buffer
  for (int i = 0; i < 64; ++i) buffered.Read(block, sizeof block);  // empties it
  EXPECT_THROW(
      {
        while (true) buffered.Read(block, sizeof block);
      },
      IoError);
  // The next read asks the file again and gets the bytes that follow the 1,000 read straight
  // and the buffer handed out, not old ones.
  std::size_t n = buffered.Read(block, sizeof block);
  ASSERT_EQ(n, 1000u);
  EXPECT_TRUE(std::equal(block, block + n, file.begin() + 1000 + 65'536));
}

TEST(BufferedOutputFileTest, PassesEveryByteOnInFewWrites) {
  struct Case {
    const char* name;
    std::vector<std::size_t> writes;
    int maxInnerWrites;
  } cases[] = {
      {"1,025-byte blocks", std::vector<std::size_t>(200, 1025), 4},
      {"half buffers, each straight on", {40'000, 40'000}, 2},
      {"nothing at all", {}, 0},
      {"an empty write", {0, 0}, 0},
      {"one byte", {1}, 1},
      {"exactly the buffer", {65'536}, 1},
      {"small, large, small", {10, 200'000, 10}, 3},
      {"filling the buffer to the last byte", {65'535, 1, 1}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutputRecord record;
    BufferedOutputFile buffered(std::make_unique<CountingOutput>(record));
    std::size_t total = std::accumulate(c.writes.begin(), c.writes.end(), std::size_t{0});
    const Bytes data = Pattern(total);
    std::size_t at = 0;
    for (std::size_t size : c.writes) {
      buffered.Write(data.data() + at, size);
      at += size;
    }
    buffered.Close();
    EXPECT_EQ(record.bytes, data);
    EXPECT_LE(record.writes, c.maxInnerWrites);
    EXPECT_EQ(record.closes, 1);
  }
}

// A whole small file written at once is not copied into the buffer first; after a piece
// that waits in the buffer, the next joins it.
TEST(BufferedOutputFileTest, APieceOfSomeKilobytesGoesStraightOnWhenNothingWaits) {
  OutputRecord record;
  BufferedOutputFile buffered(std::make_unique<CountingOutput>(record));
  const Bytes data = Pattern(DirectWriteSize + 10);
  buffered.Write(data.data(), DirectWriteSize);
  EXPECT_EQ(record.writes, 1);
  buffered.Write(data.data() + DirectWriteSize, 5);
  buffered.Write(data.data() + DirectWriteSize + 5, 5);
  EXPECT_EQ(record.writes, 1);
  buffered.Close();
  EXPECT_EQ(record.writes, 2);
  EXPECT_EQ(record.bytes, data);
}

TEST(BufferedOutputFileTest, ClosingQuietlyStillHandsTheBytesOn) {
  OutputRecord record;
  {
    BufferedOutputFile buffered(std::make_unique<CountingOutput>(record));
    const Bytes data = Pattern(3000);
    buffered.Write(data.data(), data.size());
  }
  EXPECT_EQ(record.bytes, Pattern(3000));
}

// A full disk found when the buffer goes out is reported once, by Close, with its kind;
// the destructor neither throws nor writes again.
TEST(BufferedOutputFileTest, AFailingFlushRaisesFromClose) {
  OutputRecord record;
  record.failWrite = 1;
  {
    BufferedOutputFile buffered(std::make_unique<CountingOutput>(record));
    const Bytes data = Pattern(DirectWriteSize - 1);
    buffered.Write(data.data(), data.size());
    EXPECT_EQ(record.writes, 0);
    try {
      buffered.Close();
      ADD_FAILURE() << "no exception";
    } catch (const IoError& error) {
      EXPECT_EQ(error.Kind(), IoErrorKind::DiskFull);
    }
  }
  EXPECT_EQ(record.writes, 1);
  EXPECT_TRUE(record.bytes.empty());
}

}  // namespace
}  // namespace vorda
