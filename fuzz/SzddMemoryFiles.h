// In-memory files for the SZDD fuzz targets: a source over the fuzzer's bytes and a
// target that keeps what is written.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/FileSystem.h"

namespace vorda::fuzz {

class BytesInputFile : public InputFile {
 public:
  BytesInputFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
    std::size_t count = std::min(size, size_ - position_);
    std::copy_n(data_ + position_, count, buffer);
    position_ += count;
    return count;
  }
  void Seek(std::uint64_t offset) override { position_ = std::min<std::size_t>(offset, size_); }
  std::uint64_t Size() override { return size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

class BytesOutputFile : public OutputFile {
 public:
  void Write(const std::uint8_t* data, std::size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
  }
  void Close() override {}

  std::vector<std::uint8_t> bytes;
};

}  // namespace vorda::fuzz
