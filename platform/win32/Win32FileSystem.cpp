#include "platform/win32/Win32FileSystem.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <utility>
#include <vector>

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

EntryKind KindOfAttributes(DWORD attributes) {
  if (IsLink(attributes)) return EntryKind::Link;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::Folder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::Other;
  return EntryKind::File;
}

// The path the system gives for what the handle has open, or empty where it cannot tell.
std::wstring FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD got = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (got == 0) return {};
    if (got < path.size()) return path.substr(0, got);
    path.assign(got, L'\0');
  }
  return {};
}

// Whether the handle has the entry at `path` open, and not what a link there leads to.
// Windows opens a link itself when asked to (FILE_FLAG_OPEN_REPARSE_POINT); a system that
// follows it all the same (Wine with a POSIX symbolic link) is caught here: the handle then
// names another entry than the folder's at that name.
bool HandleIsEntryAt(HANDLE handle, const std::wstring& path) {
  auto slash = path.find_last_of(L'\\');
  if (slash == std::wstring::npos) return true;
  std::wstring folder = path.substr(0, slash == 2 ? 3 : slash);
  HANDLE opened = ::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return true;
  FileHandle folderHandle(opened);
  std::wstring entry = FinalPath(handle);
  std::wstring expected = FinalPath(folderHandle.Get());
  // Where the system cannot name open files, the flag that opened the entry is relied on.
  if (entry.empty() || expected.empty()) return true;
  if (expected.back() != L'\\') expected += L'\\';
  expected += path.substr(slash + 1);
  if (entry.size() != expected.size() ||
      entry.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return false;
  }
  return ::CompareStringOrdinal(entry.c_str(), static_cast<int>(entry.size()), expected.c_str(),
                                static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
}

// The entry at the path opened as itself, never through a link, with `access`.
HANDLE OpenEntry(const std::wstring& path, DWORD access) {
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// What stands at the path, a link itself rather than what it leads to.
EntryKind KindAt(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? EntryKind::Missing
                                                                          : EntryKind::Other;
  }
  if (IsLink(attributes)) return EntryKind::Link;
  HANDLE opened = OpenEntry(path, FILE_READ_ATTRIBUTES);
  if (opened == INVALID_HANDLE_VALUE) return KindOfAttributes(attributes);
  FileHandle handle(opened);
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handle.Get(), &info) && IsLink(info.dwFileAttributes)) {
    return EntryKind::Link;
  }
  if (!HandleIsEntryAt(handle.Get(), path)) return EntryKind::Link;
  return KindOfAttributes(attributes);
}

// The entry at the path, opened as itself with `access` and what it is; nothing when it
// cannot be opened or the handle would not be the entry itself.
struct OpenedEntry {
  std::unique_ptr<FileHandle> handle;
  DWORD attributes = 0;
};
std::optional<OpenedEntry> OpenChecked(const std::wstring& path, DWORD access) {
  const DWORD byPath = ::GetFileAttributesW(path.c_str());
  if (byPath == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  HANDLE opened = OpenEntry(path, access);
  if (opened == INVALID_HANDLE_VALUE) return std::nullopt;
  OpenedEntry entry{std::make_unique<FileHandle>(opened), 0};
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(opened, &info) || !HandleIsEntryAt(opened, path)) {
    return std::nullopt;
  }
  // A link the path shows but the handle does not is one the system followed.
  if (IsLink(byPath) && !IsLink(info.dwFileAttributes)) return std::nullopt;
  entry.attributes = info.dwFileAttributes;
  return entry;
}

