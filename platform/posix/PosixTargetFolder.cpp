#include "platform/posix/PosixTargetFolder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/BufferedFile.h"
#include "platform/posix/PosixOpenFiles.h"

namespace vorda {
namespace {

// The target folder through its descriptor: every level below it is opened with
// O_NOFOLLOW from the level above, so a link planted below the folder leads nowhere.
class PosixTargetFolder : public TargetFolder {
 public:
  PosixTargetFolder(int fd, std::string path) : root_(fd), path_(std::move(path)) {}
  ~PosixTargetFolder() override { Unlock(); }
  PosixTargetFolder(const PosixTargetFolder&) = delete;
  PosixTargetFolder& operator=(const PosixTargetFolder&) = delete;

  // The lock is a write lock (fcntl F_WRLCK, F_OFD_SETLK) on a file of its own in the folder, made
  // for the run (mode 0600) and removed again before the lock is let go. A write lock needs the
  // file open for writing, and only one who may write the folder can make the file, and only its
  // maker (or root) open it so: a user who may only read the folder can block no installation into
  // it, as one could with flock on the folder itself. Nothing stays behind after a run; a file left
  // by a run that was killed holds no lock, and is taken over and removed by the next run of its
  // owner or root. Another user's run, or that user's file left behind, cannot be told apart from
  // outside: the folder is busy then. A run that finds the name gone or replaced after locking (the
  // run before removed it in between) starts again, so two runs never hold two files of one name.
  bool Lock() override {
    for (int attempt = 0; attempt < 16; ++attempt) {
      int fd = ::openat(root_.Get(), LockFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) {
        const int error = errno;
        if (error == EINTR) continue;
        struct stat there {};
        const bool exists = ::fstatat(root_.Get(), LockFileName, &there, AT_SYMLINK_NOFOLLOW) == 0;
        if (exists && S_ISLNK(there.st_mode)) {
          // A link planted at the name leads nowhere: it goes, as a link where a file goes.
          ::unlinkat(root_.Get(), LockFileName, 0);
          continue;
        }
        // Someone else's lock file; else the folder cannot be written at all (no
        // permission, read-only), which the first write reports as such.
        return !exists;
      }
      FileDescriptor owned(fd);
      struct stat mine {};
      if (::fstat(fd, &mine) != 0 || !S_ISREG(mine.st_mode)) return false;
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      // An open file description's lock, not the process's: a second TargetFolder of this
      // process is kept out as well, and a forked child does not take it along by exec.
      if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        if (errno == EINTR) continue;
        if (errno == EACCES || errno == EAGAIN) return false;
        // A file system without locks (some network mounts) cannot tell; the run goes on.
      }
      struct stat named {};
      if (::fstatat(root_.Get(), LockFileName, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
          named.st_dev != mine.st_dev || named.st_ino != mine.st_ino) {
        continue;
      }
      lock_ = std::move(owned);
      lockFile_ = {mine.st_dev, mine.st_ino};
      return true;
    }
    return false;
  }

  std::unique_ptr<InputFile> OpenRead(const std::string& relative) override {
    std::string path = FullPath(relative);
    std::string name;
    int parent = OpenParent(relative, name, path, "cannot open");
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::openat(parent, name.c_str(), flags);
    if (fd < 0) ThrowCannotOpen("cannot open", path, errno);
    FileDescriptor owned(fd);
    RequireRegularFile(fd, path, "cannot open");
    return std::make_unique<BufferedInputFile>(
        std::make_unique<PosixInputFile>(owned.Release(), path));
  }

  std::unique_ptr<OutputFile> Create(const std::string& relative) override {
    std::string path = FullPath(relative);
    std::string name;
    int parent = OpenParent(relative, name, path, "cannot create");
    // O_NOFOLLOW refuses a link at the name; it is removed, and the file made in its place.
    // Opened without O_TRUNC: what stands at the name is looked at before anything of it
    // changes, and emptied only when it is this user's file and its only name.
    auto file = OpenForWriting(parent, name, path, O_CREAT,
                               [&](const struct stat& info) { return S_ISLNK(info.st_mode); });
    if (file) return file;
    // Another name of the file (a hard link, maybe outside the target) or another user's
    // file: the name is removed, never the file behind it written, and a new file made.
    ::unlinkat(parent, name.c_str(), 0);
    return OpenForWriting(parent, name, path, O_CREAT | O_EXCL,
                          [&](const struct stat& info) { return !S_ISDIR(info.st_mode); });
  }

  std::unique_ptr<OutputFile> CreateNew(const std::string& relative) override {
    std::string path = FullPath(relative);
    std::string name;
    int parent = OpenParent(relative, name, path, "cannot create");
    return OpenForWriting(parent, name, path, O_CREAT | O_EXCL,
                          [&](const struct stat& info) { return !S_ISDIR(info.st_mode); });
  }

