#include "platform/posix/PosixFileSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "tests/support/CurrentFolder.h"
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
    // The run bits go by the mask the process started with.
    EXPECT_EQ(ModeOf(path), c.executable ? 0755u & ~StartingFileModeMask() : 0644u);
  }
  ::umask(mask);
}

std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + i / 251);
  return bytes;
}

// CopyFrom copies inside the kernel between the platform's own files; what lands in the
// target is what reading and writing would have put there, wherever the source stands and
// whatever was written or read ahead around the copy.
TEST(PosixFileSystemTest, CopyFromCopiesExactlyWhatReadingWouldGive) {
  struct Case {
    const char* name;
    std::size_t sourceSize;
    std::uint64_t from;     // where the source is positioned
    std::size_t readFirst;  // bytes read through the buffer before the copy
    std::uint64_t size;     // asked to copy
    std::uint64_t copied;   // expected
  } cases[] = {
      {"whole file", 70000, 0, 0, 70000, 70000},
      {"from an offset", 70000, 1025, 0, 3001, 3001},
      {"past the end stops at the end", 5000, 4000, 0, 1u << 20, 1000},
      {"at the end copies nothing", 5000, 5000, 0, 10, 0},
      {"nothing asked", 5000, 0, 0, 0, 0},
      {"after bytes read ahead", 200000, 100, 10, 150000, 150000},
  };
  TempDir dir;
  PosixFileSystem files;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto data = Pattern(c.sourceSize);
    testing::WriteFileBytes(dir / "source", data);
    auto source = files.OpenRead(dir / "source");
    source->Seek(c.from);
    const std::vector<std::uint8_t> around = {'a', 'b'};
    // Read in single bytes: all but the first come out of the buffer's read-ahead.
    for (std::size_t i = 0; i < c.readFirst; ++i) {
      std::uint8_t byte = 0;
      ASSERT_EQ(source->Read(&byte, 1), 1u);
    }
    auto target = files.Create(dir / "target");
    target->Write(around.data(), around.size());
    EXPECT_EQ(target->CopyFrom(*source, c.size), c.copied);
    target->Write(around.data(), around.size());
    target->Close();

    auto start = data.begin() + static_cast<std::ptrdiff_t>(c.from + c.readFirst);
    std::vector<std::uint8_t> expected = {'a', 'b', 'a', 'b'};
    expected.insert(expected.begin() + 2, start, start + static_cast<std::ptrdiff_t>(c.copied));
    EXPECT_EQ(testing::ReadFileBytes(dir / "target"), expected);
    // The source's position has moved past the copied bytes.
    std::uint8_t next = 0;
    if (c.from + c.readFirst + c.copied < c.sourceSize) {
      ASSERT_EQ(source->Read(&next, 1), 1u);
      EXPECT_EQ(next, *(start + static_cast<std::ptrdiff_t>(c.copied)));
    } else {
      EXPECT_EQ(source->Read(&next, 1), 0u);
    }
  }
}