// Marks the open entry to go when the handle closes. Where the system allows (Windows 10
// 1709 and later), its name goes at once even while another program (a virus scanner) has
// it open, so its folder can go right after; read-only files go alike. Elsewhere the
// classic way, which leaves the name until the last handle closes.
bool MarkForDeletion(HANDLE handle, bool evenReadOnly) {
  struct DispositionEx {
    DWORD flags;
  };
  constexpr DWORD Delete = 0x1;
  constexpr DWORD PosixSemantics = 0x2;
  constexpr DWORD IgnoreReadOnly = 0x10;
  constexpr auto DispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
  DispositionEx now{Delete | PosixSemantics | (evenReadOnly ? IgnoreReadOnly : 0)};
  if (::SetFileInformationByHandle(handle, DispositionInfoEx, &now, sizeof now)) return true;
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// Removes the plain file or the link (to a file or a folder) at the path, never a folder
// and never what a link leads to. A read-only file goes as well, as on POSIX, where the
// mode of a file does not guard its name.
bool RemoveFileOrLink(const std::wstring& path) {
  auto entry = OpenChecked(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
  if (!entry) entry = OpenChecked(path, DELETE | FILE_READ_ATTRIBUTES);
  if (!entry) return false;
  const DWORD attributes = entry->attributes;
  HANDLE handle = entry->handle->Get();
  if (!IsLink(attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  if (!MarkForDeletion(handle, true)) {
    if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return false;
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) ||
        !MarkForDeletion(handle, false)) {
      return false;
    }
  }
  entry->handle->Close();
  return ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// Removes the folder at the path only when it is empty and a real folder, not a link.
bool RemoveEmptyFolder(const std::wstring& path) {
  auto entry = OpenChecked(path, DELETE | FILE_READ_ATTRIBUTES);
  if (!entry || (entry->attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || IsLink(entry->attributes)) {
    return false;
  }
  // Windows refuses to mark a folder that holds anything; the look afterwards also covers
  // a system that would only find that out when the handle closes.
  if (!MarkForDeletion(entry->handle->Get(), false)) return false;
  entry->handle->Close();
  return ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// The kernel's name of a path: "\??\" before the full path, "\??\UNC\" for a share.
std::wstring NtPathOf(const std::wstring& path) {
  std::wstring full = path;
  DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size > 0) {
    std::wstring buffer(size, L'\0');
    DWORD got = ::GetFullPathNameW(path.c_str(), size, buffer.data(), nullptr);
    if (got > 0 && got < size) full = buffer.substr(0, got);
  }
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) {
    return L"\\??\\" + full.substr(4);
  }
  if (full.starts_with(L"\\\\")) return L"\\??\\UNC\\" + full.substr(2);
  return L"\\??\\" + full;
}

// Moves the plain file at `from` to `to` in one step, replacing a plain file or a link to a
// file there; a link to a folder there is removed first, as no rename can replace it. The
// rename goes through a handle on `from` itself, so no link put there is moved instead.
bool RenameOver(const std::wstring& from, const std::wstring& to) {
  auto source = OpenChecked(from, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE);
  if (!source || (source->attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                        FILE_ATTRIBUTE_DEVICE)) != 0) {
    return false;
  }
  DWORD there = ::GetFileAttributesW(to.c_str());
  if (there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    if (!IsLink(there) || !RemoveFileOrLink(to)) return false;
  }
  // The name goes to the kernel as it is, so in its form: "\??\C:\...".
  std::wstring name = NtPathOf(to);
  // FILE_RENAME_INFO ends in the new name, whose room the structure holds only in part.
  std::size_t bytes = offsetof(FILE_RENAME_INFO, FileName) + (name.size() + 1) * sizeof(wchar_t);
  if (bytes > std::numeric_limits<DWORD>::max()) return false;
  std::vector<std::uint8_t> buffer(std::max(bytes, sizeof(FILE_RENAME_INFO)), 0);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), rename->FileName);
  return ::SetFileInformationByHandle(source->handle->Get(), FileRenameInfo, rename,
                                      static_cast<DWORD>(bytes)) != 0;
}