  std::unique_ptr<OutputFile> CreateNewReusing(const std::string& spare,
                                               const std::string& relative) override {
    try {
      if (auto file = TakeOver(spare, relative)) return file;
    } catch (const IoError&) {
      // Made afresh below, which reports what stands in the way.
    }
    RemoveFile(spare);
    return CreateNew(relative);
  }

  bool CreateDirectory(const std::string& relative) override {
    std::string name;
    bool notAFolder = false;
    try {
      int parent = OpenParent(relative, name, FullPath(relative), "cannot create");
      if (::mkdirat(parent, name.c_str(), 0755) == 0) return true;
      struct stat info {};
      notAFolder = errno == EEXIST &&
                   ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                   !S_ISDIR(info.st_mode);
    } catch (const IoError&) {
      return false;
    }
    if (notAFolder) ThrowCannotOpen("cannot create the folder", FullPath(relative), ENOTDIR);
    return false;
  }

  bool RemoveFile(const std::string& relative) override {
    std::string name;
    try {
      int parent = OpenParent(relative, name, FullPath(relative), "cannot remove");
      struct stat info {};
      if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
      if (!S_ISREG(info.st_mode) || !created_.contains({info.st_dev, info.st_ino})) return false;
      return ::unlinkat(parent, name.c_str(), 0) == 0;
    } catch (const IoError&) {
      return false;
    }
  }

  EntryKind KindOf(const std::string& relative) override {
    std::string name;
    try {
      int parent = OpenParent(relative, name, FullPath(relative), "cannot open");
      struct stat info {};
      if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? EntryKind::Missing : EntryKind::Other;
      }
      return KindOfMode(info.st_mode);
    } catch (const IoError&) {
      // A level above that is missing leaves nothing at the name; a link or a file where
      // a level goes is something else than what was looked for.
      return EntryKindOfParentFailure(relative);
    }
  }

  bool RemoveEntry(const std::string& relative) override {
    std::string name;
    try {
      int parent = OpenParent(relative, name, FullPath(relative), "cannot remove");
      struct stat info {};
      if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
      if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) return false;
      return ::unlinkat(parent, name.c_str(), 0) == 0;
    } catch (const IoError&) {
      return false;
    }
  }

  std::optional<FileStamp> StampOf(const std::string& relative) override {
    std::string name;
    try {
      int parent = OpenParent(relative, name, FullPath(relative), "cannot open");
      return StampAt(parent, name);
    } catch (const IoError&) {
      return std::nullopt;
    }
  }

  bool OnlyOursToWrite(const std::string& relative) override {
    std::string name;
    try {
      int parent = OpenParent(relative, name, FullPath(relative), "cannot open");
      struct stat info {};
      return ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISREG(info.st_mode) && OnlyOursToWrite(info);
    } catch (const IoError&) {
      return false;
    }
  }

  bool RemoveFileStamped(const std::string& relative, const FileStamp& stamp) override {
    std::string name;
    try {
      int parent = OpenParent(relative, name, FullPath(relative), "cannot remove");
      return StampAt(parent, name) == stamp && ::unlinkat(parent, name.c_str(), 0) == 0;
    } catch (const IoError&) {
      return false;
    }
  }

