// A file system in memory, shared by the tests and the fuzz targets: files and folders in
// maps, and the faults of Faults on demand. A disk size makes the write that would pass it
// fail as a full disk; reads can hand bytes out in small pieces, and a file can tell
// another size than it holds, as one that changed since. A check can be run on every path
// that is written. Nothing here knows GoogleTest.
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
#include "tests/support/Faults.h"

namespace vorda::testing {

class MemoryFileSystem : public FileSystem, public Faults {
 public:
  // The files' bytes by path, and the folders made.
  std::map<std::string, std::string> files;
  std::set<std::string> folders;
  // Links by path, to their targets: never followed, only seen and removed.
  std::map<std::string, std::string> links;

  // Bytes all writes together may put on the disk; nothing for no limit.
  std::optional<std::size_t> diskSize;
  // The most one read hands out.
  std::size_t readPiece = SIZE_MAX;
  // Called with every path before a file or folder is made there.
  std::function<void(const std::string&)> beforeWrite;

  void Put(const std::string& path, std::span<const std::uint8_t> bytes);
  std::vector<std::uint8_t> Bytes(const std::string& path) const;

  // The file at `path` tells `size` as its size, whatever it holds.
  void ReportSize(const std::string& path, std::uint64_t size) { reportedSizes_[path] = size; }

  bool Closed(const std::string& path) const { return closed_.contains(path); }

  std::unique_ptr<InputFile> OpenRead(const std::string& path) override;
  std::unique_ptr<OutputFile> Create(const std::string& path) override;
  bool FileExists(const std::string& path) override { return files.contains(path); }
  bool DirectoryExists(const std::string& path) override { return folders.contains(path); }
  bool CreateDirectory(const std::string& path) override;
  bool RemoveFile(const std::string& path) override {
    return files.erase(path) != 0 || links.erase(path) != 0;
  }
  EntryKind KindOf(const std::string& path) override;
  bool RemoveEmptyDirectory(const std::string& path) override;
  bool Rename(const std::string& from, const std::string& to) override;

 private:
  class Input;
  class Output;

  std::map<std::string, std::uint64_t> reportedSizes_;
  std::set<std::string> closed_;
  std::size_t written_ = 0;
};

}  // namespace vorda::testing
