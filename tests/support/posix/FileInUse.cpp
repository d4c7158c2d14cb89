/*
 * Keeps a file in use by copying /bin/sleep to the path and running the copy, which occupies it
 * for up to 60 seconds or until Release kills the process.
 */
#include "tests/support/FileInUse.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace vorda::testing {

FileInUse::FileInUse(const std::string& path) {
  std::filesystem::copy_file("/bin/sleep", path);
  char name[] = "in-use";
  char seconds[] = "60";
  char* argv[] = {name, seconds, nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) {
    throw std::runtime_error("cannot start " + path);
  }
  handle_ = pid;
  inUse_ = true;
}

FileInUse::~FileInUse() {
  Release();
}

void FileInUse::Release() {
  // The destructor calls Release again after an explicit call; the flag keeps a process id that
  // was already reaped from being killed.
  if (!inUse_) return;
  auto pid = static_cast<pid_t>(handle_);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  inUse_ = false;
}

}  // namespace vorda::testing
