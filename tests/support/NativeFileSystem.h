// The real file system of the platform the tests are built for, and what only the
// platform's files can tell. Each platform's folder of tests/support implements it.
#pragma once

#include <memory>
#include <string>

#include "platform/FileSystem.h"

namespace vorda::testing {

class NativeFileSystem : public FileSystem {
 public:
  NativeFileSystem();
  ~NativeFileSystem() override;

  std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
    return native_->OpenRead(path);
  }
  std::unique_ptr<OutputFile> Create(const std::string& path) override {
    return native_->Create(path);
  }
  std::unique_ptr<OutputFile> CreateLog(const std::string& path) override {
    return native_->CreateLog(path);
  }
  std::unique_ptr<OutputFile> CreateNew(const std::string& path) override {
    return native_->CreateNew(path);
  }
  std::unique_ptr<OutputFile> CreateNewReusing(const std::string& spare,
                                               const std::string& path) override {
    return native_->CreateNewReusing(spare, path);
  }
  std::unique_ptr<TargetFolder> OpenTargetFolder(const std::string& path) override {
    return native_->OpenTargetFolder(path);
  }
  bool FileExists(const std::string& path) override { return native_->FileExists(path); }
  bool DirectoryExists(const std::string& path) override { return native_->DirectoryExists(path); }
  bool CreateDirectory(const std::string& path) override { return native_->CreateDirectory(path); }
  bool RemoveFile(const std::string& path) override { return native_->RemoveFile(path); }
  EntryKind KindOf(const std::string& path) override { return native_->KindOf(path); }
  bool RemoveEmptyDirectory(const std::string& path) override {
    return native_->RemoveEmptyDirectory(path);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    return native_->Rename(from, to);
  }
  bool SameEntry(const std::string& a, const std::string& b) override {
    return native_->SameEntry(a, b);
  }

 private:
  std::unique_ptr<FileSystem> native_;
};

// Whether the file at `path` may be run as a program: its owner's run bit on POSIX; always
// on Windows, whose files carry no such bit.
bool MayRun(const std::string& path);

}  // namespace vorda::testing
