// A file system in memory, shared by the tests and the fuzz targets: files and folders in
// maps, and faults on demand. The Nth read or write (counted from 1, over every file or
// over one path) and all after it fail with a chosen kind; closing a file can fail; a disk
// size makes the write that would pass it fail as a full disk; reads can hand bytes out in small
// pieces, and a file can tell another size than it holds, as one that changed since. A
// check can be run on every path that is written. Nothing here knows GoogleTest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace vorda::testing {

class MemoryFileSystem : public FileSystem {
 public:
  // The files' bytes by path, and the folders made.
  std::map<std::string, std::string> files;
  std::set<std::string> folders;

  // Bytes all writes together may put on the disk; nothing for no limit.
  std::optional<std::size_t> diskSize;
  // The most one read hands out.
  std::size_t readPiece = SIZE_MAX;
  // Called with every path before a file or folder is made there.
  std::function<void(const std::string&)> beforeWrite;

  void Put(const std::string& path, std::span<const std::uint8_t> bytes);
  std::vector<std::uint8_t> Bytes(const std::string& path) const;

  // The Nth read (or write) and every later one raise IoError of `kind`; an empty path
  // counts the reads (writes) of every file, a path only those of that file.
  void FailRead(int nth, IoErrorKind kind = IoErrorKind::Read, std::string path = {});
  void FailWrite(int nth, IoErrorKind kind = IoErrorKind::Write, std::string path = {});
  // Closing (the closing flush) of the file at `path`, or of any file, raises IoError.
  void FailClose(IoErrorKind kind = IoErrorKind::Write, std::string path = {});
  // The file at `path` tells `size` as its size, whatever it holds.
  void ReportSize(const std::string& path, std::uint64_t size) { reportedSizes_[path] = size; }

  bool Closed(const std::string& path) const { return closed_.contains(path); }
  std::size_t LargestWrite(const std::string& path) const;
  int Reads() const { return reads_.all; }

  std::unique_ptr<InputFile> OpenRead(const std::string& path) override;
  std::unique_ptr<OutputFile> Create(const std::string& path) override;
  bool FileExists(const std::string& path) override { return files.contains(path); }
  bool DirectoryExists(const std::string& path) override { return folders.contains(path); }
  bool CreateDirectory(const std::string& path) override;
  bool RemoveFile(const std::string& path) override { return files.erase(path) != 0; }

 private:
  class Input;
  class Output;

  struct Fault {
    int nth = 0;
    IoErrorKind kind = IoErrorKind::Read;
    std::string path;
  };
  struct Counts {
    int all = 0;
    std::map<std::string, int> byPath;
  };

  // Counts one read or write of `path`; raises when a fault is due.
  static void Count(Counts& counts, const std::optional<Fault>& fault, const std::string& path,
                    const char* what);

  std::optional<Fault> readFault_;
  std::optional<Fault> writeFault_;
  std::optional<Fault> closeFault_;
  Counts reads_;
  Counts writes_;
  std::map<std::string, std::uint64_t> reportedSizes_;
  std::map<std::string, std::size_t> largestWrites_;
  std::set<std::string> closed_;
  std::size_t written_ = 0;
};

}  // namespace vorda::testing
