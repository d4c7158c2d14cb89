// The demo VORDA.exe run as the installer runs it: a copy in an installed folder, started
// with "/cg", makes the desktop entry that the next installer finds. Every run gets its
// own data folder and home; the report file replaces the window.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/DesktopEntry.h"
#include "tests/support/TempDir.h"

namespace vorda {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::ReadFileText;
using testing::TempDir;
using testing::WriteFileText;

class ProgramGroupTest : public ::testing::Test {
 protected:
  // Only the home and data folders are created. The applications folder below them is left to the
  // program, so its presence or absence shows whether an entry was attempted. The group and entry
  // paths are where the tests expect the result, not something passed to the program.
  void SetUp() override {
    home = dir.Path() / "home";
    dataHome = home / "data";
    fs::create_directories(dataHome);
    group = dataHome / "applications" / "V O R D A";
    entry = group / "VORDA Control.desktop";
  }

  // A copy of the demo program, with its icon unless told otherwise, as an installation
  // leaves it in `folder`.
  fs::path Install(const fs::path& folder, bool withIcon = true) {
    // The folder may exist already, but a second installation into the same one throws, because
    // copy_file without options refuses to overwrite.
    fs::create_directories(folder);
    fs::copy_file(VORDA_DEMO_PRODUCT, folder / "VORDA.exe");
    if (withIcon) fs::copy_file(VORDA_DEMO_ICON, folder / "VORDA.png");
    return folder / "VORDA.exe";
  }

  // Runs `program` with `arguments` and returns its exit status; its report is in `report`.
  int Run(const fs::path& program, const std::vector<std::string>& arguments) {
    // A run that writes no report must not be judged by the report of the run before it.
    fs::remove(report);
    // This is the complete environment of the child; nothing is inherited from the test process,
    // so the developer's own data folder can't be reached through it.
    std::vector<std::string> environment = {"HOME=" + home.string(),
                                            "XDG_DATA_HOME=" + dataHomeValue,
                                            "VORDA_DEMO_REPORT=" + report.string()};
    std::vector<std::string> argumentList = {program.string()};
    argumentList.insert(argumentList.end(), arguments.begin(), arguments.end());
    // The pointers refer into the strings of argumentList, which therefore must not change or go
    // out of scope before execve. The same holds for envp and environment.
    std::vector<char*> argv;
    for (auto& argument : argumentList) argv.push_back(argument.data());
    // execve finds the end of both arrays by a null pointer.
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    // Everything that allocates is done before the fork, so the child only calls execve. If that
    // fails it leaves through _exit with 127, without running the test process's exit handlers or
    // flushing its buffers a second time.
    pid_t pid = ::fork();
    if (pid == 0) {
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and gives -1, which matches neither the 0 nor
    // the 1 the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // A missing group folder counts as an empty one. The names come in no particular order, which
  // doesn't matter while at most one is expected.
  std::vector<std::string> GroupFiles() {
    std::vector<std::string> names;
    if (!fs::is_directory(group)) return names;
    for (const auto& file : fs::directory_iterator(group)) {
      names.push_back(file.path().filename().string());
    }
    return names;
  }

  // Must stay ahead of report, whose initializer calls dir.Path(), since members are initialized
  // in the order of their declaration.
  TempDir dir;
  fs::path home, dataHome, group, entry;
  // The text handed over as XDG_DATA_HOME. It is separate from dataHome so that a test can pass a
  // bad value; each test sets it before its first run.
  std::string dataHomeValue;
  fs::path report = dir.Path() / "report.txt";
};

TEST_F(ProgramGroupTest, CgMakesOneEntryForTheCopyThatRan) {
  dataHomeValue = dataHome.string();
  // Every character the desktop-entry format reserves, in the installed folder's path.
  auto first = Install(dir.Path() / "it's \"VORDA\" $HOME `id` 100% \\ %f" / "VORDA");
  auto second = Install(dir.Path() / "Andere Kopie" / "VORDA", false);
  // The steps build on each other in one group folder: the second must not add a file, and the
  // third must rewrite the entry for the other copy, dropping the icon line of the first.
  struct Step {
    const char* name;
    fs::path program;
    bool icon;
  } steps[] = {
      {"first run", first, true},
      {"the same copy again", first, true},
      {"another copy without an icon", second, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_EQ(Run(step.program, {"/cg"}), 0) << ReadFileText(report);
    EXPECT_EQ(ReadFileText(report), "program=" + step.program.string() +
                                        "\nargument=/cg\ngroup=" + entry.string() + "\n");
    EXPECT_EQ(GroupFiles(), std::vector<std::string>{"VORDA Control.desktop"});
    std::string text = ReadFileText(entry);
    // The path is read back out of the entry and compared with the plain one, so escaping that
    // loses or doubles a single reserved character fails here.
    EXPECT_EQ(DesktopEntryProgram(text), step.program.string()) << text;
    // The line break in front ties the match to the start of a line, so a longer key that ends in
    // Name doesn't count.
    EXPECT_NE(text.find("\nName=VORDA Control\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("/VORDA.png\n") != std::string::npos, step.icon) << text;
    EXPECT_EQ(fs::status(entry).permissions() & fs::perms::others_read, fs::perms::others_read);
    // The validator is optional: the shell looks it up first, and without it the step rests on the
    // checks above.
    if (std::system("command -v desktop-file-validate > /dev/null") == 0) {
      std::string command = "desktop-file-validate '" + entry.string() + "'";
      EXPECT_EQ(std::system(command.c_str()), 0) << text;
    }
  }
}

TEST_F(ProgramGroupTest, OtherArgumentsMakeNoEntry) {
  dataHomeValue = dataHome.string();
  auto program = Install(dir.Path() / "VORDA");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string shown;
  } cases[] = {
      {"no argument", {}, ""},
      {"another argument", {"/x"}, "/x"},
      {"upper case", {"/CG"}, "/CG"},
      {"/cg and more", {"/cg", "extra"}, "/cg extra"},
  };
  // All cases share one data folder, so an entry made by one would also fail those after it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Run(program, c.arguments), 0);
    // The whole report is compared, which also rules out a group or group-error line. Several
    // arguments appear joined by a blank.
    EXPECT_EQ(ReadFileText(report), "program=" + program.string() + "\nargument=" + c.shown + "\n");
    EXPECT_FALSE(fs::exists(dataHome / "applications"));
  }
}

TEST_F(ProgramGroupTest, AFolderThatCannotBeMadeIsReported) {
  // A folder can't be created below a regular file whatever the user's rights, so the failure also
  // occurs when the tests run as root, where a write-protected folder would not stop it.
  WriteFileText(dir.Path() / "a file", "not a folder");
  auto program = Install(dir.Path() / "VORDA");
  struct Case {
    const char* name;
    std::string dataHome;
    std::string error;
  } cases[] = {
      {"data folder is a file", (dir.Path() / "a file").string(), "cannot create the folder"},
      {"relative data folder and no home", "relative", "no programs folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dataHomeValue = c.dataHome;
    // Both places the program could use are now relative. The change to home lasts until the test
    // ends, so this case has to come last.
    if (c.dataHome == "relative") home = "relative home";
    EXPECT_EQ(Run(program, {"/cg"}), 1);
    std::string text = ReadFileText(report);
    EXPECT_NE(text.find("\ngroup-error=" + c.error), std::string::npos) << text;
    // The equals sign matters: "\ngroup=" doesn't match the "\ngroup-error=" line just found.
    EXPECT_EQ(text.find("\ngroup="), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace vorda
