// vorda-pack's operating system services on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/posix/PosixFileSystem.h"
#include "platform/posix/SignalCancel.h"
#include "tools/vorda-pack/TemporaryOutput.h"
#include "tools/vorda-pack/ToolPlatform.h"

namespace vorda::pack {

namespace fs = std::filesystem;

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

// The link's target is the full path of the running program. The overload taking an error code
// turns an unreadable link, as on a system without /proc, into an empty path instead of an
// exception.
fs::path OwnFolder() {
  std::error_code code;
  fs::path self = fs::read_symlink("/proc/self/exe", code);
  return code ? fs::path() : self.parent_path();
}

bool IsTerminal(std::FILE* stream) {
  return ::isatty(::fileno(stream)) == 1;
}

std::unique_ptr<FileSystem> NewFileSystem() {
  return std::make_unique<PosixFileSystem>();
}

void CancelOnInterrupts() {
  posix::CancelOnSignals();
}

TemporaryOutput::TemporaryOutput(const fs::path& output) {
  // mkstemp overwrites the six X's in place, so they must stay last, and path_ names the real file
  // afterwards.
  path_ = output.string() + ".tmp-XXXXXX";
  handle_ = ::mkstemp(path_.data());
  created_ = handle_ >= 0;
  if (!created_) Fail("cannot create", path_);
}

// After Finish handle_ is -1, so nothing is closed twice; created_ outlives the handle, so a
// finished file that was not renamed is still removed.
TemporaryOutput::~TemporaryOutput() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  if (created_ && !kept_) ::unlink(path_.c_str());
}

bool TemporaryOutput::Opened() const {
  return handle_ >= 0;
}

// Reads errno, so it must be called before another system call can change it.
void TemporaryOutput::Fail(const std::string& what, const std::string& path) {
  problem_ = what + " " + path + ": " + std::strerror(errno);
}

bool TemporaryOutput::Write(const void* data, std::size_t size) {
  auto bytes = static_cast<const char*>(data);
  while (size > 0) {
    // write may take fewer bytes than asked: if 4 of 10 go out, the next pass offers the other 6.
    ssize_t put = ::write(static_cast<int>(handle_), bytes, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write", path_);
      return false;
    }
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

bool TemporaryOutput::Finish() {
  int fd = static_cast<int>(handle_);
  // mkstemp gives the owner read and write access only, hence the explicit mode: a mask of 022
  // yields 0755, one of 077 yields 0700.
  bool ok = ::fchmod(fd, 0755 & ~StartingFileModeMask()) == 0 && ::fsync(fd) == 0;
  if (!ok) Fail("cannot write", path_);
  // The descriptor is closed even after a failure, but a second error does not replace the first
  // one in problem_.
  if (::close(fd) != 0 && ok) {
    Fail("cannot write", path_);
    ok = false;
  }
  handle_ = -1;
  return ok;
}

bool TemporaryOutput::RenameTo(const fs::path& output) {
  if (::rename(path_.c_str(), output.c_str()) != 0) {
    Fail("cannot rename the finished installer to", output.string());
    return false;
  }
  kept_ = true;
  return true;
}

}  // namespace vorda::pack
