#include "platform/posix/PosixFileSystem.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/BufferedFile.h"
#include "platform/posix/PosixOpenFiles.h"
#include "platform/posix/PosixTargetFolder.h"

namespace vorda {
namespace {

const mode_t startingFileModeMask = [] {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}();

}  // namespace

mode_t StartingFileModeMask() {
  return startingFileModeMask;
}

std::string AbsolutePath(const std::string& path) {
  std::string full = path;
  if (path.empty() || path[0] != '/') {
    std::unique_ptr<char, decltype(&std::free)> current(::getcwd(nullptr, 0), &std::free);
    if (!current) return path;
    full = JoinPath(current.get(), path);
  }
  std::vector<std::string_view> names;
  std::string_view rest(full);
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view name = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    names.push_back(name);
  }
  std::string result;
  for (std::string_view name : names) {
    result += '/';
    result += name;
  }
  return result.empty() ? "/" : result;
}

std::unique_ptr<InputFile> PosixFileSystem::OpenRead(const std::string& path) {
  // Without O_NONBLOCK a FIFO would hold the open until a writer came.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags);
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

std::unique_ptr<OutputFile> PosixFileSystem::CreateLog(const std::string& path) {
  // No O_TRUNC: the file is emptied only once it is known to be ours. O_NONBLOCK keeps a
  // FIFO planted at the name from holding the open.
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) {
    if (errno == ELOOP) {
      throw IoError(IoErrorKind::CannotOpen, path,
                    "cannot create the log " + path + ": it is a symbolic link");
    }
    // What a FIFO without a reader gives to a writer that will not wait.
    if (errno == ENXIO) {
      throw IoError(IoErrorKind::CannotOpen, path,
                    "cannot create the log " + path + ": not a regular file");
    }
    ThrowCannotOpen("cannot create the log", path, errno);
  }
  FileDescriptor owned(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) ThrowCannotOpen("cannot create the log", path, errno);
  const char* refusal = nullptr;
  if (!S_ISREG(info.st_mode)) {
    refusal = "not a regular file";
  } else if (info.st_uid != ::geteuid()) {
    refusal = "the file belongs to another user";
  } else if (info.st_nlink != 1) {
    refusal = "the file has more than one name (a hard link)";
  }
  if (refusal) {
    throw IoError(IoErrorKind::CannotOpen, path, "cannot create the log " + path + ": " + refusal);
  }
  if (::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ::ftruncate(fd, 0) != 0) {
    ThrowCannotOpen("cannot create the log", path, errno);
  }
  // Unbuffered: each line is one write of its own.
  return std::make_unique<PosixOutputFile>(owned.Release(), path);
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

EntryKind PosixFileSystem::KindOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? EntryKind::Missing : EntryKind::Other;
  }
  if (S_ISLNK(info.st_mode)) return EntryKind::Link;
  if (S_ISREG(info.st_mode)) return EntryKind::File;
  return S_ISDIR(info.st_mode) ? EntryKind::Folder : EntryKind::Other;
}

bool PosixFileSystem::RemoveEmptyDirectory(const std::string& path) {
  // rmdir refuses a link and a folder that holds anything.
  return ::rmdir(path.c_str()) == 0;
}

bool PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool PosixFileSystem::SameEntry(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) {
    return FileSystem::SameEntry(a, b);
  }
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string PosixFileSystem::ResolvedPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  return resolved ? std::string(resolved.get()) : path;
}

