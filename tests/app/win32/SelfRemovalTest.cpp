/*
 * Checks how an uninstaller hands its work to a copy in a temporary folder, and how what such runs
 * leave behind is cleared away. The HandOverTest cases start the probe program as a child process,
 * then judge it by its exit status, its report file and what is left on disk. The process that
 * hands over returns before the report is written, so a report comes from the process that did the
 * work, and its first line tells where that one ran. The last test calls the clean-up directly, on
 * folders it makes itself.
 */
#include "app/win32/SelfRemoval.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/WideText.h"
#include "platform/win32/WindowsApi.h"
#include "tests/platform/win32/Links.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace vorda {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::Utf8;

// Gives bare names, not paths, of the direct entries of root, in whatever order the file system
// lists them. A root that does not exist makes the iterator throw, so it must be made first.
std::vector<std::string> HandOverFolders(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(root)) {
    std::string name = Utf8(entry.path().filename());
    if (name.starts_with(win32::HandOverFolderPrefix)) found.push_back(name);
  }
  return found;
}

// Splits at newlines and drops them: "own=a\ncwd=b\n" gives "own=a" and "cwd=b", and no empty line
// at the end. The text must end in a newline, as the probe's report does, because the next start
// is counted from the newline found. An empty text gives no lines.
std::vector<std::string> ReportLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::string text = testing::ReadFileText(path);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// An installation's folder with the stand-in uninstaller in it, and a temporary folder of
// the test's own for the hand-over.
class HandOverTest : public ::testing::Test {
 protected:
  HandOverTest() {
    fs::create_directories(root_);
    fs::create_directories(folder_);
    // A copy is used because the runs move and delete the program they start. It must be called
    // uninstall.exe, the name the probe looks for in the folder when it reports "uninstaller
    // there".
    fs::copy_file(fs::path(VORDA_HAND_OVER_PROBE), uninstaller_);
  }

  testing::ChildResult Run(const std::vector<std::string>& arguments) {
    // The variable makes the probe use root_ and not the machine's temporary folder, so the
    // folders counted there come from this test alone.
    return testing::RunChild(uninstaller_, arguments, dir_.Path(),
                             {"VORDA_HAND_OVER_ROOT=" + Utf8(root_)});
  }

  // Must stay the first field: the initializers below build their paths from it, and fields are
  // initialized in the order of their declaration.
  TempDir dir_;
  fs::path root_ = dir_.Path() / "Temp";
  // The spaces and the bytes beyond ASCII show whether the path survives quoting and conversion on
  // its way through the command line into the report.
  fs::path folder_ = dir_.Path() / "V O R D A \xC3\x84";
  fs::path uninstaller_ = folder_ / "uninstall.exe";
  fs::path report_ = dir_.Path() / "report.txt";
};

TEST_F(HandOverTest, TheCopyRunsOutsideTheFolderAndItsStatusIsReturned) {
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    int status;
    bool removesFolder;
  } cases[] = {
      {"completed, the folder taken away", {"--exit", "0", "--remove-folder"}, 0, true},
      {"completed, the folder kept (files of the user in it)", {"--exit", "0"}, 0, false},
      {"refused", {"--uninstall", "--silent", "--exit", "3"}, 3, false},
      {"a file in use", {"--uninstall", "--exit", "5"}, 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A case that ended with 0 has left no uninstaller, and the first one no folder either, so
    // both are put back here. After a refused case the same file is used again, which also shows
    // that the returned uninstaller still runs.
    if (!fs::exists(uninstaller_)) {
      fs::create_directories(folder_);
      fs::copy_file(fs::path(VORDA_HAND_OVER_PROBE), uninstaller_);
    }
    const auto original = testing::ReadFileBytes(uninstaller_);
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--report", Utf8(report_), "--log", "relative.log"});
    auto result = Run(arguments);
    ASSERT_EQ(result.status, c.status) << result.err;

    // What the copy saw: itself in a new folder of the hand-over's, the folder named
    // absolutely, the uninstaller out of the folder, and its own folder as the current one.
    auto lines = ReportLines(report_);
    // Guards the indexing below, which counts back up to three lines from the end and reads the
    // first one.
    ASSERT_GE(lines.size(), 4u);
    fs::path copy = fs::path(win32::ToWide(lines[0].substr(4)));
    EXPECT_EQ(copy.filename(), "uninstall.exe");
    EXPECT_TRUE(fs::equivalent(copy.parent_path().parent_path(), root_)) << lines[0];
    EXPECT_TRUE(Utf8(copy.parent_path().filename()).starts_with(win32::HandOverFolderPrefix));
    std::vector<std::string> expectedArguments;
    // The copy must be told to uninstall, so the option is expected in front unless the caller
    // gave it first. The folder is expected at the end as --target, since the copy's own folder is
    // no longer the one to uninstall.
    if (c.arguments.front() != "--uninstall") expectedArguments.push_back("arg=--uninstall");
    for (const auto& argument : c.arguments) expectedArguments.push_back("arg=" + argument);
    expectedArguments.insert(expectedArguments.end(),
                             {"arg=--report", "arg=" + Utf8(report_), "arg=--log",
                              "arg=relative.log", "arg=--target", "arg=" + Utf8(folder_)});
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end() - (c.removesFolder ? 3 : 2)),
              expectedArguments);
    EXPECT_EQ(lines[lines.size() - (c.removesFolder ? 3 : 2)], "uninstaller there=no");
    EXPECT_EQ(lines[lines.size() - (c.removesFolder ? 2 : 1)], "cwd=" + Utf8(copy.parent_path()));
    if (c.removesFolder) {
      EXPECT_EQ(lines.back(), "folder removed=yes");
    }

    // Afterwards: a completed uninstall leaves no uninstaller; any other gets it back.
    if (c.status == 0) {
      EXPECT_FALSE(fs::exists(uninstaller_));
    } else {
      ASSERT_TRUE(fs::exists(uninstaller_));
      EXPECT_EQ(testing::ReadFileBytes(uninstaller_), original);
      EXPECT_TRUE(HandOverFolders(root_).empty());
    }
    EXPECT_EQ(fs::exists(folder_), !c.removesFolder);
    // Otherwise the next case could read this report if its own copy wrote none.
    fs::remove(report_);
  }
  // What a completed hand-over leaves goes with the next start of the program.
  fs::create_directories(folder_);
  fs::copy_file(fs::path(VORDA_HAND_OVER_PROBE), folder_ / "VORDA-setup.exe");
  auto result =
      testing::RunChild(folder_ / "VORDA-setup.exe", {"--target", Utf8(dir_.Path()), "--exit", "0"},
                        dir_.Path(), {"VORDA_HAND_OVER_ROOT=" + Utf8(root_)});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(HandOverFolders(root_), std::vector<std::string>{});
}

