#include "platform/win32/Win32FileSystem.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <utility>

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

[[noreturn]] void ThrowCannotOpen(const std::string& what, const std::string& path, DWORD error) {
  throw IoError(IoErrorKind::CannotOpen, path, Describe(what, path, error));
}

// Only files on a disk are read or written: a pipe or a device would block or is not ours.
void RequireDiskFile(HANDLE handle, const std::string& path, const std::string& what) {
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    throw IoError(IoErrorKind::CannotOpen, path, what + " " + path + ": not a regular file");
  }
}

bool IsLink(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Removes a symbolic link or junction itself, never what it leads to.
void RemoveLink(const std::wstring& path, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ::RemoveDirectoryW(path.c_str());
  } else {
    ::DeleteFileW(path.c_str());
  }
}

// The target folder: every level below it is looked at before it is used, and a
// symbolic link or junction there is never passed through; files are opened with
// FILE_FLAG_OPEN_REPARSE_POINT, so a link put there since is opened as itself. The lock is
// a named mutex: the name is the folder's full path, so every run into it meets the same.
class Win32TargetFolder : public TargetFolder {
 public:
  explicit Win32TargetFolder(std::string path) : path_(std::move(path)) {}
  ~Win32TargetFolder() override {
    if (lock_ != nullptr) ::CloseHandle(lock_);
  }

