#include "platform/posix/PosixFileSystem.h"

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
#include "platform/posix/KernelCopy.h"

namespace vorda {
namespace {

const mode_t startingFileModeMask = [] {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}();

std::string Describe(const std::string& what, const std::string& path, int error) {
  return what + " " + path + ": " + std::strerror(error);
}

[[noreturn]] void ThrowCannotOpen(const std::string& what, const std::string& path, int error) {
  throw IoError(IoErrorKind::CannotOpen, path, Describe(what, path, error));
}

// Only plain files are read or written: a FIFO would block, a device is not ours to write.
// A descriptor opened with O_NONBLOCK (so that a FIFO fails at once) is left blocking
// again. Gives the file's status.
struct stat RequireRegularFile(int fd, const std::string& path, const std::string& what) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) ThrowCannotOpen(what, path, errno);
  if (!S_ISREG(info.st_mode)) {
    throw IoError(IoErrorKind::CannotOpen, path, what + " " + path + ": not a regular file");
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) != 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return info;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = other.Release();
    }
    return *this;
  }
  ~FileDescriptor() { Close(); }
  int Get() const { return fd_; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  int Close() {
    int result = 0;
    if (fd_ >= 0) result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

class PosixInputFile : public InputFile {
 public:
  PosixInputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
    for (;;) {
      ssize_t got = ::read(fd_.Get(), buffer, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno == EINTR) continue;
      throw IoError(IoErrorKind::Read, path_, Describe("cannot read", path_, errno));
    }
  }

  void Seek(std::uint64_t offset) override {
    if (::lseek(fd_.Get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
      throw IoError(IoErrorKind::Read, path_, Describe("cannot position in", path_, errno));
    }
  }

  std::uint64_t Size() override {
    struct stat info {};
    if (::fstat(fd_.Get(), &info) != 0) {
      throw IoError(IoErrorKind::Read, path_, Describe("cannot query", path_, errno));
    }
    return static_cast<std::uint64_t>(info.st_size);
  }

  std::optional<std::intptr_t> NativeHandle() override { return fd_.Get(); }

 private:
  FileDescriptor fd_;
  std::string path_;
};

constexpr std::uint64_t KernelCopyThreshold = 64 * 1024;

class PosixOutputFile : public OutputFile {
 public:
  // `staleSize` is the length of what a reused file held: whatever of it the new content
  // does not cover is cut off at Close.
  PosixOutputFile(int fd, std::string path, std::uint64_t staleSize = 0)
      : fd_(fd), path_(std::move(path)), staleSize_(staleSize) {}
  ~PosixOutputFile() override { fd_.Close(); }

  void Write(const std::uint8_t* data, std::size_t size) override {
    RememberStart(data, size);
    while (size > 0) {
      ssize_t put = ::write(fd_.Get(), data, size);
      if (put < 0) {
        if (errno == EINTR) continue;
        Fail(errno, "cannot write");
      }
      data += put;
      size -= static_cast<std::size_t>(put);
      written_ += static_cast<std::uint64_t>(put);
    }
  }

  std::uint64_t CopyFrom(InputFile& source, std::uint64_t size) override {
    // Below a block, a read and a write through the buffer cost less than the kernel's
    // copy, which sets up a splice and reads the program check back on its own.
    auto handle = size >= KernelCopyThreshold ? source.NativeHandle() : std::nullopt;
    if (!handle || fd_.Get() < 0) return OutputFile::CopyFrom(source, size);
    auto from = static_cast<int>(*handle);
    // The bytes a kernel copy writes never pass through here: read the first ones back
    // for the run bit.
    off_t start = startLength_ < sizeof start_ ? ::lseek(from, 0, SEEK_CUR) : -1;
    KernelCopyResult copy = CopyInKernel(from, fd_.Get(), size);
    if (!copy.supported) return OutputFile::CopyFrom(source, size);
    if (start >= 0 && copy.copied > 0) RememberStartOf(from, start, copy.copied);
    written_ += copy.copied;
    if (copy.error != 0) Fail(copy.error, "cannot copy to");
    return copy.copied;
  }

  void Close() override {
    if (fd_.Get() < 0) return;
    if (written_ < staleSize_ && ::ftruncate(fd_.Get(), static_cast<off_t>(written_)) != 0) {
      Fail(errno, "cannot shorten");
    }
    if (LooksLikeProgram()) {
      ::fchmod(fd_.Get(), 0755 & ~startingFileModeMask);
    }
    if (fd_.Close() != 0) Fail(errno, "cannot close");
  }

 private:
  [[noreturn]] void Fail(int error, const char* what) {
    IoErrorKind kind =
        (error == ENOSPC || error == EDQUOT) ? IoErrorKind::DiskFull : IoErrorKind::Write;
    throw IoError(kind, path_, Describe(what, path_, error));
  }

  void RememberStart(const std::uint8_t* data, std::size_t size) {
    while (size > 0 && startLength_ < sizeof start_) {
      start_[startLength_++] = *data++;
      --size;
    }
  }

  void RememberStartOf(int from, off_t position, std::uint64_t copied) {
    std::uint8_t bytes[sizeof start_];
    std::size_t want = std::min<std::size_t>(
        sizeof start_ - startLength_,
        static_cast<std::size_t>(std::min<std::uint64_t>(copied, sizeof start_)));
    ssize_t got = ::pread(from, bytes, want, position);
    if (got > 0) RememberStart(bytes, static_cast<std::size_t>(got));
  }

  bool LooksLikeProgram() const {
    static constexpr std::uint8_t elf[] = {0x7f, 'E', 'L', 'F'};
    if (startLength_ >= 4 && std::memcmp(start_, elf, 4) == 0) return true;
    return startLength_ >= 2 && start_[0] == '#' && start_[1] == '!';
  }

  FileDescriptor fd_;
  std::string path_;
  std::uint8_t start_[4] = {};
  std::size_t startLength_ = 0;
  std::uint64_t staleSize_;
  std::uint64_t written_ = 0;
};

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

mode_t StartingFileModeMask() {
  return startingFileModeMask;
}

std::string AbsolutePath(const std::string& path) {
  std::string full = path;
  if (path.empty() || path[0] != '/') {
    std::unique_ptr<char, decltype(&std::free)> current(::getcwd(nullptr, 0), &std::free);
    if (!current) return path;
    full = JoinPath(current.get(), path);
  }
  std::vector<std::string_view> names;
  std::string_view rest(full);
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view name = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    names.push_back(name);
  }
  std::string result;
  for (std::string_view name : names) {
    result += '/';
    result += name;
  }
  return result.empty() ? "/" : result;
}

std::unique_ptr<InputFile> PosixFileSystem::OpenRead(const std::string& path) {
  // Without O_NONBLOCK a FIFO would hold the open until a writer came.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) throw IoError(IoErrorKind::CannotOpen, path, Describe("cannot open", path, errno));
  FileDescriptor owned(fd);
  RequireRegularFile(fd, path, "cannot open");
  return std::make_unique<BufferedInputFile>(
      std::make_unique<PosixInputFile>(owned.Release(), path));
}

std::unique_ptr<OutputFile> PosixFileSystem::Create(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    throw IoError(IoErrorKind::CannotOpen, path, Describe("cannot create", path, errno));
  }
  return std::make_unique<BufferedOutputFile>(std::make_unique<PosixOutputFile>(fd, path));
}

