// A file system for fault tests: passes everything to the real one, but the Nth write
// to one chosen file fails with the chosen kind, as a full disk does.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/FileSystem.h"

namespace vorda::testing {

// Wraps a real file system and makes one write to a chosen path throw an IoError, while other
// calls are passed on. Create wraps each output file in a File, which reads the path, number, kind
// and count from the object that made it, so FailWrite also affects files already open. The real
// file system must outlive this object, and this object must outlive each File it hands out.
class FailingFileSystem : public FileSystem {
 public:
  explicit FailingFileSystem(FileSystem& real) : real_(real) {}

  // 1 fails the first write to `path`.
  void FailWrite(std::string path, int nth, IoErrorKind kind = IoErrorKind::DiskFull) {
    failPath_ = std::move(path);
    failAt_ = nth;
    kind_ = kind;
  }

  std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
    return real_.OpenRead(path);
  }
  std::unique_ptr<OutputFile> Create(const std::string& path) override;
  bool FileExists(const std::string& path) override { return real_.FileExists(path); }
  bool DirectoryExists(const std::string& path) override { return real_.DirectoryExists(path); }
  bool CreateDirectory(const std::string& path) override { return real_.CreateDirectory(path); }
  bool RemoveFile(const std::string& path) override { return real_.RemoveFile(path); }

 private:
  class File;
  FileSystem& real_;
  std::string failPath_;
  int failAt_ = 0;
  IoErrorKind kind_ = IoErrorKind::DiskFull;
  std::map<std::string, int> writes_;
};

class FailingFileSystem::File : public OutputFile {
 public:
  File(FailingFileSystem& owner, std::unique_ptr<OutputFile> real, std::string path)
      : owner_(owner), real_(std::move(real)), path_(std::move(path)) {}
  void Write(const std::uint8_t* data, std::size_t size) override {
    // Only writes to the chosen path are counted, since && skips the increment for others. With
    // nth = 2 the first write goes through, the second throws before the real file gets its data,
    // and the third goes through again.
    if (path_ == owner_.failPath_ && ++owner_.writes_[path_] == owner_.failAt_) {
      throw IoError(owner_.kind_, path_, "cannot write " + path_ + ": No space left on device");
    }
    real_->Write(data, size);
  }
  void Close() override { real_->Close(); }

 private:
  FailingFileSystem& owner_;
  std::unique_ptr<OutputFile> real_;
  std::string path_;
};

inline std::unique_ptr<OutputFile> FailingFileSystem::Create(const std::string& path) {
  return std::make_unique<File>(*this, real_.Create(path), path);
}

}  // namespace vorda::testing
