#include "platform/win32/Win32Entries.h"

#include <cwchar>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <utility>

#include "platform/win32/Win32OpenFiles.h"

// After windows.h.
#include <aclapi.h>

namespace vorda {

using win32::SystemErrorText;
using win32::ToWide;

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

}  // namespace vorda
