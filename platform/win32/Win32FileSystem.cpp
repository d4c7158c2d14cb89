#include "platform/win32/Win32FileSystem.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/BufferedFile.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowsApi.h"

// After windows.h.
#include <aclapi.h>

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

// The stamp of the plain file behind the handle: its volume, file number and size, and
// the change time, which moves with every write and cannot be set back by the user as the
// last-written time can.
std::optional<FileStamp> StampOfHandle(HANDLE handle, DWORD attributes) {
  if (IsLink(attributes) || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandle(handle, &info) ||
      !::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    return std::nullopt;
  }
  FileStamp stamp;
  stamp.volume = info.dwVolumeSerialNumber;
  stamp.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  stamp.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  stamp.changed = basic.ChangeTime.QuadPart;
  return stamp;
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

// The owner that files this process makes get: the owner in its token (on Windows the
// user, or the Administrators group for an elevated run). Empty where it cannot be read.
const std::vector<std::uint8_t>& OwnerOfNewFiles() {
  static const std::vector<std::uint8_t> owner = [] {
    std::vector<std::uint8_t> sid;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return sid;
    FileHandle owned(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenOwner, nullptr, 0, &size);
    if (size == 0) return sid;
    // TOKEN_OWNER points into its own buffer; the SID is copied out of it.
    std::vector<std::uint8_t> buffer(size);
    if (!::GetTokenInformation(token, TokenOwner, buffer.data(), size, &size)) return sid;
    PSID found = reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
    if (found == nullptr || !::IsValidSid(found)) return sid;
    sid.resize(::GetLengthSid(found));
    if (!::CopySid(static_cast<DWORD>(sid.size()), sid.data(), found)) sid.clear();
    return sid;
  }();
  return owner;
}

enum class Owner { Ours, Theirs, Unknown };

// Whose the open file is; the handle needs READ_CONTROL. Unknown where the file system keeps
// no owner (FAT, exFAT) or it cannot be read.
Owner OwnerOf(HANDLE handle) {
  const auto& ours = OwnerOfNewFiles();
  if (ours.empty()) return Owner::Unknown;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return Owner::Unknown;
  }
  Owner result = Owner::Unknown;
  if (owner != nullptr && ::IsValidSid(owner)) {
    auto* mine = const_cast<std::uint8_t*>(ours.data());
    result = ::EqualSid(owner, reinterpret_cast<PSID>(mine)) ? Owner::Ours : Owner::Theirs;
  }
  ::LocalFree(descriptor);
  return result;
}

// Whether writing into the open file changes nothing but this one name of ours: a second
// name may lead to it from outside the target, and a file another user made (planted
// where a program goes) would keep that user as its owner, who may change it after the
// installation. Where the file system keeps no owner, the link count alone decides: such
// a volume has no users to tell apart.
bool OnlyOursToWrite(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info) {
  return info.nNumberOfLinks == 1 && OwnerOf(handle) != Owner::Theirs;
}

