#include "platform/posix/PosixFileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/TempDir.h"

namespace vorda {
namespace {

using testing::TempDir;

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 0777;
}

TEST(PosixFileSystemTest, ProgramsGetTheRunBit) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> start;
    bool executable;
  } cases[] = {
      {"elf", {0x7f, 'E', 'L', 'F', 2, 1}, true},
      {"script", {'#', '!', '/', 'b'}, true},
      {"text", {'h', 'e', 'l', 'l', 'o'}, false},
      {"short", {0x7f}, false},
      {"empty", {}, false},
  };
  TempDir dir;
  PosixFileSystem files;
  mode_t mask = ::umask(022);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto path = dir / c.name;
    auto out = files.Create(path);
    // Written in single bytes, so the start is seen across writes.
    for (auto byte : c.start) out->Write(&byte, 1);
    out->Close();
    EXPECT_EQ(ModeOf(path), c.executable ? 0755u : 0644u);
  }
  ::umask(mask);
}

TEST(PosixFileSystemTest, OpenFailuresAreCannotOpen) {
  TempDir dir;
  PosixFileSystem files;
  try {
    files.OpenRead(dir / "missing");
    FAIL() << "no exception";
  } catch (const IoError& error) {
    EXPECT_EQ(error.Kind(), IoErrorKind::CannotOpen);
    EXPECT_EQ(error.Path(), dir / "missing");
  }
  EXPECT_THROW(files.Create(dir / "no-folder/file"), IoError);
}

TEST(PosixFileSystemTest, ReadSeekAndSize) {
  TempDir dir;
  testing::WriteFileText(dir.Path() / "f", "0123456789");
  PosixFileSystem files;
  auto in = files.OpenRead(dir / "f");
  EXPECT_EQ(in->Size(), 10u);
  in->Seek(7);
  std::uint8_t buffer[8];
  ASSERT_EQ(in->Read(buffer, sizeof buffer), 3u);
  EXPECT_EQ(buffer[0], '7');
  EXPECT_EQ(in->Read(buffer, sizeof buffer), 0u);
}

TEST(PosixFileSystemTest, FolderQueries) {
  TempDir dir;
  PosixFileSystem files;
  auto sub = dir / "sub";
  EXPECT_FALSE(files.DirectoryExists(sub));
  EXPECT_TRUE(files.CreateDirectory(sub));
  EXPECT_FALSE(files.CreateDirectory(sub));
  EXPECT_TRUE(files.DirectoryExists(sub));
  EXPECT_FALSE(files.FileExists(sub));
  testing::WriteFileText(dir.Path() / "sub/file", "x");
  EXPECT_TRUE(files.FileExists(dir / "sub/file"));
  EXPECT_TRUE(files.RemoveFile(dir / "sub/file"));
  EXPECT_FALSE(files.RemoveFile(dir / "sub/file"));
}

}  // namespace
}  // namespace vorda