  bool Lock() override {
    if (lock_ != nullptr) return true;
    // Global, so that runs in two users' sessions meet; Local where that is not allowed.
    HANDLE mutex = nullptr;
    for (const wchar_t* scope : {L"Global\\", L"Local\\"}) {
      std::wstring name = scope + (L"vorda-install " + LockKey());
      mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
      if (mutex != nullptr) break;
    }
    if (mutex == nullptr) return true;  // no lock to be had here; the run goes on
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
      ::CloseHandle(mutex);
      return false;
    }
    lock_ = mutex;
    return true;
  }

  std::unique_ptr<InputFile> OpenRead(const std::string& relative) override {
    std::string path = JoinPath(path_, relative);
    std::wstring wide = CheckedPath(relative, path, "cannot open");
    HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) ThrowCannotOpen("cannot open", path, ::GetLastError());
    RequireDiskFile(handle, path, "cannot open");
    return std::make_unique<BufferedInputFile>(std::make_unique<Win32InputFile>(handle, path));
  }

  std::unique_ptr<OutputFile> Create(const std::string& relative) override {
    std::string path = JoinPath(path_, relative);
    std::wstring wide = CheckedPath(relative, path, "cannot create");
    DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (IsLink(attributes)) RemoveLink(wide, attributes);
    return OpenForWriting(wide, path, CREATE_ALWAYS);
  }

  std::unique_ptr<OutputFile> CreateNew(const std::string& relative) override {
    std::string path = JoinPath(path_, relative);
    std::wstring wide = CheckedPath(relative, path, "cannot create");
    DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (IsLink(attributes)) {
      RemoveLink(wide, attributes);
    } else if (attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      ::DeleteFileW(wide.c_str());
    }
    return OpenForWriting(wide, path, CREATE_NEW);
  }

  bool CreateDirectory(const std::string& relative) override {
    std::string path = JoinPath(path_, relative);
    std::wstring wide;
    try {
      wide = CheckedPath(relative, path, "cannot create");
    } catch (const IoError&) {
      return false;
    }
    // Anything but a real folder at the name stops: a link or a file; a folder made
    // "through" a link would stand elsewhere.
    auto notAFolder = [](DWORD attributes) {
      return attributes == INVALID_FILE_ATTRIBUTES || IsLink(attributes) ||
             (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    };
    const DWORD before = ::GetFileAttributesW(wide.c_str());
    if (before != INVALID_FILE_ATTRIBUTES && notAFolder(before)) {
      ThrowCannotOpen("cannot create the folder", path, ERROR_CANT_ACCESS_FILE);
    }
    if (::CreateDirectoryW(wide.c_str(), nullptr) != 0) return true;
    if (::GetLastError() == ERROR_ALREADY_EXISTS &&
        notAFolder(::GetFileAttributesW(wide.c_str()))) {
      ThrowCannotOpen("cannot create the folder", path, ERROR_CANT_ACCESS_FILE);
    }
    return false;
  }

  bool RemoveFile(const std::string& relative) override {
    try {
      std::wstring wide = CheckedPath(relative, JoinPath(path_, relative), "cannot remove");
      auto identity = IdentityOf(wide);
      if (!identity || !created_.contains(*identity)) return false;
      return ::DeleteFileW(wide.c_str()) != 0;
    } catch (const IoError&) {
      return false;
    }
  }

 private:
  using Identity = std::pair<DWORD, std::uint64_t>;  // volume serial number, file index

  static std::optional<Identity> IdentityOf(const std::wstring& path) {
    HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    FileHandle owned(handle);
    return IdentityOf(handle);
  }

  static std::optional<Identity> IdentityOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      return std::nullopt;
    }
    return Identity{info.dwVolumeSerialNumber,
                    (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  }

  // The wide path of `relative` after every folder level below the target has been seen
  // to be a real folder, not a link.
  std::wstring CheckedPath(const std::string& relative, const std::string& path,
                           const std::string& what) const {
    for (std::size_t slash = relative.find('\\'); slash != std::string::npos;
         slash = relative.find('\\', slash + 1)) {
      std::string level = JoinPath(path_, relative.substr(0, slash));
      DWORD attributes = ::GetFileAttributesW(ToWide(level).c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) ThrowCannotOpen(what, path, ::GetLastError());
      if (IsLink(attributes) || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        ThrowCannotOpen(what, path, ERROR_CANT_RESOLVE_FILENAME);
      }
    }
    return ToWide(path);
  }

  std::unique_ptr<OutputFile> OpenForWriting(const std::wstring& wide, const std::string& path,
                                             DWORD disposition) {
    // No sharing while we write, as Create does; the reparse flag opens a link planted
    // since as itself, so nothing is written through it.
    HANDLE handle =
        ::CreateFileW(wide.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, nullptr, disposition,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) ThrowCannotOpen("cannot create", path, ::GetLastError());
    RequireDiskFile(handle, path, "cannot create");
    if (auto identity = IdentityOf(handle)) created_.insert(*identity);
    return std::make_unique<BufferedOutputFile>(std::make_unique<Win32OutputFile>(handle, path));
  }

  // The folder's full path in one case, "/" for "\", as one name for every run.
  std::wstring LockKey() const {
    std::wstring wide = ToWide(path_);
    DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size > 0) {
      std::wstring full(size, L'\0');
      DWORD got = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
      if (got > 0 && got < size) wide = full.substr(0, got);
    }
    while (wide.size() > 3 && (wide.back() == L'\\' || wide.back() == L'/')) wide.pop_back();
    ::CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    std::replace(wide.begin(), wide.end(), L'\\', L'/');
    if (wide.size() > 200) {
      // Object names are limited: a long path goes by its hash.
      std::uint64_t hash = 14695981039346656037ull;
      for (wchar_t c : wide) hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
      wchar_t text[17];
      for (int i = 15; i >= 0; --i, hash >>= 4) text[i] = L"0123456789abcdef"[hash & 15];
      text[16] = L'\0';
      wide = wide.substr(0, 150) + L"..." + text;
    }
    return wide;
  }

  std::string path_;
  HANDLE lock_ = nullptr;
  std::set<Identity> created_;
};

}  // namespace

std::string AbsolutePath(const std::string& path) {
  std::wstring wide = ToWide(path);
  DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  DWORD got = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (got == 0 || got >= size) return path;
  full.resize(got);
  std::string result = win32::ToUtf8(full);
  if (result.size() > 1) RemoveTrailingSeparator(result);
  return result;
}

std::unique_ptr<InputFile> Win32FileSystem::OpenRead(const std::string& path) {
  HANDLE handle = ::CreateFileW(ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throw IoError(IoErrorKind::CannotOpen, path, Describe("cannot open", path, ::GetLastError()));
  }
  RequireDiskFile(handle, path, "cannot open");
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

std::unique_ptr<TargetFolder> Win32FileSystem::OpenTargetFolder(const std::string& path) {
  DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    ThrowCannotOpen("cannot open the folder", path, ::GetLastError());
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    ThrowCannotOpen("cannot open the folder", path, ERROR_DIRECTORY);
  }
  return std::make_unique<Win32TargetFolder>(path);
}

}  // namespace vorda
