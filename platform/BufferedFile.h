// Block buffering for the platform's files. Readers and writers of small pieces (the
// directory scan, the expander's first look at a file, short files) would otherwise pay
// two system calls a piece, which cost more than the copying. Both classes keep the
// meaning of the calls: a failure still raises IoError, a write failure at the latest from
// Close; a copy between files still reaches the platform's own. The platforms' file
// systems hand out their files wrapped in these.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/FileSystem.h"

namespace vorda {

inline constexpr std::size_t FileBufferSize = 64 * 1024;
inline constexpr std::size_t DirectWriteSize = 4 * 1024;

class BufferedInputFile : public InputFile {
 public:
  explicit BufferedInputFile(std::unique_ptr<InputFile> inner)
      : inner_(std::move(inner)),
        buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(FileBufferSize)) {}

  std::size_t Read(std::uint8_t* out, std::size_t size) override {
    if (size == 0) return 0;
    if (next_ == end_) {
      // Straight to the file for reads of half a buffer or more, which the buffer would
      // only copy once more (the expander asks for nearly 64 KiB at a time), and for the
      // first read after a seek: a reader that seeks before every block (the backward
      // trailer scan) would otherwise read ahead for nothing each time.
      if (size >= FileBufferSize / 2 || justSought_) {
        justSought_ = false;
        return inner_->Read(out, size);
      }
      std::size_t got = inner_->Read(buffer_.get(), FileBufferSize);
      next_ = 0;
      end_ = got;
      if (got == 0) return 0;
    }
    std::size_t count = std::min(size, end_ - next_);
    std::memcpy(out, buffer_.get() + next_, count);
    next_ += count;
    return count;
  }

  void Seek(std::uint64_t offset) override {
    next_ = end_ = 0;
    justSought_ = true;
    inner_->Seek(offset);
  }

  std::uint64_t Size() override { return inner_->Size(); }

  std::optional<std::intptr_t> NativeHandle() override {
    if (next_ != end_) return std::nullopt;
    return inner_->NativeHandle();
  }

 private:
  std::unique_ptr<InputFile> inner_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t next_ = 0;  // the buffered bytes not yet handed out: [next_, end_)
  std::size_t end_ = 0;
  bool justSought_ = false;
};

class BufferedOutputFile : public OutputFile {
 public:
  explicit BufferedOutputFile(std::unique_ptr<OutputFile> inner)
      : inner_(std::move(inner)),
        buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(FileBufferSize)) {}

  // Closing quietly hands on what was written, as every output file of the seam does.
  ~BufferedOutputFile() override {
    try {
      HandOn();
    } catch (const IoError&) {
    }
  }

  void Write(const std::uint8_t* data, std::size_t size) override {
    if (size == 0) return;  // data may be null then, which memcpy must not see
    // A piece of 4 KiB or more goes straight on when nothing waits before it, as the buffer
    // would only copy it once more: the installer writes a file read ahead at once, the
    // expander up to 128 KiB at a time.
    if (used_ == 0 && size >= DirectWriteSize) {
      inner_->Write(data, size);
      return;
    }
    if (size > FileBufferSize - used_) {
      HandOn();
      if (size >= FileBufferSize) {
        inner_->Write(data, size);
        return;
      }
    }
    std::memcpy(buffer_.get() + used_, data, size);
    used_ += size;
  }

  void Close() override {
    HandOn();
    inner_->Close();
  }

  void Flush() override {
    HandOn();
    inner_->Flush();
  }

  void WillHold(std::uint64_t size, std::uint32_t crc) override { inner_->WillHold(size, crc); }

  // What is buffered goes first, then the file beneath copies the rest its own way.
  std::uint64_t CopyFrom(InputFile& source, std::uint64_t size) override {
    HandOn();
    return inner_->CopyFrom(source, size);
  }

 private:
  // The buffer counts as handed on even when the write fails: the failure is reported
  // once, and the destructor does not try again.
  void HandOn() {
    if (used_ == 0) return;
    std::size_t count = used_;
    used_ = 0;
    inner_->Write(buffer_.get(), count);
  }

  std::unique_ptr<OutputFile> inner_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t used_ = 0;
};

}  // namespace vorda