TEST_F(HandOverTest, StartedFromElsewhereItRunsInPlace) {
  fs::path elsewhere = dir_.Path() / "Downloads";
  fs::create_directories(elsewhere);
  fs::copy_file(fs::path(VORDA_HAND_OVER_PROBE), elsewhere / "VORDA-setup.exe");
  auto result = testing::RunChild(
      elsewhere / "VORDA-setup.exe",
      {"--uninstall", "--target", Utf8(folder_), "--exit", "0", "--report", Utf8(report_)},
      dir_.Path(), {"VORDA_HAND_OVER_ROOT=" + Utf8(root_)});
  EXPECT_EQ(result.status, 0);
  auto lines = ReportLines(report_);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(
      fs::equivalent(fs::path(win32::ToWide(lines[0].substr(4))), elsewhere / "VORDA-setup.exe"));
  // The target still holds its uninstaller, because the program that was started is another file
  // and had nothing to move out.
  EXPECT_TRUE(fs::exists(uninstaller_)) << "not the uninstaller's own run";
  EXPECT_TRUE(HandOverFolders(root_).empty());
}

// Without a temporary folder to hand over to, the uninstall does not run in place, where
// it could not take its own file away: it ends with 5, saying why, and nothing is touched.
TEST_F(HandOverTest, AHandOverThatCannotBeginEndsWith5AndRemovesNothing) {
  // A plain file is given as the temporary root, so no folder can be made below it.
  testing::WriteFileText(root_ / "not a folder", "x");
  const auto original = testing::ReadFileBytes(uninstaller_);
  auto result =
      testing::RunChild(uninstaller_, {"--exit", "0", "--report", Utf8(report_)}, dir_.Path(),
                        {"VORDA_HAND_OVER_ROOT=" + Utf8(root_ / "not a folder")});
  EXPECT_EQ(result.status, 5);
  EXPECT_NE(result.err.find("cannot hand over: cannot make a folder in"), std::string::npos)
      << result.err;
  // The probe writes its report only after the point where a failed hand-over returns, so a
  // missing report shows that the work was not begun.
  EXPECT_FALSE(fs::exists(report_)) << "the uninstall ran in place";
  ASSERT_TRUE(fs::exists(uninstaller_));
  EXPECT_EQ(testing::ReadFileBytes(uninstaller_), original);
  EXPECT_TRUE(HandOverFolders(root_).empty());
}

