#include "platform/win32/Win32TargetFolder.h"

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
#include "platform/win32/Win32Entries.h"
#include "platform/win32/Win32OpenFiles.h"

namespace vorda {
namespace {

using win32::SystemErrorText;
using win32::ToWide;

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
                            ::vorda::OnlyOursToWrite(handle, info);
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

  bool OnlyOursToWrite(const std::string& relative) override {
    if (HoldLevels({&relative}) != Levels::Folders) return false;
    auto entry =
        OpenChecked(ToWide(JoinPath(path_, relative)), FILE_READ_ATTRIBUTES | READ_CONTROL);
    BY_HANDLE_FILE_INFORMATION info{};
    return entry && !IsLink(entry->attributes) &&
           (entry->attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           ::GetFileInformationByHandle(entry->handle->Get(), &info) &&
           ::vorda::OnlyOursToWrite(entry->handle->Get(), info);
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

std::unique_ptr<TargetFolder> OpenWin32TargetFolder(const std::string& path) {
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
