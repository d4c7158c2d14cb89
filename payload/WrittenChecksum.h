// The size and CRC-32 of what goes into a file, for a wrapper that records or logs them.
// Bytes written pass through the wrapper and are summed as they go. Bytes a copy moves
// beneath it (inside the kernel, where the platform can) are never seen: the file's CRC-32
// is then the one its writer vouched for (OutputFile::WillHold), and only when the file
// came out exactly as long as vouched; without that voucher a copy goes block by block
// through the wrapper's own writes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "payload/Crc32.h"
#include "platform/FileSystem.h"

namespace vorda {

class WrittenChecksum {
 public:
  void Vouch(std::uint64_t size, std::uint32_t crc) { vouched_ = Vouched{size, crc}; }
  // Whether a copy may go on beneath the wrapper without the wrapper reading it.
  bool MayCopyUnseen() const { return vouched_.has_value(); }

  void Wrote(std::span<const std::uint8_t> bytes) {
    crc_.Update(bytes);
    size_ += bytes.size();
  }
  void CopiedUnseen(std::uint64_t count) {
    size_ += count;
    if (count > 0) unseen_ = true;
  }

  std::uint64_t Size() const { return size_; }
  // Nothing when bytes went by unseen and the file's length is not the one vouched for:
  // what it holds is then not what was checked, and its checksum is unknown.
  std::optional<std::uint32_t> Crc() const {
    if (!unseen_) return crc_.Value();
    if (vouched_ && vouched_->size == size_) return vouched_->crc;
    return std::nullopt;
  }

 private:
  struct Vouched {
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
  };
  Crc32 crc_;
  std::uint64_t size_ = 0;
  bool unseen_ = false;
  std::optional<Vouched> vouched_;
};

// Counts the size and CRC-32 of what goes into a file into `count`, which it empties first:
// the record's count of each target file, and the log's. A copy of a file whose content
// was vouched for goes on beneath, inside the kernel where the platform can; any other copy
// is read and written here block by block to be counted.
class CountingOutputFile : public OutputFile {
 public:
  CountingOutputFile(std::unique_ptr<OutputFile> inner, WrittenChecksum& count)
      : inner_(std::move(inner)), count_(count) {
    count_ = {};
  }
  void Write(const std::uint8_t* data, std::size_t size) override {
    inner_->Write(data, size);
    count_.Wrote({data, size});
  }
  std::uint64_t CopyFrom(InputFile& source, std::uint64_t size) override {
    if (!count_.MayCopyUnseen()) return OutputFile::CopyFrom(source, size);
    std::uint64_t copied = inner_->CopyFrom(source, size);
    count_.CopiedUnseen(copied);
    return copied;
  }
  void WillHold(std::uint64_t size, std::uint32_t crc) override {
    count_.Vouch(size, crc);
    inner_->WillHold(size, crc);
  }
  void Flush() override { inner_->Flush(); }
  void Close() override { inner_->Close(); }

 private:
  std::unique_ptr<OutputFile> inner_;
  WrittenChecksum& count_;
};

}  // namespace vorda