// An unfinished uninstall whose uninstaller cannot go back to its place (the folder gone,
// a file in its stead) keeps it where it was moved, with a note, and no later start's
// clean-up takes it.
TEST_F(HandOverTest, AnUninstallerThatCannotGoBackIsNeverDeleted) {
  const auto original = testing::ReadFileBytes(uninstaller_);
  // The copy can replace the folder with a file because the uninstaller, the one thing in it, has
  // already been moved out. Status 3 then asks for it to be put back, which the file prevents.
  auto result = Run({"--exit", "3", "--take-place"});
  EXPECT_EQ(result.status, 3) << result.err;
  EXPECT_FALSE(fs::exists(uninstaller_));
  const auto folders = HandOverFolders(root_);
  ASSERT_EQ(folders.size(), 1u);
  const fs::path kept = root_ / folders.front();
  ASSERT_TRUE(fs::exists(kept / "uninstall.exe"));
  EXPECT_EQ(testing::ReadFileBytes(kept / "uninstall.exe"), original);
  EXPECT_NE(testing::ReadFileText(kept / "uninstaller-of.txt").find(Utf8(folder_)),
            std::string::npos);

  fs::path elsewhere = dir_.Path() / "Downloads";
  fs::create_directories(elsewhere);
  fs::copy_file(fs::path(VORDA_HAND_OVER_PROBE), elsewhere / "VORDA-setup.exe");
  // The probe clears leftovers before anything else at each start, so this run puts the kept
  // folder to the test.
  auto later = testing::RunChild(elsewhere / "VORDA-setup.exe",
                                 {"--target", Utf8(dir_.Path()), "--exit", "0"}, dir_.Path(),
                                 {"VORDA_HAND_OVER_ROOT=" + Utf8(root_)});
  EXPECT_EQ(later.status, 0);
  EXPECT_TRUE(fs::exists(kept / "uninstall.exe")) << "the clean-up took the only uninstaller";
}

// Holds a file open the way a running uninstall holds its program: deleting it fails.
class InUse {
 public:
  // Sharing is granted for reading but not for deleting, so Windows refuses to delete the file
  // until the handle is closed.
  explicit InUse(const fs::path& path)
      : handle_(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~InUse() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null. The test asks this first, as
  // an unheld file would be an ordinary leftover.
  bool Held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST(StaleHandOverFoldersTest, OnlyOurLeftoversGo) {
  TempDir dir;
  fs::path root = dir.Path() / "Temp";
  fs::create_directories(root);
  auto make = [&](const std::string& name, std::vector<std::string> files) {
    fs::create_directories(root / name);
    for (const auto& file : files) testing::WriteFileText(root / name / file, file);
  };
  const std::string prefix = win32::HandOverFolderPrefix;
  make(prefix + "0123456789abcdef", {"uninstall.exe"});               // a leftover: goes
  make(prefix + "00000000000000ff", {});                              // an empty one: goes
  make(prefix + "1111111111111111", {"uninstall.exe", "notes.txt"});  // not only ours
  make(prefix + "2222222222222222", {"uninstall.exe"});               // in use
  make(prefix + "3333333333333333", {"uninstall.exe"});               // where we run
  // Sixteen characters, but not hexadecimal digits; the next name has the right digits but only
  // four of them.
  make(prefix + "zzzzzzzzzzzzzzzz", {"uninstall.exe"});               // not our name
  make(prefix + "0123", {"uninstall.exe"});                           // not our name
  make("other-folder", {"uninstall.exe"});
  fs::create_directories(dir.Path() / "elsewhere");
  testing::WriteFileText(dir.Path() / "elsewhere" / "uninstall.exe", "theirs");
  // The name fits and the content looks like a leftover, but it is a link: a clean-up that
  // followed it would delete a file outside root.
  ASSERT_TRUE(testing::MakeLink(Utf8(root / (prefix + "4444444444444444")),
                                Utf8(dir.Path() / "elsewhere"), testing::LinkTo::Folder));
  InUse held(root / (prefix + "2222222222222222") / "uninstall.exe");
  ASSERT_TRUE(held.Held());

  // Of the nine entries only the first two count. The second argument is the path of the running
  // program, whose folder must be spared.
  EXPECT_EQ(win32::RemoveStaleHandOverFolders(
                Utf8(root), Utf8(root / (prefix + "3333333333333333") / "uninstall.exe")),
            2);

  EXPECT_FALSE(fs::exists(root / (prefix + "0123456789abcdef")));
  EXPECT_FALSE(fs::exists(root / (prefix + "00000000000000ff")));
  EXPECT_TRUE(fs::exists(root / (prefix + "1111111111111111") / "notes.txt"));
  // One foreign file protects the whole folder, so the uninstaller beside it must not be deleted
  // either.
  EXPECT_TRUE(fs::exists(root / (prefix + "1111111111111111") / "uninstall.exe"));
  EXPECT_TRUE(fs::exists(root / (prefix + "2222222222222222") / "uninstall.exe"));
  EXPECT_TRUE(fs::exists(root / (prefix + "3333333333333333") / "uninstall.exe"));
  EXPECT_TRUE(fs::exists(root / (prefix + "zzzzzzzzzzzzzzzz") / "uninstall.exe"));
  EXPECT_TRUE(fs::exists(root / (prefix + "0123") / "uninstall.exe"));
  EXPECT_TRUE(fs::exists(root / "other-folder" / "uninstall.exe"));
  EXPECT_EQ(testing::ReadFileText(dir.Path() / "elsewhere" / "uninstall.exe"), "theirs");
  EXPECT_TRUE(fs::exists(root / (prefix + "4444444444444444")));
}

}  // namespace
}  // namespace vorda
