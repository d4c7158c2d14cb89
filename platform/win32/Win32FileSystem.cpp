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
#include "platform/win32/Win32Entries.h"
#include "platform/win32/Win32OpenFiles.h"
#include "platform/win32/Win32TargetFolder.h"
#include "platform/win32/WindowsApi.h"

// After windows.h.
#include <aclapi.h>

namespace vorda {

using win32::SystemErrorText;
using win32::ToWide;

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
  return OpenWin32TargetFolder(path);
}

}  // namespace vorda
