#include "platform/posix/PosixSystemServices.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/posix/DesktopEntry.h"

extern char** environ;

namespace vorda {
namespace {

// A desktop entry is a short text; anything longer is no shortcut of ours.
constexpr std::size_t MaximumShortcutSize = 64 * 1024;

bool IsAbsolute(const char* path) {
  return path != nullptr && path[0] == '/';
}

std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string ReadLinkTarget(const std::string& path) {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < buffer.size()) {
      return std::string(buffer.data(), static_cast<std::size_t>(length));
    }
    // Link targets are bounded by PATH_MAX; stop growing well beyond it.
    if (buffer.size() >= 64 * 1024) return {};
    buffer.resize(buffer.size() * 2);
  }
}

// The start of a file, up to `limit` bytes; empty when it cannot be read or is longer.
std::string ReadSmallFile(const std::string& path, std::size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > limit) {
      text.clear();
      break;
    }
  }
  ::close(fd);
  return text;
}

}  // namespace

PosixSystemServices::PosixSystemServices()
    : PosixSystemServices([](const char* name) { return std::getenv(name); }, ::geteuid() == 0) {}

PosixSystemServices::PosixSystemServices(EnvironmentLookup lookup, bool runningAsRoot)
    : lookup_(std::move(lookup)), runningAsRoot_(runningAsRoot) {}

SpaceQuery PosixSystemServices::AvailableSpace(const std::string& folder) {
  SpaceQuery query;
  struct stat info {};
  // The folder must be one the installer could enter, as it would to write into it. A
  // folder on the way that may not be searched is told apart from one that is missing.
  if (folder.empty()) {
    query.status = SpaceQuery::Status::NoFolder;
    return query;
  }
  const bool reached = ::stat(folder.c_str(), &info) == 0;
  if (!reached || !S_ISDIR(info.st_mode) || ::access(folder.c_str(), X_OK) != 0) {
    const bool denied = (!reached || S_ISDIR(info.st_mode)) && errno == EACCES;
    query.status = denied ? SpaceQuery::Status::NoAccess : SpaceQuery::Status::NoFolder;
    return query;
  }
  struct statvfs space {};
  if (::statvfs(folder.c_str(), &space) != 0) {
    query.status = SpaceQuery::Status::QueryFailed;
    return query;
  }
  std::uint64_t blocks = space.f_bavail;
  std::uint64_t blockSize = space.f_frsize != 0 ? space.f_frsize : space.f_bsize;
  query.status = SpaceQuery::Status::Available;
  query.bytes = blockSize != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / blockSize
                    ? std::numeric_limits<std::uint64_t>::max()
                    : blocks * blockSize;
  return query;
}

std::string PosixSystemServices::UserDataFolder() const {
  // Relative values are invalid by the XDG rules and would depend on the current folder.
  const char* dataHome = lookup_("XDG_DATA_HOME");
  if (IsAbsolute(dataHome)) return WithoutTrailingSeparators(dataHome);
  const char* home = lookup_("HOME");
  if (IsAbsolute(home)) return WithoutTrailingSeparators(home) + "/.local/share";
  return {};
}

std::vector<std::string> PosixSystemServices::HomeFolders() {
  std::vector<std::string> homes;
  const char* home = lookup_("HOME");
  if (IsAbsolute(home)) homes.push_back(WithoutTrailingSeparators(home));
  // Every account's, as the password database lists them (also those of a directory
  // service, through NSS).
  ::setpwent();
  while (const struct passwd* account = ::getpwent()) {
    if (IsAbsolute(account->pw_dir)) homes.push_back(WithoutTrailingSeparators(account->pw_dir));
  }
  ::endpwent();
  return homes;
}

std::string PosixSystemServices::ProgramFilesFolder() {
  if (runningAsRoot_) return "/opt/";
  std::string folder = UserDataFolder();
  if (folder.empty()) return {};
  if (folder != "/") folder += '/';
  return folder;
}

std::string PosixSystemServices::ProgramsFolder() {
  std::string folder = UserDataFolder();
  if (folder.empty()) return {};
  return JoinPath(folder == "/" ? "" : folder, "applications/");
}

