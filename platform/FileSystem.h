// The file seam of the install engine and the codec: opening, reading, writing, copying
// between and removing files and making folders. Paths are UTF-8 with the platform's
// separator. Failures of an open file raise IoError with a kind the caller can act on;
// the yes/no queries never throw.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace vorda {

enum class IoErrorKind {
  CannotOpen,  // a file cannot be opened or created (missing, in use, no permission)
  Read,        // reading or positioning failed
  Write,       // writing or closing failed
  DiskFull,    // writing failed for lack of space
};

class IoError : public std::runtime_error {
 public:
  IoError(IoErrorKind kind, std::string path, const std::string& message)
      : std::runtime_error(message), kind_(kind), path_(std::move(path)) {}

  IoErrorKind Kind() const { return kind_; }
  const std::string& Path() const { return path_; }

 private:
  IoErrorKind kind_;
  std::string path_;
};

class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to `size` bytes at the current position; returns the count, 0 at the end.
  virtual std::size_t Read(std::uint8_t* buffer, std::size_t size) = 0;
  virtual void Seek(std::uint64_t offset) = 0;
  virtual std::uint64_t Size() = 0;
  // The platform's own handle (a POSIX descriptor) for a copy the platform makes itself
  // from the current position; nothing for a file without one, or while bytes read ahead
  // are waiting, as the handle's position would then be past the file's.
  virtual std::optional<std::intptr_t> NativeHandle() { return std::nullopt; }
};

class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual void Write(const std::uint8_t* data, std::size_t size) = 0;
  // Flushes and closes; a failure to flush raises IoError. The destructor closes quietly.
  virtual void Close() = 0;

  // Appends the next `size` bytes of `source`, fewer only where it ends, and returns how
  // many; the source's position moves past them. A platform may copy inside the kernel;
  // this one reads and writes a block at a time. Failures raise IoError as Read and
  // Write do.
  virtual std::uint64_t CopyFrom(InputFile& source, std::uint64_t size) {
    constexpr std::size_t BlockSize = 64 * 1024;
    auto block = std::make_unique_for_overwrite<std::uint8_t[]>(
        static_cast<std::size_t>(std::min<std::uint64_t>(size, BlockSize)));
    std::uint64_t copied = 0;
    while (copied < size) {
      auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size - copied, BlockSize));
      std::size_t got = source.Read(block.get(), want);
      if (got == 0) break;
      Write(block.get(), got);
      copied += got;
    }
    return copied;
  }
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Raise IoError(CannotOpen) when the file cannot be opened or created.
  virtual std::unique_ptr<InputFile> OpenRead(const std::string& path) = 0;
  // Creates the file or empties an existing one.
  virtual std::unique_ptr<OutputFile> Create(const std::string& path) = 0;

  virtual bool FileExists(const std::string& path) = 0;  // a file, not a folder
  virtual bool DirectoryExists(const std::string& path) = 0;
  // Makes one level; false when it could not be made (also when it exists).
  virtual bool CreateDirectory(const std::string& path) = 0;
  virtual bool RemoveFile(const std::string& path) = 0;
};

}  // namespace vorda
