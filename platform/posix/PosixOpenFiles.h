// The open files of the POSIX file system, shared by it and its target folder: a descriptor
// that closes itself, and the input and output files over one. Internal to the platform
// library.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "platform/FileSystem.h"
#include "platform/posix/KernelCopy.h"
#include "platform/posix/PosixFileSystem.h"

namespace vorda {

inline std::string Describe(const std::string& what, const std::string& path, int error) {
  return what + " " + path + ": " + std::strerror(error);
}

[[noreturn]] inline void ThrowCannotOpen(const std::string& what, const std::string& path,
                                         int error) {
  throw IoError(IoErrorKind::CannotOpen, path, Describe(what, path, error));
}

// Only plain files are read or written: a FIFO would block, a device is not ours to write.
// A descriptor opened with O_NONBLOCK (so that a FIFO fails at once) is left blocking
// again. Gives the file's status.
inline struct stat RequireRegularFile(int fd, const std::string& path, const std::string& what) {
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

inline constexpr std::uint64_t KernelCopyThreshold = 64 * 1024;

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
      ::fchmod(fd_.Get(), 0755 & ~StartingFileModeMask());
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

}  // namespace vorda