  bool RemoveEmptyDirectory(const std::string& relative) override {
    std::string name;
    try {
      int parent = OpenParent(relative, name, FullPath(relative), "cannot remove");
      // The levels kept open would hold the folder; they are closed before it goes.
      FileDescriptor parentCopy(::fcntl(parent, F_DUPFD_CLOEXEC, 0));
      if (parentCopy.Get() < 0) return false;
      levels_.clear();
      struct stat info {};
      if (::fstatat(parentCopy.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISDIR(info.st_mode)) {
        return false;
      }
      // AT_REMOVEDIR never follows a link and fails on a folder that holds anything.
      return ::unlinkat(parentCopy.Get(), name.c_str(), AT_REMOVEDIR) == 0;
    } catch (const IoError&) {
      return false;
    }
  }

  bool Rename(const std::string& from, const std::string& to) override {
    std::string fromName;
    std::string toName;
    try {
      int fromParent = OpenParent(from, fromName, FullPath(from), "cannot rename");
      FileDescriptor fromCopy(::fcntl(fromParent, F_DUPFD_CLOEXEC, 0));
      if (fromCopy.Get() < 0) return false;
      int toParent = OpenParent(to, toName, FullPath(to), "cannot rename");
      struct stat source {};
      if (::fstatat(fromCopy.Get(), fromName.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISREG(source.st_mode)) {
        return false;
      }
      struct stat there {};
      if (::fstatat(toParent, toName.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
          !S_ISREG(there.st_mode) && !S_ISLNK(there.st_mode)) {
        return false;
      }
      // renameat replaces a link at the name with the file, never what the link points to.
      return ::renameat(fromCopy.Get(), fromName.c_str(), toParent, toName.c_str()) == 0;
    } catch (const IoError&) {
      return false;
    }
  }

 private:
  // A rewrite in place keeps the inode but moves the change time, which a user cannot set
  // back as they can the modification time.
  static std::optional<FileStamp> StampAt(int parent, const std::string& name) {
    struct stat info {};
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
      return std::nullopt;
    }
    FileStamp stamp;
    stamp.volume = static_cast<std::uint64_t>(info.st_dev);
    stamp.file = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.changed = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 +
                    static_cast<std::int64_t>(info.st_ctim.tv_nsec);
    return stamp;
  }

  static EntryKind KindOfMode(mode_t mode) {
    if (S_ISLNK(mode)) return EntryKind::Link;
    if (S_ISREG(mode)) return EntryKind::File;
    if (S_ISDIR(mode)) return EntryKind::Folder;
    return EntryKind::Other;
  }

  // What OpenParent met on its way to `relative`'s folder: missing when a level is not
  // there, something else when a level is a link or no folder.
  EntryKind EntryKindOfParentFailure(const std::string& relative) {
    levels_.clear();
    int from = root_.Get();
    FileDescriptor current(-1);
    std::size_t start = 0;
    for (;;) {
      std::size_t slash = relative.find('/', start);
      if (slash == std::string::npos) return EntryKind::Other;
      std::string component = relative.substr(start, slash - start);
      struct stat info {};
      if (::fstatat(from, component.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? EntryKind::Missing : EntryKind::Other;
      }
      if (!S_ISDIR(info.st_mode)) return EntryKind::Other;
      int fd = ::openat(from, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) return EntryKind::Other;
      current = FileDescriptor(fd);
      from = current.Get();
      start = slash + 1;
    }
  }

  std::string FullPath(const std::string& relative) const { return JoinPath(path_, relative); }

  // The folder that holds the last component of `relative`, reached one level at a time
  // without following a link; `name` gets that last component. The descriptor stays the
  // folder's until the next call: the levels of the last path are kept open, since a
  // payload's files come folder by folder and most paths share all their levels.
  int OpenParent(const std::string& relative, std::string& name, const std::string& path,
                 const std::string& what) {
    std::size_t level = 0;
    std::size_t start = 0;
    for (;;) {
      std::size_t slash = relative.find('/', start);
      if (slash == std::string::npos) break;
      std::string_view component(relative.data() + start, slash - start);
      if (level < levels_.size() && levels_[level].name != component) {
        levels_.erase(levels_.begin() + static_cast<std::ptrdiff_t>(level), levels_.end());
      }
      if (level == levels_.size()) {
        int from = level == 0 ? root_.Get() : levels_[level - 1].fd.Get();
        std::string component_name(component);
        int fd =
            ::openat(from, component_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) ThrowCannotOpen(what, path, errno);
        levels_.push_back({std::move(component_name), FileDescriptor(fd)});
      }
      ++level;
      start = slash + 1;
    }
    name = relative.substr(start);
    if (name.empty() || name == "." || name == "..") ThrowCannotOpen(what, path, EINVAL);
    return level == 0 ? root_.Get() : levels_[level - 1].fd.Get();
  }

  // Renames `spare`, a plain file this object made, to `relative` and opens it to be
  // overwritten, so that one inode serves file after file; null when that cannot be done
  // safely. Freeing an inode per file is dear: without a journal, ext4 passes over every
  // inode freed in the last half minute, one by one, each time it allocates the next.
  std::unique_ptr<OutputFile> TakeOver(const std::string& spare, const std::string& relative) {
    const std::string path = FullPath(relative);
    std::string spareName;
    int spareParent = OpenParent(spare, spareName, FullPath(spare), "cannot create");
    FileDescriptor spareParentCopy(-1);
    const bool sameFolder = FolderOf(spare) == FolderOf(relative);
    if (!sameFolder) {
      spareParentCopy = FileDescriptor(::fcntl(spareParent, F_DUPFD_CLOEXEC, 0));
      if (spareParentCopy.Get() < 0) return nullptr;
      spareParent = spareParentCopy.Get();
    }
    std::string name;
    int parent = OpenParent(relative, name, path, "cannot create");
    struct stat before {};
    if (::fstatat(spareParent, spareName.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(before.st_mode) || !created_.contains({before.st_dev, before.st_ino})) {
      return nullptr;
    }
    if (!sameFolder || spareName != name) {
      auto rename = [&] {
        return ::renameat2(spareParent, spareName.c_str(), parent, name.c_str(),
                           RENAME_NOREPLACE) == 0;
      };
      if (!rename()) {
        // As CreateNew: whatever file or link stands at the name goes first.
        struct stat there {};
        if (errno != EEXIST || ::fstatat(parent, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
            S_ISDIR(there.st_mode) || ::unlinkat(parent, name.c_str(), 0) != 0 || !rename()) {
          return nullptr;
        }
      }
    }
    // Whatever was renamed, only the same inode is written: a file put at the name since
    // is left to CreateNew.
    int fd = ::openat(parent, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    FileDescriptor owned(fd);
    struct stat after {};
    if (::fstat(fd, &after) != 0 || after.st_dev != before.st_dev ||
        after.st_ino != before.st_ino || !OnlyOursToWrite(after)) {
      return nullptr;
    }
    // A program's chunk left it executable.
    if ((after.st_mode & 0111) != 0) ::fchmod(fd, after.st_mode & 0666);
    // Not emptied now but overwritten and cut to length when closed: ext4 writes a file
    // emptied by truncation out to disk when it is closed.
    return std::make_unique<BufferedOutputFile>(std::make_unique<PosixOutputFile>(
        owned.Release(), path, static_cast<std::uint64_t>(after.st_size)));
  }

  // FolderPart without a copy: this runs for every file.
  static std::string_view FolderOf(const std::string& relative) {
    std::size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string_view()
                                      : std::string_view(relative.data(), slash);
  }

  // Whether writing into the file changes nothing but this one name of ours: a second
  // link may lead to it from outside the target, and another user's file would keep that
  // user as its owner and writer after the installation.
  static bool OnlyOursToWrite(const struct stat& info) {
    return info.st_nlink == 1 && info.st_uid == ::geteuid();
  }

  // Opens `name` with `flags`; when the open is refused by what stands at the name (a
  // link, or any file under O_EXCL) and `removable` says so of it, that is removed and the
  // open tried once more. O_NONBLOCK: a FIFO without a reader fails instead of blocking;
  // a file made under O_EXCL is never one. Without O_EXCL an existing file is emptied
  // only when OnlyOursToWrite holds of it; else null, with nothing of it changed.
  template <typename Removable>
  std::unique_ptr<OutputFile> OpenForWriting(int parent, const std::string& name,
                                             const std::string& path, int flags,
                                             Removable removable) {
    flags |= O_WRONLY | O_NOFOLLOW | O_CLOEXEC | ((flags & O_EXCL) != 0 ? 0 : O_NONBLOCK);
    int fd = ::openat(parent, name.c_str(), flags, 0644);
    if (fd < 0 && (errno == ELOOP || errno == EEXIST)) {
      struct stat there {};
      if (::fstatat(parent, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && removable(there)) {
        ::unlinkat(parent, name.c_str(), 0);
      }
      fd = ::openat(parent, name.c_str(), flags, 0644);
    }
    if (fd < 0) ThrowCannotOpen("cannot create", path, errno);
    FileDescriptor owned(fd);
    struct stat info = RequireRegularFile(fd, path, "cannot create");
    if ((flags & O_EXCL) == 0) {
      if (!OnlyOursToWrite(info)) return nullptr;
      if (info.st_size != 0 && ::ftruncate(fd, 0) != 0)
        ThrowCannotOpen("cannot create", path, errno);
    }
    created_.insert({info.st_dev, info.st_ino});
    return std::make_unique<BufferedOutputFile>(
        std::make_unique<PosixOutputFile>(owned.Release(), path));
  }

  struct Level {
    std::string name;
    FileDescriptor fd;
  };

  static constexpr const char* LockFileName = ".vorda-install-lock";

  // Removes the lock file while it is still locked, so that a run waiting for it finds
  // the name gone and makes its own; then lets the lock go.
  void Unlock() {
    if (lock_.Get() < 0) return;
    struct stat named {};
    if (::fstatat(root_.Get(), LockFileName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == lockFile_.first && named.st_ino == lockFile_.second) {
      ::unlinkat(root_.Get(), LockFileName, 0);
    }
    lock_.Close();
  }

  FileDescriptor root_;
  std::string path_;
  std::vector<Level> levels_;  // the folders of the last path reached, outermost first
  std::set<std::pair<dev_t, ino_t>> created_;
  FileDescriptor lock_{-1};  // the locked lock file, while this run holds the folder
  std::pair<dev_t, ino_t> lockFile_{};
};

}  // namespace

std::unique_ptr<TargetFolder> OpenPosixTargetFolder(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowCannotOpen("cannot open the folder", path, errno);
  return std::make_unique<PosixTargetFolder>(fd, path);
}

}  // namespace vorda