std::unique_ptr<OutputFile> PosixFileSystem::CreateLog(const std::string& path) {
  // No O_TRUNC: the file is emptied only once it is known to be ours. O_NONBLOCK keeps a
  // FIFO planted at the name from holding the open.
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) {
    if (errno == ELOOP) {
      throw IoError(IoErrorKind::CannotOpen, path,
                    "cannot create the log " + path + ": it is a symbolic link");
    }
    // What a FIFO without a reader gives to a writer that will not wait.
    if (errno == ENXIO) {
      throw IoError(IoErrorKind::CannotOpen, path,
                    "cannot create the log " + path + ": not a regular file");
    }
    ThrowCannotOpen("cannot create the log", path, errno);
  }
  FileDescriptor owned(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) ThrowCannotOpen("cannot create the log", path, errno);
  const char* refusal = nullptr;
  if (!S_ISREG(info.st_mode)) {
    refusal = "not a regular file";
  } else if (info.st_uid != ::geteuid()) {
    refusal = "the file belongs to another user";
  } else if (info.st_nlink != 1) {
    refusal = "the file has more than one name (a hard link)";
  }
  if (refusal) {
    throw IoError(IoErrorKind::CannotOpen, path, "cannot create the log " + path + ": " + refusal);
  }
  if (::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ::ftruncate(fd, 0) != 0) {
    ThrowCannotOpen("cannot create the log", path, errno);
  }
  // Unbuffered: each line is one write of its own.
  return std::make_unique<PosixOutputFile>(owned.Release(), path);
}

bool PosixFileSystem::FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool PosixFileSystem::DirectoryExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PosixFileSystem::CreateDirectory(const std::string& path) {
  return ::mkdir(path.c_str(), 0755) == 0;
}

bool PosixFileSystem::RemoveFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

EntryKind PosixFileSystem::KindOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? EntryKind::Missing : EntryKind::Other;
  }
  if (S_ISLNK(info.st_mode)) return EntryKind::Link;
  if (S_ISREG(info.st_mode)) return EntryKind::File;
  return S_ISDIR(info.st_mode) ? EntryKind::Folder : EntryKind::Other;
}

bool PosixFileSystem::RemoveEmptyDirectory(const std::string& path) {
  // rmdir refuses a link and a folder that holds anything.
  return ::rmdir(path.c_str()) == 0;
}

