// Bytes in memory read as a file: a chunk the read-ahead holds, handed to code that reads
// files. The bytes are not copied; they outlive the file.
#pragma once

#include <algorithm>
#include <cstring>
#include <span>

#include "platform/FileSystem.h"

namespace vorda {

class MemoryInputFile : public InputFile {
 public:
  explicit MemoryInputFile(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
    const std::size_t count = std::min(size, bytes_.size() - position_);
    // An empty span may have no address at all, which memcpy must not be given.
    if (count == 0) return 0;
    std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return count;
  }
  // Past the end reads as at the end, as a file does.
  void Seek(std::uint64_t offset) override {
    position_ = static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes_.size()));
  }
  std::uint64_t Size() override { return bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

}  // namespace vorda