std::string PosixSystemServices::ResolveShortcut(const std::string& linkPath) {
  struct stat info {};
  if (::lstat(linkPath.c_str(), &info) != 0) return {};
  if (S_ISLNK(info.st_mode)) {
    std::string target = ReadLinkTarget(linkPath);
    if (target.empty() || target.front() == '/') return target;
    // A relative target counts from the link's own folder.
    return linkPath.substr(0, linkPath.rfind('/') + 1) + target;
  }
  if (!S_ISREG(info.st_mode)) return {};
  return DesktopEntryProgram(ReadSmallFile(linkPath, MaximumShortcutSize));
}

std::vector<std::string> PosixSystemServices::ShortcutFileNames(std::string_view name) {
  return {std::string(name) + ".desktop", std::string(name) + ".lnk"};
}

std::string FindStartedProgram(const std::string& startName, const std::string& currentFolder,
                               const char* searchPath) {
  auto runnable = [](const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
  };
  auto absolute = [&](const std::string& path) {
    return path.front() == '/' ? path : JoinPath(currentFolder, path);
  };
  if (startName.empty()) return {};
  if (startName.find('/') != std::string::npos) {
    std::string path = absolute(startName);
    return runnable(path) ? path : std::string();
  }
  std::string_view folders = searchPath ? searchPath : "/bin:/usr/bin";
  for (;;) {
    std::size_t end = folders.find(':');
    std::string folder(folders.substr(0, end));
    std::string path = absolute(JoinPath(folder.empty() ? "." : folder, startName));
    if (runnable(path)) return path;
    if (end == std::string_view::npos) break;
    folders.remove_prefix(end + 1);
  }
  return {};
}

void PosixSystemServices::SetStartName(std::string startName, std::string selfLink) {
  startName_ = std::move(startName);
  selfLink_ = std::move(selfLink);
}

std::string PosixSystemServices::OwnExecutablePath() {
  std::string own = ReadLinkTarget(selfLink_);
  if (!own.empty()) {
    // The kernel marks a removed file so; a file really named so is the running one.
    constexpr std::string_view Removed = " (deleted)";
    struct stat running {};
    struct stat named {};
    if (own.ends_with(Removed) &&
        !(::stat(selfLink_.c_str(), &running) == 0 && ::stat(own.c_str(), &named) == 0 &&
          running.st_dev == named.st_dev && running.st_ino == named.st_ino)) {
      own.resize(own.size() - Removed.size());
    }
    return own;
  }
  std::string current = AbsolutePath(".");
  std::string found = FindStartedProgram(startName_, current, lookup_("PATH"));
  if (!found.empty()) return found;
  if (startName_.empty()) return selfLink_;
  if (startName_.front() == '/' || startName_.find('/') == std::string::npos) return startName_;
  return JoinPath(current, startName_);
}

std::string PosixSystemServices::OwnExecutableToRead() {
  return ::access(selfLink_.c_str(), R_OK) == 0 ? selfLink_ : OwnExecutablePath();
}

void PosixSystemServices::StartProgram(const std::string& program, const std::string& argument) {
  // Everything the child needs is made before the fork: after it, in a process that may
  // have other threads, only plain system calls are safe.
  std::string programCopy = program;
  std::string argumentCopy = argument;
  char* const arguments[] = {programCopy.data(), argumentCopy.data(), nullptr};

  posix_spawnattr_t attributes;
  if (::posix_spawnattr_init(&attributes) != 0) return;
  sigset_t noSignals;
  sigset_t allSignals;
  sigemptyset(&noSignals);
  sigfillset(&allSignals);
  // The product gets a session of its own, so it outlives the installer and its terminal,
  // and starts with no signal blocked or ignored by the installer.
  ::posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  ::posix_spawnattr_setsigmask(&attributes, &noSignals);
  ::posix_spawnattr_setsigdefault(&attributes, &allSignals);

  // A short-lived middle process starts the product and ends at once; the product is then
  // adopted by init, which reaps it, so no zombie is left behind.
  pid_t middle = ::fork();
  if (middle == 0) {
    pid_t product = 0;
    int result = ::posix_spawn(&product, arguments[0], nullptr, &attributes, arguments, environ);
    ::_exit(result == 0 ? 0 : 1);
  }
  ::posix_spawnattr_destroy(&attributes);
  if (middle < 0) return;
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace vorda