// The target folder: every level below it is looked at before it is used, and a
// symbolic link or junction there is never passed through; files are opened with
// FILE_FLAG_OPEN_REPARSE_POINT, so a link put there since is opened as itself. The lock is
// a named mutex named after the folder's identity, so every run into it meets the same,
// however it spells the folder.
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

  EntryKind KindOf(const std::string& relative) override {
    switch (CheckLevels(relative)) {
      case Levels::Missing:
        return EntryKind::Missing;
      case Levels::NotFolders:
        return EntryKind::Other;
      case Levels::Folders:
        break;
    }
    return KindAt(ToWide(JoinPath(path_, relative)));
  }

  bool RemoveEntry(const std::string& relative) override {
    if (CheckLevels(relative) != Levels::Folders) return false;
    return RemoveFileOrLink(ToWide(JoinPath(path_, relative)));
  }

  bool RemoveEmptyDirectory(const std::string& relative) override {
    if (CheckLevels(relative) != Levels::Folders) return false;
    return RemoveEmptyFolder(ToWide(JoinPath(path_, relative)));
  }

  bool Rename(const std::string& from, const std::string& to) override {
    if (CheckLevels(from) != Levels::Folders || CheckLevels(to) != Levels::Folders) return false;
    return RenameOver(ToWide(JoinPath(path_, from)), ToWide(JoinPath(path_, to)));
  }

 private:
  enum class Levels {
    Folders,     // every level above the name is a real folder
    Missing,     // a level is not there
    NotFolders,  // a level is a link, a file or cannot be looked at
  };

  // What the levels of `relative` above its last component are.
  Levels CheckLevels(const std::string& relative) const {
    for (std::size_t slash = relative.find('\\'); slash != std::string::npos;
         slash = relative.find('\\', slash + 1)) {
      DWORD attributes =
          ::GetFileAttributesW(ToWide(JoinPath(path_, relative.substr(0, slash))).c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Levels::Missing
                                                                              : Levels::NotFolders;
      }
      if (IsLink(attributes) || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return Levels::NotFolders;
      }
    }
    return Levels::Folders;
  }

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

  // The folder's identity, volume serial number and file index, as one name for every
  // spelling of it (an 8.3 name, a subst drive, a junction or link to it); a folder that
  // cannot be opened for its attributes goes by its full path.
  std::wstring LockKey() const {
    HANDLE handle = ::CreateFileW(ToWide(path_).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      FileHandle owned(handle);
      BY_HANDLE_FILE_INFORMATION info{};
      if (::GetFileInformationByHandle(handle, &info) &&
          (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        wchar_t text[40];
        std::swprintf(text, std::size(text), L"folder %08lx-%08lx%08lx",
                      static_cast<unsigned long>(info.dwVolumeSerialNumber),
                      static_cast<unsigned long>(info.nFileIndexHigh),
                      static_cast<unsigned long>(info.nFileIndexLow));
        return text;
      }
    }
    return PathKey();
  }

  // The folder's full path in one case, "/" for "\".
  std::wstring PathKey() const {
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

EntryKind Win32FileSystem::KindOf(const std::string& path) {
  if (path.empty()) return EntryKind::Missing;
  return KindAt(ToWide(path));
}

bool Win32FileSystem::RemoveEmptyDirectory(const std::string& path) {
  return !path.empty() && RemoveEmptyFolder(ToWide(path));
}

bool Win32FileSystem::Rename(const std::string& from, const std::string& to) {
  return !from.empty() && !to.empty() &&
         ::MoveFileExW(ToWide(from).c_str(), ToWide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

namespace {

// The volume and the file index of what the path names, links followed as opening does.
std::optional<std::pair<DWORD, std::uint64_t>> VolumeAndIndex(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // Backup semantics let a folder be opened; no access beyond its attributes is asked.
  HANDLE opened = ::CreateFileW(ToWide(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return std::nullopt;
  FileHandle handle(opened);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle.Get(), &info)) return std::nullopt;
  return std::pair{info.dwVolumeSerialNumber,
                   (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

}  // namespace

bool Win32FileSystem::SameEntry(const std::string& a, const std::string& b) {
  auto first = VolumeAndIndex(a);
  auto second = VolumeAndIndex(b);
  if (!first || !second) return FileSystem::SameEntry(a, b);
  return *first == *second;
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
