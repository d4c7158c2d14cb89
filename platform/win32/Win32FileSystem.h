// Files on Windows through the W functions: paths arrive in UTF-8 and are handed to the
// system in UTF-16, so names outside the ANSI code page work. A file that is in use
// (sharing violation) or forbidden (access denied) fails to open with CannotOpen, which is
// what lets the installer offer its retry. Only files on a disk are opened (a pipe is
// refused at once). Below a target folder no symbolic link or junction is passed through:
// the target and every folder level used below it are held open without delete sharing
// from their check until the writes below them are done, so none can be swapped for a
// junction meanwhile. An existing file there is written into only when it has one name and
// the owner this process gives its files; otherwise its name goes and a new file is made.
// The folder is locked with a mutex named after its identity (volume and file index), not
// its spelling. Files, links and folders are removed through a handle that opened the
// entry itself (never what a link leads to), so what was looked at is what goes. The log
// is never a link, another user's file or a file with a second name, and gets every line
// at once.
#pragma once

#include "platform/FileSystem.h"

namespace vorda {

class Win32FileSystem : public FileSystem {
 public:
  std::unique_ptr<InputFile> OpenRead(const std::string& path) override;
  std::unique_ptr<OutputFile> Create(const std::string& path) override;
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
