// An OutputFile that collects what is written in memory and can fail the Nth write (as a
// write error or a full disk) or the closing flush (with either kind).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/FileSystem.h"

namespace vorda::testing {

class MemoryOutputFile : public OutputFile {
 public:
  void FailFromWrite(int n, IoErrorKind kind) {
    failFrom_ = n;
    failKind_ = kind;
  }
  void FailClose(IoErrorKind kind = IoErrorKind::Write) {
    failClose_ = true;
    closeKind_ = kind;
  }

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  bool Closed() const { return closed_; }

  void Write(const std::uint8_t* data, std::size_t size) override {
    if (failFrom_ && writes_ >= *failFrom_) {
      throw IoError(failKind_, "memory", "cannot write memory: failure on purpose");
    }
    ++writes_;
    bytes_.insert(bytes_.end(), data, data + size);
  }

  void Close() override {
    if (failClose_) throw IoError(closeKind_, "memory", "cannot close: on purpose");
    closed_ = true;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  int writes_ = 0;
  std::optional<int> failFrom_;
  IoErrorKind failKind_ = IoErrorKind::Write;
  bool failClose_ = false;
  IoErrorKind closeKind_ = IoErrorKind::Write;
  bool closed_ = false;
};

}  // namespace vorda::testing
