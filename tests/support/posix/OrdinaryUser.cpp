/*
 * Runs the body in a forked child that gives up root first and sends its text back through a pipe,
 * while its exit status tells whether the drop failed, the body threw or it ended well. The child
 * leaves through _exit, as it holds a copy of the whole test process. The parent reads to the end
 * of the pipe before it waits; otherwise a result larger than the pipe's buffer would block both
 * for good.
 */
#include "tests/support/OrdinaryUser.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

namespace vorda::testing {
namespace {

constexpr uid_t nobody = 65534;
constexpr int cannotDrop = 100;
constexpr int threw = 101;

// write may take only part of the text or be interrupted by a signal, so the loop goes on from
// done; on another error the rest of the text is dropped.
void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

}  // namespace

OrdinaryUserRun RunAsOrdinaryUser(const std::function<std::string()>& body) {
  OrdinaryUserRun run;
  int channel[2];
  if (::pipe(channel) != 0) {
    run.problem = "cannot make a pipe";
    return run;
  }
  pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    // The groups go before the user: after setuid the process no longer has the right to change
    // them.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)) {
      ::_exit(cannotDrop);
    }
    int status = 0;
    std::string result;
    try {
      result = body();
    } catch (const std::exception& error) {
      result = error.what();
      status = threw;
    } catch (...) {
      status = threw;
    }
    WriteAll(channel[1], result);
    ::close(channel[1]);
    // No destructors of the test's objects, which the parent still owns.
    ::_exit(status);
  }
  ::close(channel[1]);
  if (child < 0) {
    ::close(channel[0]);
    run.problem = "cannot fork";
    return run;
  }
  std::string result;
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(channel[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // 0 means that no write end is open any more, which is why the parent closed its own
    // channel[1] first; with that open, read would wait for ever.
    if (got <= 0) break;
    result.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) {
    run.problem = "the child did not exit normally (status " + std::to_string(status) + ")";
  } else if (WEXITSTATUS(status) == cannotDrop) {
    run.problem = "could not drop to nobody";
  } else if (WEXITSTATUS(status) == threw) {
    run.problem = "the body threw: " + result;
  } else {
    run.ran = true;
    run.result = std::move(result);
  }
  return run;
}

void LetEveryoneThrough(const std::filesystem::path& folder) {
  std::filesystem::permissions(
      folder, std::filesystem::perms::group_exec | std::filesystem::perms::others_exec,
      std::filesystem::perm_options::add);
}

}  // namespace vorda::testing
