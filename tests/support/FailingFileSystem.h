// A file system for fault tests on the real disk: passes everything to the real one, with
// the faults of Faults on the files it opens and creates (a full disk on the Nth write to
// one file, say).
#pragma once

#include <memory>
#include <string>

#include "platform/FileSystem.h"
#include "tests/support/Faults.h"

namespace vorda::testing {

class FailingFileSystem : public FileSystem, public Faults {
 public:
  explicit FailingFileSystem(FileSystem& real) : real_(real) {}

  std::unique_ptr<InputFile> OpenRead(const std::string& path) override;
  std::unique_ptr<OutputFile> Create(const std::string& path) override;
  bool FileExists(const std::string& path) override { return real_.FileExists(path); }
  bool DirectoryExists(const std::string& path) override { return real_.DirectoryExists(path); }
  bool CreateDirectory(const std::string& path) override { return real_.CreateDirectory(path); }
  bool RemoveFile(const std::string& path) override { return real_.RemoveFile(path); }
  EntryKind KindOf(const std::string& path) override { return real_.KindOf(path); }
  bool RemoveEmptyDirectory(const std::string& path) override {
    return real_.RemoveEmptyDirectory(path);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    return real_.Rename(from, to);
  }
  bool SameEntry(const std::string& a, const std::string& b) override {
    return real_.SameEntry(a, b);
  }

 private:
  class Input;
  class Output;
  FileSystem& real_;
};

class FailingFileSystem::Input : public InputFile {
 public:
  Input(Faults& faults, std::unique_ptr<InputFile> real, std::string path)
      : faults_(faults), real_(std::move(real)), path_(std::move(path)) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
    faults_.BeforeRead(path_);
    return real_->Read(buffer, size);
  }
  void Seek(std::uint64_t offset) override { real_->Seek(offset); }
  std::uint64_t Size() override { return real_->Size(); }

 private:
  Faults& faults_;
  std::unique_ptr<InputFile> real_;
  std::string path_;
};

class FailingFileSystem::Output : public OutputFile {
 public:
  Output(Faults& faults, std::unique_ptr<OutputFile> real, std::string path)
      : faults_(faults), real_(std::move(real)), path_(std::move(path)) {}
  void Write(const std::uint8_t* data, std::size_t size) override {
    faults_.BeforeWrite(path_, size);
    real_->Write(data, size);
  }
  void Close() override {
    faults_.BeforeClose(path_);
    real_->Close();
  }

 private:
  Faults& faults_;
  std::unique_ptr<OutputFile> real_;
  std::string path_;
};

inline std::unique_ptr<InputFile> FailingFileSystem::OpenRead(const std::string& path) {
  return std::make_unique<Input>(*this, real_.OpenRead(path), path);
}

inline std::unique_ptr<OutputFile> FailingFileSystem::Create(const std::string& path) {
  return std::make_unique<Output>(*this, real_.Create(path), path);
}

}  // namespace vorda::testing
