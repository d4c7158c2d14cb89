// Puts a file in the target folder into use the way the platform refuses to let it be
// overwritten, as when the user still runs the product while installing: on Linux the file
// is a running program (ETXTBSY); on Windows it is held open without sharing.
#pragma once

#include <cstdint>
#include <string>

namespace vorda::testing {

class FileInUse {
 public:
  // Makes the file at `path` (UTF-8, the platform's separators) and puts it into use.
  explicit FileInUse(const std::string& path);
  ~FileInUse();
  FileInUse(const FileInUse&) = delete;
  FileInUse& operator=(const FileInUse&) = delete;

  // Ends the use, as the user closing the program; waits until the file is free.
  void Release();
  bool InUse() const { return inUse_; }

 private:
  bool inUse_ = false;
  std::intptr_t handle_ = 0;  // the program's process id, or the open file's handle
};

}  // namespace vorda::testing