namespace {

// As many links as the kernel follows in one path before it gives up (ELOOP).
constexpr int MostLinksOnAPath = 40;

bool Trusted(uid_t owner) {
  return owner == ::geteuid() || owner == 0;
}

// Whether nobody but the running user and root can change which entries `folder` holds
// (checked with `entry`, what stands at the name the path takes next, when it exists).
// Its owner may change its mode at will, so only the running user's and root's folders
// can pass. A group may write into it when that group is the running user's primary
// group (the user's own, or one the user put the folder in on purpose) or root's (nobody
// else is in it on a sound system): any other group brings in members who could swap the
// entry. In a folder that others may write into, the sticky bit stops them from removing
// or renaming an entry they do not own, so an entry of the running user's or root's stays
// where it is, and a missing one is made by this run. Access control lists are not read:
// where they widen the rights, the mode bits shown by stat already do (the group bits
// become the mask).
bool OnlyTrustedMayChange(const struct stat& folder, const struct stat* entry) {
  if (!Trusted(folder.st_uid)) return false;
  const bool othersMayWrite =
      (folder.st_mode & S_IWOTH) != 0 ||
      ((folder.st_mode & S_IWGRP) != 0 && folder.st_gid != ::getegid() && folder.st_gid != 0);
  if (!othersMayWrite) return true;
  return (folder.st_mode & S_ISVTX) != 0 && (entry == nullptr || Trusted(entry->st_uid));
}

std::optional<std::string> LinkText(const std::string& path) {
  std::string text(256, '\0');
  for (;;) {
    ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) < text.size()) {
      text.resize(static_cast<std::size_t>(length));
      return text;
    }
    if (text.size() > 64 * 1024) return std::nullopt;
    text.resize(text.size() * 2);
  }
}

// The names of a path in order; "." and empty ones (doubled separators) dropped.
std::vector<std::string> NamesOf(const std::string& path) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string name = path.substr(start, slash - start);
    if (!name.empty() && name != ".") names.push_back(std::move(name));
    start = slash + 1;
  }
  return names;
}

}  // namespace

std::optional<ForeignPathPart> PosixFileSystem::ForeignPartOf(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::string walked = path;
  if (walked[0] != '/') {
    std::unique_ptr<char, decltype(&std::free)> current(::getcwd(nullptr, 0), &std::free);
    if (!current) return std::nullopt;
    walked = std::string(current.get()) + "/" + walked;
  }
  // The names still to walk, the next one last. `folder` is where the walk stands: a real
  // folder, reached with every link before it resolved, so ".." means its real parent,
  // as it does for the kernel.
  std::vector<std::string> ahead = NamesOf(walked);
  std::reverse(ahead.begin(), ahead.end());
  std::string folder = "/";
  int links = 0;
  while (!ahead.empty()) {
    const std::string name = std::move(ahead.back());
    ahead.pop_back();
    if (name == "..") {
      folder = FolderPart(folder);
      continue;
    }
    const std::string next = folder == "/" ? "/" + name : folder + "/" + name;
    struct stat entry {};
    const bool exists = ::lstat(next.c_str(), &entry) == 0;
    struct stat here {};
    if (::lstat(folder.c_str(), &here) != 0) return std::nullopt;
    if (!OnlyTrustedMayChange(here, exists ? &entry : nullptr)) {
      return ForeignPathPart{ForeignPathPart::Kind::Folder, folder};
    }
    // What does not exist yet is made by the run, in a folder only trusted users change;
    // what cannot be looked at cannot be used either.
    if (!exists) return std::nullopt;
    if (S_ISLNK(entry.st_mode)) {
      if (!Trusted(entry.st_uid)) return ForeignPathPart{ForeignPathPart::Kind::Link, next};
      // A longer chain, or a loop, fails to open anyway.
      if (++links > MostLinksOnAPath) return std::nullopt;
      std::optional<std::string> text = LinkText(next);
      if (!text || text->empty()) return std::nullopt;
      if ((*text)[0] == '/') folder = "/";
      std::vector<std::string> names = NamesOf(*text);
      ahead.insert(ahead.end(), names.rbegin(), names.rend());
      continue;
    }
    // Nothing lies below a file; opening the path fails.
    if (!S_ISDIR(entry.st_mode)) return std::nullopt;
    folder = next;
  }
  return std::nullopt;
}

std::unique_ptr<TargetFolder> PosixFileSystem::OpenTargetFolder(const std::string& path) {
  return OpenPosixTargetFolder(path);
}

}  // namespace vorda
