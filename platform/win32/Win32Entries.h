// What stands at a path on Windows, opened, removed, renamed and held as itself, never
// through a link; shared by the file system and its target folder. Internal to the
// platform library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/win32/Win32OpenFiles.h"
#include "platform/win32/WindowsApi.h"

namespace vorda {

DWORD AttributesOf(const std::string& path);

[[noreturn]] void ThrowCannotOpen(const std::string& what, const std::string& path, DWORD error);

// Only files on a disk are read or written: a pipe or a device would block or is not ours.
void RequireDiskFile(HANDLE handle, const std::string& path, const std::string& what);

bool IsLink(DWORD attributes);

EntryKind KindOfAttributes(DWORD attributes);

// The path the system gives for what the handle has open, or empty where it cannot tell.
std::wstring FinalPath(HANDLE handle);

// Whether the handle has the entry at `path` open, and not what a link there leads to.
// Windows opens a link itself when asked to (FILE_FLAG_OPEN_REPARSE_POINT); a system that
// follows it all the same (Wine with a POSIX symbolic link) is caught here: the handle then
// names another entry than the folder's at that name.
bool HandleIsEntryAt(HANDLE handle, const std::wstring& path);

// The entry at the path opened as itself, never through a link, with `access`.
HANDLE OpenEntry(const std::wstring& path, DWORD access);

// What stands at the path, a link itself rather than what it leads to.
EntryKind KindAt(const std::wstring& path);

// The entry at the path, opened as itself with `access` and what it is; nothing when it
// cannot be opened or the handle would not be the entry itself.
struct OpenedEntry {
  std::unique_ptr<FileHandle> handle;
  DWORD attributes = 0;
};
std::optional<OpenedEntry> OpenChecked(const std::wstring& path, DWORD access);

// Marks the open entry to go when the handle closes. Where the system allows (Windows 10
// 1709 and later), its name goes at once even while another program (a virus scanner) has
// it open, so its folder can go right after; read-only files go alike. Elsewhere the
// classic way, which leaves the name until the last handle closes.
bool MarkForDeletion(HANDLE handle, bool evenReadOnly);

// Removes the plain file or the link (to a file or a folder) at the path, never a folder
// and never what a link leads to. A read-only file goes as well, as on POSIX, where the
// mode of a file does not guard its name.
bool RemoveFileOrLink(const std::wstring& path);

// The stamp of the plain file behind the handle: its volume, file number and size, and
// the change time, which moves with every write and cannot be set back by the user as the
// last-written time can.
std::optional<FileStamp> StampOfHandle(HANDLE handle, DWORD attributes);

// Removes the folder at the path only when it is empty and a real folder, not a link.
bool RemoveEmptyFolder(const std::wstring& path);

// The owner that files this process makes get: the owner in its token (on Windows the
// user, or the Administrators group for an elevated run). Empty where it cannot be read.
const std::vector<std::uint8_t>& OwnerOfNewFiles();

enum class Owner { Ours, Theirs, Unknown };

// Whose the open file is; the handle needs READ_CONTROL. Unknown where the file system keeps
// no owner (FAT, exFAT) or it cannot be read.
Owner OwnerOf(HANDLE handle);

// Whether writing into the open file changes nothing but this one name of ours: a second
// name may lead to it from outside the target, and a file another user made (planted
// where a program goes) would keep that user as its owner, who may change it after the
// installation. Where the file system keeps no owner, the link count alone decides: such
// a volume has no users to tell apart.
bool OnlyOursToWrite(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info);

// Access that makes a held folder's sharing count: a handle with attribute access alone
// denies nobody anything, one that may list the folder keeps others to its sharing.
inline constexpr DWORD HoldAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// Opens the real folder at the path to be held: shared for reading and writing but not for
// deleting, so that while the handle is open nobody can rename or remove the folder and
// put a junction or link in its place. `atName` is whether a link at the path itself is
// refused (a level below the target) rather than followed (the target, as the user set
// it up). Invalid, with the error set, when it cannot be held: ERROR_CANT_RESOLVE_FILENAME
// for a link, ERROR_DIRECTORY for anything else but a folder.
HANDLE HoldFolder(const std::wstring& path, bool atName);

// The kernel's name of a path: "\??\" before the full path, "\??\UNC\" for a share.
std::wstring NtPathOf(const std::wstring& path);

// Moves the plain file at `from` to `to` in one step, replacing a plain file or a link to a
// file there; a link to a folder there is removed first, as no rename can replace it. The
// rename goes through a handle on `from` itself, so no link put there is moved instead.
bool RenameOver(const std::wstring& from, const std::wstring& to);

}  // namespace vorda
