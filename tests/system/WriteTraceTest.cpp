// The trace that the whole installations rely on: it must see a write by any thread of
// the traced program and by the calls that change a file through its descriptor, and must
// not count a process the program started (the installed product).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/TempDir.h"
#include "tests/system/WriteTrace.h"

namespace vorda::testing {
namespace {

namespace fs = std::filesystem;

bool Names(const std::vector<std::string>& lines, const fs::path& path) {
  for (const auto& line : lines) {
    if (line.find(path.string()) != std::string::npos) return true;
  }
  return false;
}

TEST(WriteTraceTest, SeesEveryThreadAndTheDescriptorCallsButNotAStartedProcess) {
  TempDir dir;
  const fs::path allowed = dir.Path() / "allowed";
  const fs::path outside = dir.Path() / "outside";
  fs::create_directories(allowed);
  fs::create_directories(outside);
  // An existing file outside, changed only through a descriptor opened for reading.
  const fs::path existing = outside / "changed through its descriptor";
  ::close(::open(existing.c_str(), O_WRONLY | O_CREAT, 0644));
  int readOnly = ::open(existing.c_str(), O_RDONLY);
  ASSERT_GE(readOnly, 0);

  WriteTrace trace(dir.Path() / "trace");
  ASSERT_TRUE(trace.Attached()) << trace.Problem();
  ::close(::open((allowed / "by the main thread").c_str(), O_WRONLY | O_CREAT, 0644));
  std::thread worker([&] {
    ::close(::open((outside / "by a thread").c_str(), O_WRONLY | O_CREAT, 0644));
    std::thread later([&] { fs::create_directory(outside / "by a thread's thread"); });
    later.join();
  });
  worker.join();
  ::fchmod(readOnly, 0600);
  ::futimens(readOnly, nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(::open((outside / "by a started process").c_str(), O_WRONLY | O_CREAT, 0644));
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  const auto writes = trace.Stop();
  ::close(readOnly);

  const auto lines = WritesOutside(writes, allowed);
  EXPECT_TRUE(Names(lines, outside / "by a thread")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(Names(lines, outside / "by a thread's thread")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(Names(lines, existing)) << ::testing::PrintToString(lines);
  std::size_t descriptorCalls = 0;
  for (const auto& line : lines) {
    descriptorCalls += line.rfind("fchmod(", 0) == 0 || line.rfind("utimensat(", 0) == 0;
  }
  EXPECT_EQ(descriptorCalls, 2u) << ::testing::PrintToString(lines);
  EXPECT_FALSE(Names(lines, outside / "by a started process")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(fs::exists(outside / "by a started process"));
  EXPECT_FALSE(Names(lines, allowed / "by the main thread"));
  EXPECT_TRUE(
      Names(WritesOutside(writes, dir.Path() / "elsewhere"), allowed / "by the main thread"));
}

}  // namespace
}  // namespace vorda::testing
