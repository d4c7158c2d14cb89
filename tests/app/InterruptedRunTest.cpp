// The installer program interrupted from outside and short of resources, as a deployment
// tool or a shared machine would leave it: the real binary, packed with a large payload,
// started without a display.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace vorda {
namespace {

namespace fs = std::filesystem;

constexpr int BigFiles = 6;
constexpr std::uintmax_t BigSize = 16 * 1024 * 1024;
constexpr uid_t Nobody = 65534;

std::string LastLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::string last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  return last;
}

class InterruptedRunTest : public ::testing::Test {
 protected:
  // One installer for every case: packing the large payload takes a few seconds.
  static void SetUpTestSuite() {
    shared = new testing::TempDir;
    // Readable and searchable by nobody, for the cases that run the installer as nobody.
    fs::permissions(shared->Path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    fs::path product = shared->Path() / "product";
    fs::create_directories(product);
    std::ofstream(product / "erst.txt") << "zuerst\n";
    const std::string big(BigSize, 'v');
    for (int i = 1; i <= BigFiles; ++i) {
      std::ofstream(product / ("gross" + std::to_string(i) + ".dat"), std::ios::binary) << big;
    }
    auto packed = testing::RunChild(VORDA_PACK_PATH,
                                    {"create", "--fast", "-o", Installer().string(), "--stub",
                                     VORDA_SETUP_PATH, product.string()},
                                    shared->Path(), {});
    ASSERT_EQ(packed.status, 0) << packed.err;
    fs::permissions(Installer(), fs::perms::owner_all | fs::perms::others_read |
                                     fs::perms::others_exec | fs::perms::group_read |
                                     fs::perms::group_exec);
  }
  static void TearDownTestSuite() {
    delete shared;
    shared = nullptr;
  }
  static fs::path Installer() { return shared->Path() / "VORDA-setup"; }

  // Starts `arguments` (the program first) with nothing on its standard streams and
  // `environment` as its whole environment; `beforeExec` runs in the child. Everything the
  // child needs is made before the fork.
  static pid_t StartChild(std::vector<std::string> arguments, std::vector<std::string> environment,
                          const std::function<void()>& beforeExec) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& setting : environment) envp.push_back(setting.data());
    envp.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    if (beforeExec) beforeExec();
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }

  // Starts the installer unattended into `target`; `beforeExec` runs in the child.
  pid_t Start(const fs::path& target, const fs::path& log,
              const std::function<void()>& beforeExec = {}, bool leakCheck = true) {
    std::vector<std::string> environment = {"HOME=/nonexistent", "LANG=C"};
    // LeakSanitizer stops the world on a thread of its own, which a process limit forbids.
    if (!leakCheck) environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    return StartChild({Installer().string(), "--silent", "--accept-licence", "--no-start",
                       "--target", target.string(), "--log", log.string()},
                      environment, beforeExec);
  }

  // Starts the uninstaller an installation left in `target`, unattended; `beforeExec` runs in
  // the child.
  pid_t StartUninstall(const fs::path& target, const fs::path& log,
                       const std::function<void()>& beforeExec) {
    return StartChild(
        {(target / "uninstall").string(), "--uninstall", "--silent", "--log", log.string()},
        {"HOME=/nonexistent", "LANG=C"}, beforeExec);
  }

  // Runs an installer that asked to be traced before its exec system call by system call,
  // its main thread held at each, until `ready` holds; then sends `signal` to that thread
  // while it is held and lets it go. The main thread does the copying, so it takes the signal up
  // before it writes another byte, however late this process gets to run. Nothing when it was
  // signalled; else how the run ended first (-1: it could not be traced, and was killed).
  static std::optional<int> SignalWhen(pid_t pid, const std::function<bool()>& ready, int signal) {
    int status = 0;
    long passOn = 0;  // a signal of the installer's own, delivered as it came
    for (bool first = true;; first = false) {
      // Held after the exec first, then at each system call.
      if (!first && ::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(passOn)) != 0) {
        break;
      }
      if (::waitpid(pid, &status, 0) != pid) return -1;
      if (!WIFSTOPPED(status)) return Status(status);
      const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL;
      if (first &&
          ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(options)) != 0) {
        break;
      }
      passOn = 0;
      if (first) continue;
      const int stop = WSTOPSIG(status);
      if (stop == SIGTRAP) {
        // An exec (a sanitizer may run itself again): the tracing's own, never passed on.
      } else if (stop != (SIGTRAP | 0x80)) {
        passOn = stop;
      } else if (ready()) {
        // To the thread itself: a signal to the process would go to a thread not held.
        if (::syscall(SYS_tgkill, pid, pid, signal) != 0) break;
        if (::ptrace(PTRACE_DETACH, pid, nullptr, nullptr) != 0) break;
        return std::nullopt;
      }
    }
    ::kill(pid, SIGKILL);
    Wait(pid);
    return -1;
  }

  static int Status(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  static int Wait(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return Status(status);
  }

  // The installed big files, each checked whole.
  static int WholeBigFiles(const fs::path& target) {
    int whole = 0;
    for (int i = 1; i <= BigFiles; ++i) {
      fs::path file = target / ("gross" + std::to_string(i) + ".dat");
      if (!fs::exists(file)) continue;
      EXPECT_EQ(fs::file_size(file), BigSize) << file << " is half written";
      ++whole;
    }
    return whole;
  }

  static void ExpectNoTemporaryFile(const fs::path& target) {
    for (const auto& entry : fs::directory_iterator(target)) {
      std::string name = entry.path().filename().string();
      EXPECT_NE(name.back(), '_') << name << " stays";
      EXPECT_NE(name, ".vorda-install-lock") << "the lock file stays";
    }
  }

  static testing::TempDir* shared;
  testing::TempDir dir;
};