// Access that makes a held folder's sharing count: a handle with attribute access alone
// denies nobody anything, one that may list the folder keeps others to its sharing.
constexpr DWORD HoldAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// Opens the real folder at the path to be held: shared for reading and writing but not for
// deleting, so that while the handle is open nobody can rename or remove the folder and
// put a junction or link in its place. `atName` is whether a link at the path itself is
// refused (a level below the target) rather than followed (the target, as the user set
// it up). Invalid, with the error set, when it cannot be held: ERROR_CANT_RESOLVE_FILENAME
// for a link, ERROR_DIRECTORY for anything else but a folder.
HANDLE HoldFolder(const std::wstring& path, bool atName) {
  HANDLE opened = ::CreateFileW(
      path.c_str(), HoldAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | (atName ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
  if (opened == INVALID_HANDLE_VALUE) return opened;
  FileHandle handle(opened);
  BY_HANDLE_FILE_INFORMATION info{};
  DWORD error = ERROR_SUCCESS;
  if (!::GetFileInformationByHandle(opened, &info)) {
    error = ::GetLastError();
  } else if (atName && (IsLink(info.dwFileAttributes) || !HandleIsEntryAt(opened, path))) {
    error = ERROR_CANT_RESOLVE_FILENAME;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    error = ERROR_DIRECTORY;
  }
  if (error == ERROR_SUCCESS) return handle.Release();
  handle.Close();
  ::SetLastError(error);
  return INVALID_HANDLE_VALUE;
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

// The target folder, held open for the run, and every folder level below it that is used:
// each level is opened as itself (a junction or link there is never passed through), seen
// through its handle to be a real folder, and then held open without delete sharing until
// the next operation needs other levels, and while a file below it is written. What was
// checked therefore stays what the paths lead through: nobody can rename or remove a held
// folder and put a junction in its place between the check and the use. Files are opened
// with FILE_FLAG_OPEN_REPARSE_POINT, so a link put at a file's name is opened as itself.
// The lock is a named mutex named after the folder's identity, so every run into it meets
// the same, however it spells the folder.
class Win32TargetFolder : public TargetFolder {
 public:
  Win32TargetFolder(std::string path, HANDLE root)
      : path_(std::move(path)), root_(std::make_shared<FileHandle>(root)) {}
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
    if (IsLink(::GetFileAttributesW(wide.c_str()))) RemoveFileOrLink(wide);
    // Opened without emptying it: what stands at the name is looked at before anything of
    // it changes, and emptied only when it is ours and has this one name.
    HANDLE handle =
        ::CreateFileW(wide.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES | READ_CONTROL, 0, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) ThrowCannotOpen("cannot create", path, ::GetLastError());
    const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
    RequireDiskFile(handle, path, "cannot create");
    auto file = std::make_unique<FileHandle>(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) {
      ThrowCannotOpen("cannot create", path, ::GetLastError());
    }
    if (existed) {
      // A link put at the name since is opened as itself (or, by Wine, followed): not
      // ours to write either.
      const bool writable = !IsLink(info.dwFileAttributes) && HandleIsEntryAt(handle, wide) &&
                            OnlyOursToWrite(handle, info);
      if (!writable) {
        // Another name of the file (a hard link, maybe to a file outside the target) or
        // another user's file: the name is removed, never the file behind it written,
        // and a new file made.
        file.reset();
        RemoveFileOrLink(wide);
        return OpenForWriting(wide, path, CREATE_NEW, HeldFor(relative));
      }
      if (!::SetEndOfFile(handle)) ThrowCannotOpen("cannot create", path, ::GetLastError());
    }
    if (auto identity = IdentityOf(handle)) created_.insert(*identity);
    return std::make_unique<BufferedOutputFile>(
        std::make_unique<Win32OutputFile>(file->Release(), path, HeldFor(relative)));
  }

  std::unique_ptr<OutputFile> CreateNew(const std::string& relative) override {
    std::string path = JoinPath(path_, relative);
    std::wstring wide = CheckedPath(relative, path, "cannot create");
    DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (IsLink(attributes) || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)) {
      RemoveFileOrLink(wide);
    }
    return OpenForWriting(wide, path, CREATE_NEW, HeldFor(relative));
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
    switch (HoldLevels({&relative})) {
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
    if (HoldLevels({&relative}) != Levels::Folders) return false;
    return RemoveFileOrLink(ToWide(JoinPath(path_, relative)));
  }

  std::optional<FileStamp> StampOf(const std::string& relative) override {
    if (HoldLevels({&relative}) != Levels::Folders) return std::nullopt;
    auto entry = OpenChecked(ToWide(JoinPath(path_, relative)), FILE_READ_ATTRIBUTES);
    if (!entry) return std::nullopt;
    return StampOfHandle(entry->handle->Get(), entry->attributes);
  }

  // Compared and removed through one handle, so the file compared is the file removed.
  bool RemoveFileStamped(const std::string& relative, const FileStamp& stamp) override {
    if (HoldLevels({&relative}) != Levels::Folders) return false;
    const std::wstring path = ToWide(JoinPath(path_, relative));
    auto entry = OpenChecked(path, DELETE | FILE_READ_ATTRIBUTES);
    if (!entry || StampOfHandle(entry->handle->Get(), entry->attributes) != stamp ||
        !MarkForDeletion(entry->handle->Get(), false)) {
      return false;
    }
    entry->handle->Close();
    return ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
  }

  bool RemoveEmptyDirectory(const std::string& relative) override {
    // A held folder cannot go: only the levels above it stay held, so this run's holds on
    // it and below it are let go here.
    if (HoldLevels({&relative}) != Levels::Folders) return false;
    return RemoveEmptyFolder(ToWide(JoinPath(path_, relative)));
  }

  bool Rename(const std::string& from, const std::string& to) override {
    // Both paths' levels held at once, so neither can change during the rename.
    if (HoldLevels({&from, &to}) != Levels::Folders) return false;
    return RenameOver(ToWide(JoinPath(path_, from)), ToWide(JoinPath(path_, to)));
  }

 private:
  enum class Levels {
    Folders,     // every level above the name is a real folder, and held
    Missing,     // a level is not there
    NotFolders,  // a level is a link, a file or cannot be opened
  };

  // The folder levels of `relative` above its last component, outermost first: "a",
  // "a\b" for "a\b\c".
  static std::vector<std::string> LevelsOf(const std::string& relative) {
    std::vector<std::string> levels;
    for (std::size_t slash = relative.find('\\'); slash != std::string::npos;
         slash = relative.find('\\', slash + 1)) {
      levels.push_back(relative.substr(0, slash));
    }
    return levels;
  }

  // Holds every level of the given paths, outermost first, and lets go of every other
  // level held (a folder is held only while it is used); the error of a level that cannot be held
  // is left in GetLastError.
  Levels HoldLevels(std::initializer_list<const std::string*> paths) {
    std::vector<std::string> needed;
    for (const std::string* relative : paths) {
      for (auto& level : LevelsOf(*relative)) needed.push_back(std::move(level));
    }
    std::erase_if(held_, [&](const HeldLevel& level) {
      return std::find(needed.begin(), needed.end(), level.path) == needed.end();
    });
    // `needed` is outermost first for each path.
    for (const std::string& level : needed) {
      if (Held(level)) continue;
      HANDLE handle = HoldFolder(ToWide(JoinPath(path_, level)), true);
      if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = ::GetLastError();
        Levels result = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                            ? Levels::Missing
                            : Levels::NotFolders;
        ::SetLastError(error);
        return result;
      }
      held_.push_back({level, std::make_shared<FileHandle>(handle)});
    }
    return Levels::Folders;
  }

  std::shared_ptr<FileHandle> Held(const std::string& level) const {
    for (const HeldLevel& held : held_) {
      if (held.path == level) return held.handle;
    }
    return nullptr;
  }

  // The handles on the levels of `relative`, which a file written there keeps open.
  HeldFolders HeldFor(const std::string& relative) const {
    HeldFolders folders{root_};
    for (const std::string& level : LevelsOf(relative)) {
      if (auto handle = Held(level)) folders.push_back(std::move(handle));
    }
    return folders;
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

  // The wide path of `relative` once every folder level below the target is held and
  // seen to be a real folder, not a link.
  std::wstring CheckedPath(const std::string& relative, const std::string& path,
                           const std::string& what) {
    if (HoldLevels({&relative}) == Levels::Folders) return ToWide(path);
    ThrowCannotOpen(what, path, ::GetLastError());
  }

  std::unique_ptr<OutputFile> OpenForWriting(const std::wstring& wide, const std::string& path,
                                             DWORD disposition, HeldFolders held) {
    // No sharing while we write, as Create does; the reparse flag opens a link planted
    // since as itself, so nothing is written through it.
    HANDLE handle =
        ::CreateFileW(wide.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, nullptr, disposition,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) ThrowCannotOpen("cannot create", path, ::GetLastError());
    RequireDiskFile(handle, path, "cannot create");
    if (auto identity = IdentityOf(handle)) created_.insert(*identity);
    return std::make_unique<BufferedOutputFile>(
        std::make_unique<Win32OutputFile>(handle, path, std::move(held)));
  }

  // The folder's identity, volume serial number and file index, as one name for every
  // spelling of it (an 8.3 name, a subst drive, a junction or link to it); a folder whose
  // attributes cannot be read goes by its full path.
  std::wstring LockKey() const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(root_->Get(), &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      // "folder %08lx-%08lx%08lx", spelled out: the wide printf would be the one user of
      // its formatter in the program.
      std::wstring text = L"folder ";
      auto hex = [&text](DWORD value) {
        for (int shift = 28; shift >= 0; shift -= 4)
          text += L"0123456789abcdef"[(value >> shift) & 15];
      };
      hex(info.dwVolumeSerialNumber);
      text += L'-';
      hex(info.nFileIndexHigh);
      hex(info.nFileIndexLow);
      return text;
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
  std::shared_ptr<FileHandle> root_;  // the target, held for the run
  // The levels below the target held now, by relative path; as many as two paths have.
  struct HeldLevel {
    std::string path;
    std::shared_ptr<FileHandle> handle;
  };
  std::vector<HeldLevel> held_;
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

std::unique_ptr<OutputFile> Win32FileSystem::CreateLog(const std::string& path) {
  auto refuse = [&](const char* why) -> std::unique_ptr<OutputFile> {
    throw IoError(IoErrorKind::CannotOpen, path, "cannot create the log " + path + ": " + why);
  };
  const std::wstring wide = ToWide(path);
  if (IsLink(::GetFileAttributesW(wide.c_str()))) refuse("it is a symbolic link");
  // Not emptied on opening: the file is looked at first. A link put at the name since is
  // opened as itself. Others may read the log while the run writes it.
  HANDLE opened = ::CreateFileW(wide.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES | READ_CONTROL,
                                FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    ThrowCannotOpen("cannot create the log", path, ::GetLastError());
  }
  const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
  FileHandle handle(opened);
  if (::GetFileType(opened) != FILE_TYPE_DISK) refuse("not a regular file");
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(opened, &info)) {
    ThrowCannotOpen("cannot create the log", path, ::GetLastError());
  }
  // Wine opens a POSIX symbolic link's target even so: the handle then is not the entry.
  if (IsLink(info.dwFileAttributes) || (existed && !HandleIsEntryAt(opened, wide))) {
    refuse("it is a symbolic link");
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) refuse("not a regular file");
  if (existed) {
    // Where the file system keeps no owner, the link count alone decides.
    if (OwnerOf(opened) == Owner::Theirs) refuse("the file belongs to another user");
    if (info.nNumberOfLinks != 1) refuse("the file has more than one name (a hard link)");
  }
  if (!::SetEndOfFile(opened)) ThrowCannotOpen("cannot create the log", path, ::GetLastError());
  // Unbuffered: each line is one write of its own, in the file at once.
  return std::make_unique<Win32OutputFile>(handle.Release(), path);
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

std::string Win32FileSystem::ResolvedPath(const std::string& path) {
  if (path.empty()) return path;
  HANDLE opened = ::CreateFileW(ToWide(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return path;
  FileHandle handle(opened);
  const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  DWORD length = ::GetFinalPathNameByHandleW(handle.Get(), nullptr, 0, flags);
  if (length == 0) return path;
  std::wstring resolved(length, L'\0');
  DWORD got = ::GetFinalPathNameByHandleW(handle.Get(), resolved.data(), length, flags);
  if (got == 0 || got >= length) return path;
  resolved.resize(got);
  // The system names it in the long form; the rest of the program speaks the usual one.
  constexpr std::wstring_view unc = L"\\\\?\\UNC\\";
  constexpr std::wstring_view local = L"\\\\?\\";
  if (resolved.starts_with(unc)) {
    resolved = L"\\\\" + resolved.substr(unc.size());
  } else if (resolved.starts_with(local)) {
    resolved.erase(0, local.size());
  }
  return win32::ToUtf8(resolved);
}

// Finds none. Windows grants rights through access control lists, not an owner and mode
// bits, and the folders above the usual targets (the program-files folder, a profile)
// only their owners and administrators may change. The target folder and every level a
// run works in below it are held open without delete sharing from the moment they are
// checked until the run is done with them (see Win32TargetFolder), so none of them can be
// swapped for a junction or link while the run uses it.
std::optional<ForeignPathPart> Win32FileSystem::ForeignPartOf(const std::string& path) {
  (void)path;
  return std::nullopt;
}

std::unique_ptr<TargetFolder> Win32FileSystem::OpenTargetFolder(const std::string& path) {
  // A link given as the folder is followed, as the user set it up; the folder it leads to
  // is held for the run.
  HANDLE root = path.empty() ? INVALID_HANDLE_VALUE : HoldFolder(ToWide(path), false);
  if (root == INVALID_HANDLE_VALUE) {
    ThrowCannotOpen("cannot open the folder", path,
                    path.empty() ? ERROR_PATH_NOT_FOUND : ::GetLastError());
  }
  return std::make_unique<Win32TargetFolder>(path, root);
}

}  // namespace vorda
