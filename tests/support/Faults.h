// The faults a test file system injects, kept once for the memory file system and for the
// one that passes through to the real disk: the Nth read or write (counted from 1, over
// every file or over one path) and every later one fail with a chosen kind, and closing a
// file can fail. It also notes the largest single write to each file.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "platform/FileSystem.h"

namespace vorda::testing {

class Faults {
 public:
  // An empty path counts the reads (writes) of every file, a path only those of that file.
  void FailRead(int nth, IoErrorKind kind = IoErrorKind::Read, std::string path = {}) {
    read_ = Fault{nth, kind, std::move(path)};
  }
  void FailWrite(int nth, IoErrorKind kind = IoErrorKind::Write, std::string path = {}) {
    write_ = Fault{nth, kind, std::move(path)};
  }
  // Closing (the closing flush) of the file at `path`, or of any file, raises IoError.
  void FailClose(IoErrorKind kind = IoErrorKind::Write, std::string path = {}) {
    close_ = Fault{0, kind, std::move(path)};
  }

  int Reads() const { return reads_.all; }
  const std::map<std::string, std::size_t>& LargestWrites() const { return largestWrites_; }
  std::size_t LargestWrite(const std::string& path) const {
    auto found = largestWrites_.find(path);
    return found == largestWrites_.end() ? 0 : found->second;
  }

  // Called by the file systems before each operation; raise when a fault is due.
  void BeforeRead(const std::string& path) { Count(reads_, read_, path, "read"); }
  void BeforeWrite(const std::string& path, std::size_t size) {
    Count(writes_, write_, path, "write");
    auto& largest = largestWrites_[path];
    if (size > largest) largest = size;
  }
  void BeforeClose(const std::string& path) {
    if (close_ && (close_->path.empty() || close_->path == path)) {
      throw IoError(close_->kind, path, "cannot close " + path + ": failure on purpose");
    }
  }

 private:
  struct Fault {
    int nth = 0;
    IoErrorKind kind = IoErrorKind::Read;
    std::string path;
  };
  struct Counts {
    int all = 0;
    std::map<std::string, int> byPath;
  };

  static void Count(Counts& counts, const std::optional<Fault>& fault, const std::string& path,
                    const char* what) {
    int all = ++counts.all;
    int mine = ++counts.byPath[path];
    if (!fault) return;
    int seen = fault->path.empty() ? all : (fault->path == path ? mine : 0);
    if (seen != 0 && seen >= fault->nth) {
      throw IoError(fault->kind, path,
                    std::string("cannot ") + what + " " + path + ": failure on purpose");
    }
  }

  std::optional<Fault> read_;
  std::optional<Fault> write_;
  std::optional<Fault> close_;
  Counts reads_;
  Counts writes_;
  std::map<std::string, std::size_t> largestWrites_;
};

}  // namespace vorda::testing