testing::TempDir* InterruptedRunTest::shared = nullptr;

// SIGINT, SIGTERM and SIGHUP halfway through the copy end the run at the next file or
// block with status 9: the file being written is removed, no temporary file stays, the
// files before stay whole, and the log ends with the outcome. The signal comes while the
// installer is held just after its first file is whole, so no load on the machine can let
// the copy run past it.
TEST_F(InterruptedRunTest, ASignalHalfwayEndsTheRunAsACancel) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    const fs::path target = dir.Path() / ("target-" + std::to_string(signal));
    const fs::path log = dir.Path() / ("log-" + std::to_string(signal));
    pid_t pid = Start(target, log, [] {
      if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(124);
    });
    ASSERT_GT(pid, 0);
    const fs::path first = target / "erst.txt";
    const std::optional<int> ended = SignalWhen(
        pid,
        [&] {
          std::error_code error;
          return fs::file_size(first, error) == std::string("zuerst\n").size();
        },
        signal);
    if (ended == 124) GTEST_SKIP() << "processes cannot be traced here";
    ASSERT_FALSE(ended) << "the installer ended with status " << *ended
                        << " before its first file was whole";
    EXPECT_EQ(Wait(pid), 9);
    ExpectNoTemporaryFile(target);
    EXPECT_EQ(testing::ReadFileText(first), "zuerst\n") << "the file before stays whole";
    EXPECT_EQ(WholeBigFiles(target), 0) << "the copy went on after the signal";
    EXPECT_EQ(LastLine(log), "outcome cancelled, exit status 9");
  }
}

// A signal during an uninstall ends it between two files with status 9 and the log's
// outcome, not with the signal's death: the lock goes, and what is left is still recorded,
// so that the uninstall can be run again to finish.
TEST_F(InterruptedRunTest, ASignalEndsAnUninstallBetweenTwoFiles) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    const fs::path target = dir.Path() / ("removed-" + std::to_string(signal));
    pid_t installing = Start(target, dir.Path() / "install.log");
    ASSERT_GT(installing, 0);
    ASSERT_EQ(Wait(installing), 0);
    const fs::path log = dir.Path() / ("uninstall-" + std::to_string(signal) + ".log");
    pid_t pid = StartUninstall(target, log, [] {
      if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(124);
    });
    ASSERT_GT(pid, 0);
    const fs::path first = target / "erst.txt";
    const std::optional<int> ended = SignalWhen(
        pid, [&] { return !fs::exists(first); }, signal);
    if (ended == 124) GTEST_SKIP() << "processes cannot be traced here";
    ASSERT_FALSE(ended) << "the uninstall ended with status " << *ended
                        << " before its first file was gone";
    EXPECT_EQ(Wait(pid), 9);
    EXPECT_EQ(WholeBigFiles(target), BigFiles) << "the removal went on after the signal";
    EXPECT_TRUE(fs::exists(target / "install-record.txt"));
    EXPECT_FALSE(fs::exists(target / ".vorda-install-lock")) << "the lock file stays";
    EXPECT_EQ(LastLine(log), "outcome cancelled, exit status 9");

    auto again = testing::RunChild(target / "uninstall", {"--uninstall", "--silent"}, dir.Path(),
                                   {"HOME=/nonexistent", "LANG=C"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_FALSE(fs::exists(target));
  }
}

// A process limit that forbids the read-ahead thread leaves the installation to stream
// every file on its one thread: it completes. As root the limit does not bind, so the
// installer runs as nobody.
TEST_F(InterruptedRunTest, AProcessLimitThatForbidsTheThreadStillInstalls) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the installer as another user";
  const fs::path target = dir.Path() / "target";
  fs::create_directories(target);
  fs::permissions(dir.Path(),
                  fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  ASSERT_EQ(::chown(target.c_str(), Nobody, Nobody), 0);
  const fs::path log = target / "install.log";
  pid_t pid = Start(
      target, log,
      [] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) {
          ::_exit(126);
        }
        // No process or thread more for this user than it already has.
        struct rlimit none = {1, 1};
        if (::setrlimit(RLIMIT_NPROC, &none) != 0) ::_exit(125);
      },
      false);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(Wait(pid), 0);
  EXPECT_EQ(WholeBigFiles(target), BigFiles);
  EXPECT_EQ(LastLine(log), "outcome installed, exit status 0");
  ExpectNoTemporaryFile(target);
}

}  // namespace
}  // namespace vorda
