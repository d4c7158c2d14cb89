// The open files of the Windows file system, shared by it and its target folder: a handle
// that closes itself, and the input and output files over one. Internal to the platform
// library.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowsApi.h"

namespace vorda {

inline std::string Describe(const std::string& what, const std::string& path, DWORD error) {
  return what + " " + path + ": " + win32::SystemErrorText(error);
}

// Closes the handle when it goes; Release hands the close over to the caller.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Close(); }
  HANDLE Get() const { return handle_; }
  HANDLE Release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  bool Close() {
    bool ok = true;
    if (handle_ != INVALID_HANDLE_VALUE) ok = ::CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE handle_;
};

// The folders a file was reached through, held open while it is written (see
// Win32TargetFolder).
using HeldFolders = std::vector<std::shared_ptr<FileHandle>>;

// ReadFile and WriteFile take a DWORD count; larger requests go in pieces.
constexpr std::size_t MaxTransfer = std::numeric_limits<DWORD>::max() / 2;

class Win32InputFile : public InputFile {
 public:
  Win32InputFile(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}

  std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
    DWORD got = 0;
    auto request = static_cast<DWORD>(std::min(size, MaxTransfer));
    if (!::ReadFile(handle_.Get(), buffer, request, &got, nullptr)) {
      DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) return 0;
      throw IoError(IoErrorKind::Read, path_, Describe("cannot read", path_, error));
    }
    return got;
  }

  void Seek(std::uint64_t offset) override {
    LARGE_INTEGER distance{};
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) {
      throw IoError(IoErrorKind::Read, path_,
                    Describe("cannot position in", path_, ERROR_NEGATIVE_SEEK));
    }
    distance.QuadPart = static_cast<LONGLONG>(offset);
    if (!::SetFilePointerEx(handle_.Get(), distance, nullptr, FILE_BEGIN)) {
      throw IoError(IoErrorKind::Read, path_,
                    Describe("cannot position in", path_, ::GetLastError()));
    }
  }

  std::uint64_t Size() override {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle_.Get(), &size)) {
      throw IoError(IoErrorKind::Read, path_, Describe("cannot query", path_, ::GetLastError()));
    }
    return static_cast<std::uint64_t>(size.QuadPart);
  }

 private:
  FileHandle handle_;
  std::string path_;
};

class Win32OutputFile : public OutputFile {
 public:
  // `held`: the folders above the file, kept from being renamed or removed until it is
  // closed.
  Win32OutputFile(HANDLE handle, std::string path, HeldFolders held = {})
      : handle_(handle), path_(std::move(path)), held_(std::move(held)) {}

  void Write(const std::uint8_t* data, std::size_t size) override {
    while (size > 0) {
      DWORD put = 0;
      auto request = static_cast<DWORD>(std::min(size, MaxTransfer));
      if (!::WriteFile(handle_.Get(), data, request, &put, nullptr)) Fail("cannot write");
      if (put == 0) Fail("cannot write");
      data += put;
      size -= put;
    }
  }

  void Close() override {
    if (handle_.Get() == INVALID_HANDLE_VALUE) return;
    const bool closed = handle_.Close();
    held_.clear();
    if (!closed) Fail("cannot close");
  }

 private:
  [[noreturn]] void Fail(const char* what) {
    DWORD error = ::GetLastError();
    IoErrorKind kind = (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
                           ? IoErrorKind::DiskFull
                           : IoErrorKind::Write;
    throw IoError(kind, path_, Describe(what, path_, error));
  }

  FileHandle handle_;
  std::string path_;
  HeldFolders held_;
};

}  // namespace vorda
