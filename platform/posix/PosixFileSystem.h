// Files on a POSIX system. Installed files that begin like a program (an ELF header or
// "#!") are given the run bit when they are closed, so the installed product can start.
// Only regular files are opened: anything else (a FIFO, a device) fails to open at once.
// The target folder is reached through its descriptor (openat, O_NOFOLLOW) and locked
// with flock.
#pragma once

#include <sys/types.h>

#include "platform/FileSystem.h"

namespace vorda {

// The file mode creation mask the process started with. umask can only be read by setting
// it: it is read once, before main, while the process has one thread, and never set again,
// so that no file is made under a mask of 0 by another thread in between.
mode_t StartingFileModeMask();

class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<InputFile> OpenRead(const std::string& path) override;
  std::unique_ptr<OutputFile> Create(const std::string& path) override;
  // Never through a symbolic link at the last component (O_NOFOLLOW), and emptied only
  // after the open file is found to be a plain file of the running user with one link.
  std::unique_ptr<OutputFile> CreateLog(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  bool DirectoryExists(const std::string& path) override;
  bool CreateDirectory(const std::string& path) override;
  bool RemoveFile(const std::string& path) override;
  EntryKind KindOf(const std::string& path) override;
  bool RemoveEmptyDirectory(const std::string& path) override;
  bool Rename(const std::string& from, const std::string& to) override;
  bool SameEntry(const std::string& a, const std::string& b) override;
  std::string ResolvedPath(const std::string& path) override;
  std::optional<ForeignPathPart> ForeignPartOf(const std::string& path) override;
  std::unique_ptr<TargetFolder> OpenTargetFolder(const std::string& path) override;
};

}  // namespace vorda
