#include "platform/win32/Win32FileSystem.h"

#include <algorithm>
#include <limits>

#include "platform/BufferedFile.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowsApi.h"

namespace vorda {
namespace {

using win32::SystemErrorText;
using win32::ToWide;

std::string Describe(const std::string& what, const std::string& path, DWORD error) {
  return what + " " + path + ": " + SystemErrorText(error);
}

// Closes the handle when it goes; Release hands the close over to the caller.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Close(); }
  HANDLE Get() const { return handle_; }
  bool Close() {
    bool ok = true;
    if (handle_ != INVALID_HANDLE_VALUE) ok = ::CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE handle_;
};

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
  Win32OutputFile(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}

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
    if (!handle_.Close()) Fail("cannot close");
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
};

DWORD AttributesOf(const std::string& path) {
  if (path.empty()) return INVALID_FILE_ATTRIBUTES;
  return ::GetFileAttributesW(ToWide(path).c_str());
}

}  // namespace

std::unique_ptr<InputFile> Win32FileSystem::OpenRead(const std::string& path) {
  HANDLE handle = ::CreateFileW(ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throw IoError(IoErrorKind::CannotOpen, path, Describe("cannot open", path, ::GetLastError()));
  }
  return std::make_unique<BufferedInputFile>(std::make_unique<Win32InputFile>(handle, path));
}

std::unique_ptr<OutputFile> Win32FileSystem::Create(const std::string& path) {
  // No sharing while we write: a program that holds the file open makes this fail with a
  // sharing violation, reported as CannotOpen like a file we may not write.
  HANDLE handle = ::CreateFileW(ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throw IoError(IoErrorKind::CannotOpen, path, Describe("cannot create", path, ::GetLastError()));
  }
  return std::make_unique<BufferedOutputFile>(std::make_unique<Win32OutputFile>(handle, path));
}

bool Win32FileSystem::FileExists(const std::string& path) {
  DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool Win32FileSystem::DirectoryExists(const std::string& path) {
  DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Win32FileSystem::CreateDirectory(const std::string& path) {
  return !path.empty() && ::CreateDirectoryW(ToWide(path).c_str(), nullptr) != 0;
}

bool Win32FileSystem::RemoveFile(const std::string& path) {
  return !path.empty() && ::DeleteFileW(ToWide(path).c_str()) != 0;
}

}  // namespace vorda
