// The file seam of the install engine and the codec: opening, reading, writing and
// removing files and making folders. Paths are UTF-8 with the platform's separator.
// Failures of an open file raise IoError with a kind the caller can act on; the
// yes/no queries never throw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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
};

class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual void Write(const std::uint8_t* data, std::size_t size) = 0;
  // Flushes and closes; a failure to flush raises IoError. The destructor closes quietly.
  virtual void Close() = 0;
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
