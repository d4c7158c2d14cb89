// An InputFile over bytes in memory that can hand them out in small pieces and can fail
// the Nth read, to drive the codec through short reads and read errors.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/FileSystem.h"

namespace vorda::testing {

class MemoryInputFile : public InputFile {
 public:
  explicit MemoryInputFile(std::vector<std::uint8_t> bytes, std::size_t piece = SIZE_MAX)
      : bytes_(std::move(bytes)), piece_(piece) {}

  // Read number `n` (counting from 0) and every later one raise IoError(Read).
  void FailFromRead(int n) { failFrom_ = n; }
  int Reads() const { return reads_; }

  std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
    if (failFrom_ && reads_ >= *failFrom_) {
      throw IoError(IoErrorKind::Read, "memory", "cannot read memory: failure on purpose");
    }
    ++reads_;
    std::size_t count = std::min({size, piece_, bytes_.size() - position_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), count, buffer);
    position_ += count;
    return count;
  }

  void Seek(std::uint64_t offset) override {
    position_ = std::min<std::size_t>(offset, bytes_.size());
  }
  std::uint64_t Size() override { return bytes_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t piece_;
  std::size_t position_ = 0;
  int reads_ = 0;
  std::optional<int> failFrom_;
};

}  // namespace vorda::testing