bool PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool PosixFileSystem::SameEntry(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) {
    return FileSystem::SameEntry(a, b);
  }
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string PosixFileSystem::ResolvedPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  return resolved ? std::string(resolved.get()) : path;
}

namespace {

// As many links as the kernel follows in one path before it gives up (ELOOP).
constexpr int MostLinksOnAPath = 40;

bool Trusted(uid_t owner) {
  return owner == ::geteuid() || owner == 0;
}

// Whether nobody but the running user and root can change which entries `folder` holds
// (checked with `entry`, what stands at the name the path takes next, when it exists).
// Its owner may change its mode at will, so only the running user's and root's folders
// can pass. A group may write into it when that group is the running user's primary
// group (the user's own, or one the user put the folder in on purpose) or root's (nobody
// else is in it on a sound system): any other group brings in members who could swap the
// entry. In a folder that others may write into, the sticky bit stops them from removing
// or renaming an entry they do not own, so an entry of the running user's or root's stays
// where it is, and a missing one is made by this run. Access control lists are not read:
// where they widen the rights, the mode bits shown by stat already do (the group bits
// become the mask).
bool OnlyTrustedMayChange(const struct stat& folder, const struct stat* entry) {
  if (!Trusted(folder.st_uid)) return false;
  const bool othersMayWrite =
      (folder.st_mode & S_IWOTH) != 0 ||
      ((folder.st_mode & S_IWGRP) != 0 && folder.st_gid != ::getegid() && folder.st_gid != 0);
  if (!othersMayWrite) return true;
  return (folder.st_mode & S_ISVTX) != 0 && (entry == nullptr || Trusted(entry->st_uid));
}

std::optional<std::string> LinkText(const std::string& path) {
  std::string text(256, '\0');
  for (;;) {
    ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) < text.size()) {
      text.resize(static_cast<std::size_t>(length));
      return text;
    }
    if (text.size() > 64 * 1024) return std::nullopt;
    text.resize(text.size() * 2);
  }
}

// The names of a path in order; "." and empty ones (doubled separators) dropped.
std::vector<std::string> NamesOf(const std::string& path) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string name = path.substr(start, slash - start);
    if (!name.empty() && name != ".") names.push_back(std::move(name));
    start = slash + 1;
  }
  return names;
}

}  // namespace

std::optional<ForeignPathPart> PosixFileSystem::ForeignPartOf(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::string walked = path;
  if (walked[0] != '/') {
    std::unique_ptr<char, decltype(&std::free)> current(::getcwd(nullptr, 0), &std::free);
    if (!current) return std::nullopt;
    walked = std::string(current.get()) + "/" + walked;
  }
  // The names still to walk, the next one last. `folder` is where the walk stands: a real
  // folder, reached with every link before it resolved, so ".." means its real parent,
  // as it does for the kernel.
  std::vector<std::string> ahead = NamesOf(walked);
  std::reverse(ahead.begin(), ahead.end());
  std::string folder = "/";
  int links = 0;
  while (!ahead.empty()) {
    const std::string name = std::move(ahead.back());
    ahead.pop_back();
    if (name == "..") {
      folder = FolderPart(folder);
      continue;
    }
    const std::string next = folder == "/" ? "/" + name : folder + "/" + name;
    struct stat entry {};
    const bool exists = ::lstat(next.c_str(), &entry) == 0;
    struct stat here {};
    if (::lstat(folder.c_str(), &here) != 0) return std::nullopt;
    if (!OnlyTrustedMayChange(here, exists ? &entry : nullptr)) {
      return ForeignPathPart{ForeignPathPart::Kind::Folder, folder};
    }
    // What does not exist yet is made by the run, in a folder only trusted users change;
    // what cannot be looked at cannot be used either.
    if (!exists) return std::nullopt;
    if (S_ISLNK(entry.st_mode)) {
      if (!Trusted(entry.st_uid)) return ForeignPathPart{ForeignPathPart::Kind::Link, next};
      // A longer chain, or a loop, fails to open anyway.
      if (++links > MostLinksOnAPath) return std::nullopt;
      std::optional<std::string> text = LinkText(next);
      if (!text || text->empty()) return std::nullopt;
      if ((*text)[0] == '/') folder = "/";
      std::vector<std::string> names = NamesOf(*text);
      ahead.insert(ahead.end(), names.rbegin(), names.rend());
      continue;
    }
    // Nothing lies below a file; opening the path fails.
    if (!S_ISDIR(entry.st_mode)) return std::nullopt;
    folder = next;
  }
  return std::nullopt;
}

}  // namespace vorda

namespace vorda {

std::unique_ptr<TargetFolder> PosixFileSystem::OpenTargetFolder(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowCannotOpen("cannot open the folder", path, errno);
  return std::make_unique<PosixTargetFolder>(fd, path);
}

}  // namespace vorda
