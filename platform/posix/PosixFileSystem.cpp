#include "platform/posix/PosixFileSystem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "platform/BufferedFile.h"
#include "platform/posix/KernelCopy.h"

namespace vorda {
namespace {

std::string Describe(const std::string& what, const std::string& path, int error) {
  return what + " " + path + ": " + std::strerror(error);
}

[[noreturn]] void ThrowCannotOpen(const std::string& what, const std::string& path, int error) {
  throw IoError(IoErrorKind::CannotOpen, path, Describe(what, path, error));
}

// Only plain files are read or written: a FIFO would block, a device is not ours to write.
// The descriptor is left blocking again.
void RequireRegularFile(int fd, const std::string& path, const std::string& what) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) ThrowCannotOpen(what, path, errno);
  if (!S_ISREG(info.st_mode)) {
    throw IoError(IoErrorKind::CannotOpen, path, what + " " + path + ": not a regular file");
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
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
  PosixOutputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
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
    if (copy.error != 0) Fail(copy.error, "cannot copy to");
    return copy.copied;
  }

  void Close() override {
    if (fd_.Get() < 0) return;
    if (LooksLikeProgram()) {
      mode_t mask = ::umask(0);
      ::umask(mask);
      ::fchmod(fd_.Get(), 0755 & ~mask);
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
};

// The target folder through its descriptor: every level below it is opened with
// O_NOFOLLOW from the level above, so a link planted below the folder leads nowhere.
class PosixTargetFolder : public TargetFolder {
 public:
  PosixTargetFolder(int fd, std::string path) : root_(fd), path_(std::move(path)) {}

  bool Lock() override {
    for (;;) {
      if (::flock(root_.Get(), LOCK_EX | LOCK_NB) == 0) return true;
      if (errno == EINTR) continue;
      // A file system without locks (some network mounts) cannot tell; the run goes on.
      return errno != EWOULDBLOCK;
    }
  }

  std::unique_ptr<InputFile> OpenRead(const std::string& relative) override {
    std::string path = FullPath(relative);
    std::string name;
    FileDescriptor parent = OpenParent(relative, name, path, "cannot open");
    int fd = ::openat(parent.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) ThrowCannotOpen("cannot open", path, errno);
    FileDescriptor owned(fd);
    RequireRegularFile(fd, path, "cannot open");
    return std::make_unique<BufferedInputFile>(
        std::make_unique<PosixInputFile>(owned.Release(), path));
  }

  std::unique_ptr<OutputFile> Create(const std::string& relative) override {
    std::string path = FullPath(relative);
    std::string name;
    FileDescriptor parent = OpenParent(relative, name, path, "cannot create");
    struct stat info {};
    if (::fstatat(parent.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode)) {
      ::unlinkat(parent.Get(), name.c_str(), 0);
    }
    // O_NOFOLLOW: a link put there since is refused, not followed. O_NONBLOCK: a FIFO
    // without a reader fails instead of blocking.
    return OpenForWriting(parent, name, path, O_CREAT | O_TRUNC);
  }

  std::unique_ptr<OutputFile> CreateNew(const std::string& relative) override {
    std::string path = FullPath(relative);
    std::string name;
    FileDescriptor parent = OpenParent(relative, name, path, "cannot create");
    struct stat info {};
    if (::fstatat(parent.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(info.st_mode)) {
      ::unlinkat(parent.Get(), name.c_str(), 0);
    }
    return OpenForWriting(parent, name, path, O_CREAT | O_EXCL);
  }

  bool CreateDirectory(const std::string& relative) override {
    std::string name;
    bool notAFolder = false;
    try {
      FileDescriptor parent = OpenParent(relative, name, FullPath(relative), "cannot create");
      if (::mkdirat(parent.Get(), name.c_str(), 0755) == 0) return true;
      struct stat info {};
      notAFolder = errno == EEXIST &&
                   ::fstatat(parent.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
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
      FileDescriptor parent = OpenParent(relative, name, FullPath(relative), "cannot remove");
      struct stat info {};
      if (::fstatat(parent.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
      if (!S_ISREG(info.st_mode) || !created_.contains({info.st_dev, info.st_ino})) return false;
      return ::unlinkat(parent.Get(), name.c_str(), 0) == 0;
    } catch (const IoError&) {
      return false;
    }
  }

 private:
  std::string FullPath(const std::string& relative) const { return JoinPath(path_, relative); }

  // The folder that holds the last component of `relative`, reached one level at a time
  // without following a link; `name` gets that last component.
  FileDescriptor OpenParent(const std::string& relative, std::string& name, const std::string& path,
                            const std::string& what) const {
    FileDescriptor current(::fcntl(root_.Get(), F_DUPFD_CLOEXEC, 0));
    if (current.Get() < 0) ThrowCannotOpen(what, path, errno);
    std::size_t start = 0;
    for (;;) {
      std::size_t slash = relative.find('/', start);
      if (slash == std::string::npos) break;
      std::string level = relative.substr(start, slash - start);
      int fd =
          ::openat(current.Get(), level.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) ThrowCannotOpen(what, path, errno);
      FileDescriptor next(fd);
      current.Close();
      current = std::move(next);
      start = slash + 1;
    }
    name = relative.substr(start);
    if (name.empty() || name == "." || name == "..") ThrowCannotOpen(what, path, EINVAL);
    return current;
  }

  std::unique_ptr<OutputFile> OpenForWriting(const FileDescriptor& parent, const std::string& name,
                                             const std::string& path, int flags) {
    int fd = ::openat(parent.Get(), name.c_str(),
                      O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | flags, 0644);
    if (fd < 0) ThrowCannotOpen("cannot create", path, errno);
    FileDescriptor owned(fd);
    RequireRegularFile(fd, path, "cannot create");
    struct stat info {};
    if (::fstat(fd, &info) == 0) created_.insert({info.st_dev, info.st_ino});
    return std::make_unique<BufferedOutputFile>(
        std::make_unique<PosixOutputFile>(owned.Release(), path));
  }

  FileDescriptor root_;
  std::string path_;
  std::set<std::pair<dev_t, ino_t>> created_;
};

}  // namespace

std::unique_ptr<InputFile> PosixFileSystem::OpenRead(const std::string& path) {
  // Without O_NONBLOCK a FIFO would hold the open until a writer came.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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

}  // namespace vorda

namespace vorda {

std::unique_ptr<TargetFolder> PosixFileSystem::OpenTargetFolder(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowCannotOpen("cannot open the folder", path, errno);
  return std::make_unique<PosixTargetFolder>(fd, path);
}

}  // namespace vorda
