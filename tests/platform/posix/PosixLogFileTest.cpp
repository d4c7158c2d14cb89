// The log file of a run on POSIX: what CreateLog makes or empties, what it refuses without
// touching, and that each write reaches the file before the log is closed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/posix/PosixFileSystem.h"
#include "tests/support/TempDir.h"

namespace vorda {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileText;
using testing::TempDir;
using testing::WriteFileText;

constexpr uid_t nobody = 65534;

void Write(OutputFile& file, const std::string& text) {
  file.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(PosixLogFileTest, MakesOrEmptiesOnlyAPlainFileOfTheUsersOwn) {
  struct Case {
    const char* name;
    // Sets up the log's name "run.log" in `dir`, with "other.txt" beside it.
    std::function<void(const fs::path& dir)> prepare;
    const char* refusal;  // part of the error; nullptr: the log is made
    bool needsRoot = false;
  };
  const Case cases[] = {
      {"a new file", [](const fs::path&) {}, nullptr},
      {"an old log of the user's", [](const fs::path& d) { WriteFileText(d / "run.log", "old\n"); },
       nullptr},
      {"a link to another file",
       [](const fs::path& d) { fs::create_symlink(d / "other.txt", d / "run.log"); },
       "it is a symbolic link"},
      {"a link to a missing file",
       [](const fs::path& d) { fs::create_symlink(d / "missing.txt", d / "run.log"); },
       "it is a symbolic link"},
      {"a relative link", [](const fs::path& d) { fs::create_symlink("other.txt", d / "run.log"); },
       "it is a symbolic link"},
      {"a hard link to another file",
       [](const fs::path& d) { fs::create_hard_link(d / "other.txt", d / "run.log"); },
       "more than one name"},
      {"a FIFO", [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "run.log").c_str(), 0666), 0); },
       "not a regular file"},
      {"a folder", [](const fs::path& d) { fs::create_directory(d / "run.log"); },
       "cannot create the log"},
      {"another user's file, writable by all",
       [](const fs::path& d) {
         WriteFileText(d / "run.log", "their log\n");
         fs::permissions(d / "run.log", fs::perms::all);
         ASSERT_EQ(::chown((d / "run.log").c_str(), nobody, nobody), 0);
       },
       "belongs to another user", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) continue;  // only root can give a file away
    TempDir dir;
    WriteFileText(dir.Path() / "other.txt", "not the log's\n");
    c.prepare(dir.Path());
    const auto before = fs::symlink_status(dir.Path() / "run.log").type();
    const std::string beforeText = fs::is_regular_file(dir.Path() / "run.log")
                                       ? ReadFileText(dir.Path() / "run.log")
                                       : std::string();
    PosixFileSystem files;
    if (c.refusal) {
      try {
        files.CreateLog(dir / "run.log");
        ADD_FAILURE() << "the log was made";
      } catch (const IoError& error) {
        EXPECT_EQ(error.Kind(), IoErrorKind::CannotOpen);
        EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find(dir / "run.log"), std::string::npos)
            << error.what();
      }
      // Nothing changed: not the name, not what it leads to, and nothing made beside.
      EXPECT_EQ(fs::symlink_status(dir.Path() / "run.log").type(), before);
      if (before == fs::file_type::regular) {
        EXPECT_EQ(ReadFileText(dir.Path() / "run.log"), beforeText);
      }
      EXPECT_EQ(ReadFileText(dir.Path() / "other.txt"), "not the log's\n");
      EXPECT_FALSE(fs::exists(dir.Path() / "missing.txt"));
      continue;
    }
    auto log = files.CreateLog(dir / "run.log");
    EXPECT_EQ(ReadFileText(dir.Path() / "run.log"), "") << "an old log is emptied";
    Write(*log, "start\n");
    log->Close();
    EXPECT_EQ(ReadFileText(dir.Path() / "run.log"), "start\n");
    EXPECT_EQ(ReadFileText(dir.Path() / "other.txt"), "not the log's\n");
  }
}

TEST(PosixLogFileTest, EveryWriteReachesTheFileAtOnce) {
  TempDir dir;
  PosixFileSystem files;
  auto log = files.CreateLog(dir / "run.log");
  Write(*log, "start\n");
  // Read while the log is still open, as after a run that was killed.
  EXPECT_EQ(ReadFileText(dir.Path() / "run.log"), "start\n");
  Write(*log, "file a 1 bytes\n");
  EXPECT_EQ(ReadFileText(dir.Path() / "run.log"), "start\nfile a 1 bytes\n");
}

}  // namespace
}  // namespace vorda
