// The installer program interrupted from outside and short of resources, as a deployment
// tool or a shared machine would leave it: the real binary, packed with a payload large
// enough to be still copying when a signal comes, started without a display.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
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

  // Starts the installer unattended into `target`; `beforeExec` runs in the child.
  pid_t Start(const fs::path& target, const fs::path& log,
              const std::function<void()>& beforeExec = {}, bool leakCheck = true) {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    if (beforeExec) beforeExec();
    const std::string program = Installer().string();
    const std::string targetText = target.string();
    const std::string logText = log.string();
    const char* argv[] = {program.c_str(), "--silent",      "--accept-licence",
                          "--no-start",    "--target",      targetText.c_str(),
                          "--log",         logText.c_str(), nullptr};
    // LeakSanitizer stops the world on a thread of its own, which a process limit forbids.
    const char* env[] = {"HOME=/nonexistent", "LANG=C",
                         leakCheck ? nullptr : "ASAN_OPTIONS=detect_leaks=0", nullptr};
    ::execve(program.c_str(), const_cast<char* const*>(argv), const_cast<char* const*>(env));
    ::_exit(127);
  }

  static int Wait(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
// files before stay whole, and the log ends with the outcome.
TEST_F(InterruptedRunTest, ASignalHalfwayEndsTheRunAsACancel) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    const fs::path target = dir.Path() / ("target-" + std::to_string(signal));
    const fs::path log = dir.Path() / ("log-" + std::to_string(signal));
    pid_t pid = Start(target, log);
    ASSERT_GT(pid, 0);
    // The first file is in place: the copy has begun.
    for (int i = 0; i < 20000 && !fs::exists(target / "erst.txt"); ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_EQ(::kill(pid, signal), 0);
    EXPECT_EQ(Wait(pid), 9);
    ExpectNoTemporaryFile(target);
    EXPECT_LT(WholeBigFiles(target), BigFiles) << "the signal came after the copy";
    EXPECT_EQ(LastLine(log), "outcome cancelled, exit status 9");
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
