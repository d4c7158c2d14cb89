// A file system for fault tests on the real disk: the real one, with the faults of Faults on
// the files it opens and creates (a full disk on the Nth write to one file, say). Every
// method not named here is the real one's.
#pragma once

#include <memory>
#include <string>

#include "platform/FileSystem.h"
#include "tests/support/Faults.h"
#include "tests/support/NativeFileSystem.h"

namespace vorda::testing {

class FailingFileSystem : public NativeFileSystem, public Faults {
 public:
  std::unique_ptr<InputFile> OpenRead(const std::string& path) override;
  std::unique_ptr<OutputFile> Create(const std::string& path) override;
  // Every file made goes through Create, and the target folder is reached by path through
  // this file system, so that the faults reach every file an installation makes.
  std::unique_ptr<OutputFile> CreateNew(const std::string& path) override {
    return FileSystem::CreateNew(path);
  }
  std::unique_ptr<OutputFile> CreateNewReusing(const std::string& spare,
                                               const std::string& path) override {
    return FileSystem::CreateNewReusing(spare, path);
  }
  std::unique_ptr<OutputFile> CreateLog(const std::string& path) override {
    return FileSystem::CreateLog(path);
  }
  std::unique_ptr<TargetFolder> OpenTargetFolder(const std::string& path) override {
    return FileSystem::OpenTargetFolder(path);
  }

 private:
  class Input;
  class Output;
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
  return std::make_unique<Input>(*this, NativeFileSystem::OpenRead(path), path);
}

inline std::unique_ptr<OutputFile> FailingFileSystem::Create(const std::string& path) {
  return std::make_unique<Output>(*this, NativeFileSystem::Create(path), path);
}

}  // namespace vorda::testing