TEST(PosixFileSystemTest, ACopiedProgramGetsTheRunBit) {
  TempDir dir;
  PosixFileSystem files;
  mode_t mask = ::umask(022);
  // Large enough for the kernel to copy it.
  std::vector<std::uint8_t> program = {0x7f, 'E', 'L', 'F', 2, 1, 1, 0};
  program.resize(200000, 0x90);
  testing::WriteFileBytes(dir / "source", program);
  auto source = files.OpenRead(dir / "source");
  auto target = files.Create(dir / "program");
  EXPECT_EQ(target->CopyFrom(*source, program.size()), program.size());
  target->Close();
  EXPECT_EQ(ModeOf(dir / "program"), 0755u & ~StartingFileModeMask());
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

// Files are opened without blocking, so that a FIFO at the name fails at once, and then
// left blocking again: a read of a file must never come back empty-handed with EAGAIN.
TEST(PosixFileSystemTest, FilesOpenedToReadAreBlocking) {
  TempDir dir;
  testing::WriteFileText(dir.Path() / "f", "0123456789");
  PosixFileSystem files;
  auto folder = files.OpenTargetFolder(dir.Path().string());
  std::unique_ptr<InputFile> opened[] = {files.OpenRead(dir / "f"), folder->OpenRead("f")};
  for (auto& file : opened) {
    auto handle = file->NativeHandle();
    ASSERT_TRUE(handle);
    const int flags = ::fcntl(static_cast<int>(*handle), F_GETFL);
    ASSERT_GE(flags, 0);
    EXPECT_EQ(flags & O_NONBLOCK, 0);
    EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
  }
}

// What --target and --log are made into: absolute from the current folder, "." and ".."
// taken by name, doubled slashes dropped, never a trailing slash but at the root.
TEST(PosixFileSystemTest, AbsolutePaths) {
  TempDir dir;
  std::filesystem::create_directories(dir.Path() / "cur" / "sub");
  const std::string current = std::filesystem::canonical(dir.Path() / "cur").string();
  const std::string parent = std::filesystem::path(current).parent_path().string();
  testing::CurrentFolder inside(current);
  struct Case {
    std::string path;
    std::string absolute;
  } cases[] = {
      {"/opt/VORDA", "/opt/VORDA"},
      {"/opt//VORDA/./neu/../", "/opt/VORDA"},
      {"/..", "/"},
      {"/", "/"},
      {"VORDA", current + "/VORDA"},
      {"./sub//x/", current + "/sub/x"},
      {".", current},
      {"../daneben", parent + "/daneben"},
      {"sub/../../cur", current},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(AbsolutePath(c.path), c.absolute);
  }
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

// The walk that finds a part of a path another user controls, on a real tree. Root can
// give folders and links to nobody; an ordinary user cannot, and runs the rows that need
// no other owner (a folder open to all, the sticky rule, links of the user's own).
TEST(PosixFileSystemTest, APathThatAnotherUserControlsIsFoundWhereverItLies) {
  namespace fs = std::filesystem;
  constexpr uid_t nobody = 65534;
  constexpr gid_t nogroup = 65534;
  const bool root = ::geteuid() == 0;
  TempDir dir;
  PosixFileSystem files;
  // The offending parts are named as reached, links before them resolved.
  const std::string top = fs::canonical(dir.Path()).string();
  auto folder = [&](const std::string& name, mode_t mode) {
    fs::create_directories(top + "/" + name);
    EXPECT_EQ(::chmod((top + "/" + name).c_str(), mode), 0);
  };
  auto link = [&](const std::string& name, const std::string& to) {
    fs::create_symlink(to, top + "/" + name);
  };
  auto giveToNobody = [&](const std::string& name) {
    EXPECT_EQ(::lchown((top + "/" + name).c_str(), nobody, nogroup), 0) << name;
  };
  using Kind = ForeignPathPart::Kind;
  struct Case {
    const char* name;
    bool needsRoot;
    std::function<void()> make;  // in a folder of the case's own, named after the row
    std::string path;            // below that folder
    std::optional<Kind> kind;    // nothing: no part found
    std::string part;            // below that folder; "" for the folder itself
  };
  const Case cases[] = {
      {"a folder on the way of another owner", true,
       [&] {
         folder("c1/theirs", 0755);
         giveToNobody("c1/theirs");
       },
       "theirs/VORDA", Kind::Folder, "theirs"},
      {"a folder on the way open to all", false, [&] { folder("c2/open", 0777); }, "open/VORDA",
       Kind::Folder, "open"},
      {"a folder on the way that another group may write", true,
       [&] {
         folder("c3/shared", 0775);
         EXPECT_EQ(::chown((top + "/c3/shared").c_str(), 0, nogroup), 0);
       },
       "shared/VORDA", Kind::Folder, "shared"},
      {"a folder on the way that the user's own group may write", false,
       [&] {
         folder("c4/ours", 0775);
         EXPECT_EQ(::chown((top + "/c4/ours").c_str(), ::geteuid(), ::getegid()), 0);
       },
       "ours/VORDA", std::nullopt, ""},
      {"a sticky folder open to all, the entry the user's", false,
       [&] {
         folder("c5/tmp", 01777);
         folder("c5/tmp/mine", 0755);
       },
       "tmp/mine/VORDA", std::nullopt, ""},
      {"a sticky folder open to all, the entry yet to be made", false,
       [&] { folder("c6/tmp", 01777); }, "tmp/new/VORDA", std::nullopt, ""},
      {"a sticky folder open to all, the entry another user's", true,
       [&] {
         folder("c7/tmp", 01777);
         folder("c7/tmp/VORDA", 0755);
         giveToNobody("c7/tmp/VORDA");
       },
       "tmp/VORDA", Kind::Folder, "tmp"},
      {"a sticky folder open to all of another owner", true,
       [&] {
         folder("c8/tmp", 01777);
         giveToNobody("c8/tmp");
         folder("c8/tmp/mine", 0755);
       },
       "tmp/mine/VORDA", Kind::Folder, "tmp"},
      {"another user's link at the end", true,
       [&] {
         folder("c9/real", 0755);
         link("c9/VORDA", "real");
         giveToNobody("c9/VORDA");
       },
       "VORDA", Kind::Link, "VORDA"},
      {"another user's link on the way", true,
       [&] {
         folder("c10/real", 0755);
         link("c10/via", "real");
         giveToNobody("c10/via");
       },
       "via/VORDA", Kind::Link, "via"},
      {"the user's own link, followed to a folder open to all", false,
       [&] {
         folder("c11/open/real", 0755);
         EXPECT_EQ(::chmod((top + "/c11/open").c_str(), 0777), 0);
         link("c11/VORDA", top + "/c11/open/real");
       },
       "VORDA", Kind::Folder, "open"},
      {"the user's own link to a sound folder", false,
       [&] {
         folder("c12/real", 0755);
         link("c12/VORDA", "real");
       },
       "VORDA", std::nullopt, ""},
      {"a chain of the user's links ending in another user's", true,
       [&] {
         folder("c13/real", 0755);
         link("c13/first", "second");
         link("c13/second", top + "/c13/third");
         link("c13/third", "real");
         giveToNobody("c13/third");
       },
       "first/VORDA", Kind::Link, "third"},
      {"a chain of the user's links with .. in them", false,
       [&] {
         folder("c14/sub", 0755);
         folder("c14/open/real", 0755);
         EXPECT_EQ(::chmod((top + "/c14/open").c_str(), 0777), 0);
         link("c14/first", "sub/second");
         link("c14/sub/second", "../open/real");
       },
       "first/VORDA", Kind::Folder, "open"},
      {"a missing tail", false, [&] { folder("c15", 0755); }, "missing/more/VORDA", std::nullopt,
       ""},
      {"a missing tail below a folder open to all", false, [&] { folder("c16/open", 0777); },
       "open/missing/VORDA", Kind::Folder, "open"},
      {"the target itself of another user's, reached by a link of the user's", true,
       [&] {
         folder("c17/theirs", 0777);
         giveToNobody("c17/theirs");
         link("c17/VORDA", "theirs");
       },
       "VORDA", std::nullopt, ""},
      {"a loop of links", false, [&] { link("c18", "c18"); }, "VORDA", std::nullopt, ""},
  };
  int ran = 0;
  for (const auto& c : cases) {
    if (c.needsRoot && !root) continue;
    SCOPED_TRACE(c.name);
    ++ran;
    c.make();
    const std::string base = top + "/c" + std::to_string(&c - cases + 1);
    std::optional<ForeignPathPart> found = files.ForeignPartOf(base + "/" + c.path);
    ASSERT_EQ(found.has_value(), c.kind.has_value()) << (found ? found->path : "");
    if (!found) continue;
    EXPECT_EQ(found->kind, *c.kind);
    EXPECT_EQ(found->path, base + "/" + c.part);
  }
  EXPECT_GT(ran, 0);
  // The root itself is root's.
  EXPECT_EQ(files.ForeignPartOf("/"), std::nullopt);
}

TEST(PosixFileSystemTest, TheResolvedPathFollowsEveryLink) {
  namespace fs = std::filesystem;
  TempDir dir;
  PosixFileSystem files;
  const std::string top = fs::canonical(dir.Path()).string();
  fs::create_directories(top + "/vorda-1.0/sub");
  fs::create_symlink("vorda-1.0", top + "/vorda");
  EXPECT_EQ(files.ResolvedPath(top + "/vorda"), top + "/vorda-1.0");
  EXPECT_EQ(files.ResolvedPath(top + "/vorda/sub/.."), top + "/vorda-1.0");
  EXPECT_EQ(files.ResolvedPath(top + "/missing/x"), top + "/missing/x");
}

}  // namespace
}  // namespace vorda
