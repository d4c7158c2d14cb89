/*
 * Runs PosixSystemServices against real folders, links, scripts and processes in a temporary
 * folder. Where the outcome depends on the machine, the tests replace the source: WithEnvironment
 * answers variables from a map and sets the root flag, and SetStartName can point the lookup of
 * the program's own file at another link. Space queries that depend on access rights run as an
 * ordinary user, since root would get past them. The shortcut and standard folder tests cover the
 * parts that FindPreviousInstallation is then tested on together. The last tests start programs
 * and check that no child process is left behind.
 */
#include "platform/posix/PosixSystemServices.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "install/TargetDirectory.h"
#include "platform/posix/PosixFileSystem.h"
#include "tests/support/CurrentFolder.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TempDir.h"

namespace vorda {
namespace {

using testing::TempDir;
using testing::Utf8;
using testing::WriteFileText;
using Variables = std::map<std::string, std::string>;

// The lookup keeps a reference to the map, so the map must outlive the returned services. Callers
// therefore pass a named variable or a row of their table, never a temporary.
PosixSystemServices WithEnvironment(const Variables& variables, bool root) {
  return PosixSystemServices(
      [&variables](const char* name) -> const char* {
        auto found = variables.find(name);
        // A null pointer for an unknown name follows getenv, which keeps a variable that is not
        // set apart from one set to "". The pointer for a known name goes into the map and holds
        // until that entry changes.
        return found == variables.end() ? nullptr : found->second.c_str();
      },
      root);
}

using testing::CurrentFolder;

TEST(PosixSystemServicesTest, AvailableSpaceOfARealFolder) {
  TempDir dir;
  PosixSystemServices services;
  SpaceQuery query = services.AvailableSpace(dir.Path().string());
  ASSERT_EQ(query.status, SpaceQuery::Status::Available);

  struct statvfs info {};
  ASSERT_EQ(::statvfs(dir.Path().c_str(), &info), 0);
  // f_bavail counts blocks of f_frsize bytes that users without privileges may fill. The cast
  // makes the product 64 bits wide even where the block count is a narrower type.
  auto expected = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  // Others write to the same disk meanwhile; the two measures only need to agree roughly.
  auto difference = query.bytes > expected ? query.bytes - expected : expected - query.bytes;
  // The leeway is 256 MiB, or 268435456 bytes. The difference above is taken as larger minus
  // smaller, because an unsigned subtraction the other way round would wrap to a huge number.
  EXPECT_LT(difference, 256u * 1024 * 1024);
  EXPECT_GT(query.bytes, 0u);
}

// The status as an ordinary user finds it: root, which enters any folder, asks as nobody.
SpaceQuery::Status StatusAsOrdinaryUser(const std::string& folder) {
  // The result comes back as text, so the status travels as its number and is turned back into the
  // enum below.
  auto run = testing::RunAsOrdinaryUser([&folder] {
    return std::to_string(static_cast<int>(PosixSystemServices().AvailableSpace(folder).status));
  });
  EXPECT_TRUE(run.ran) << run.problem;
  // Without a run there is no number to parse, and stoi would throw on an empty text. The
  // expectation above has already recorded that failure, so -1 merely fills the return value.
  return static_cast<SpaceQuery::Status>(run.ran ? std::stoi(run.result) : -1);
}

TEST(PosixSystemServicesTest, AvailableSpaceNeedsAFolderThatCanBeEntered) {
  TempDir dir;
  // Open to everyone down to the test's folder, so that only "locked" keeps nobody out.
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all |
                                               std::filesystem::perms::group_exec |
                                               std::filesystem::perms::others_exec);
  WriteFileText(dir.Path() / "file", "x");
  std::filesystem::create_directory(dir.Path() / "locked");
  // Has to be made before the chmod below: mode 0600 lacks the x bit, and without it an ordinary
  // user running the tests could make nothing inside "locked".
  std::filesystem::create_directory(dir.Path() / "locked" / "deeper");
  ::chmod((dir.Path() / "locked").c_str(), 0600);
  struct Case {
    const char* name;
    std::string folder;
    // NoFolder and NoAccess differ in what can be known. The lookup of locked/missing stops at
    // "locked", so it cannot tell that the last part is missing and the answer is NoAccess.
    SpaceQuery::Status status;
  } cases[] = {
      {"missing", dir / "missing", SpaceQuery::Status::NoFolder},
      {"below a missing folder", dir / "missing/deeper", SpaceQuery::Status::NoFolder},
      {"a file", dir / "file", SpaceQuery::Status::NoFolder},
      {"below a file", dir / "file/deeper", SpaceQuery::Status::NoFolder},
      {"empty", "", SpaceQuery::Status::NoFolder},
      {"cannot be entered", dir / "locked", SpaceQuery::Status::NoAccess},
      {"below a folder that cannot be entered", dir / "locked/deeper",
       SpaceQuery::Status::NoAccess},
      {"missing below a folder that cannot be entered", dir / "locked/missing",
       SpaceQuery::Status::NoAccess},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StatusAsOrdinaryUser(c.folder), c.status);
  }
}

// Without /proc (a minimal root) the program finds its own file as exec found it, from the
// name it was started as; the kernel's link is moved to a missing name to stand for that.
TEST(PosixSystemServicesTest, OwnFileFromTheStartNameWithoutProc) {
  TempDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir.Path() / "bin");
  fs::create_directories(dir.Path() / "other");
  fs::create_directories(dir.Path() / "work");
  // Makes a file with mode 0700, so the run bit is set for the owner, which is the user running
  // the test.
  auto program = [](const fs::path& path) {
    WriteFileText(path, "#!/bin/sh\n");
    fs::permissions(path, fs::perms::owner_all);
  };
  program(dir.Path() / "bin" / "setup");
  program(dir.Path() / "work" / "setup");
  program(dir.Path() / "work" / "local");
  // Not runnable: a plain file without the run bit, and a folder of the name.
  WriteFileText(dir.Path() / "other" / "setup", "text");
  // No run bit is left for anyone, so not even root may execute this file and the search must go
  // on to the next PATH entry.
  fs::permissions(dir.Path() / "other" / "setup", fs::perms::owner_read);
  // A folder normally carries x bits as well, so a search that looked at the run bit alone would
  // take it for a program.
  fs::create_directories(dir.Path() / "other" / "folder");
  const std::string bin = Utf8(dir.Path() / "bin");
  const std::string other = Utf8(dir.Path() / "other");
  const std::string work = Utf8(dir.Path() / "work");
  // The expected paths are joined but not tidied: "./setup" started in work gives work/./setup.
  // The PATH with "::" has three entries: bin holds no "local", the empty one stands for the
  // current folder, and so work/./local is found before "other" is asked.
  struct Case {
    const char* name;
    std::string startName;
    std::optional<std::string> path;  // PATH; nothing: not set
    std::string expected;             // what OwnExecutablePath gives
  } cases[] = {
      {"absolute", bin + "/setup", "", bin + "/setup"},
      {"relative to the current folder", "./setup", "", work + "/./setup"},
      {"relative, below the current folder", "../bin/setup", "", work + "/../bin/setup"},
      {"found in PATH after one that cannot run", "setup", other + ":" + bin, bin + "/setup"},
      {"a folder of the name is no program", "folder", other, "folder"},
      {"an empty PATH entry is the current folder", "local", bin + "::" + other, work + "/./local"},
      {"a bare name is not looked for in the current folder", "local", bin, "local"},
      // Failing that, the name looked for, for the message that it cannot be opened.
      {"absolute, missing", bin + "/missing", "", bin + "/missing"},
      {"relative, missing", "sub/missing", "", work + "/sub/missing"},
      {"not in PATH", "missing", bin, "missing"},
      {"no start name", "", bin, "/nonexistent/proc/self/exe"},
  };
  // Entered before the loop, because the relative start names and the empty PATH entry are
  // resolved against the current folder.
  CurrentFolder inWork(dir.Path() / "work");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Variables variables;
    if (c.path) variables["PATH"] = *c.path;
    PosixSystemServices services = WithEnvironment(variables, false);
    // The second argument takes the place of /proc/self/exe. Nothing exists at this path, so
    // reading the link fails and the start name is used; with an empty start name the path of the
    // link itself comes back, as the last row expects.
    services.SetStartName(c.startName, "/nonexistent/proc/self/exe");
    EXPECT_EQ(services.OwnExecutablePath(), c.expected);
  }
  // Where the kernel's link can be read, it wins over any start name.
  PosixSystemServices services;
  // Without a second argument the real link is read. The start name given here is a runnable
  // program, so a wrong order of preference would show.
  services.SetStartName(bin + "/setup");
  EXPECT_EQ(services.OwnExecutablePath(), fs::read_symlink("/proc/self/exe").string());
}

// The root flag moves the programs to /opt/, but the shortcuts still go below HOME. For a user, an
// absolute XDG_DATA_HOME decides both folders; an empty or relative one counts as not set and
// leaves it to HOME. If HOME is no absolute path either, both results are empty.
TEST(PosixSystemServicesTest, StandardFoldersFromTheEnvironment) {
  struct Case {
    const char* name;
    bool root;
    Variables variables;
    // Both results end in exactly one slash unless they are empty, so a name can be appended
    // directly. "/data/x" and "/data/x/" both give "/data/x/", and "/" stays "/" rather than
    // becoming "//".
    std::string programFiles;
    std::string programs;
  } cases[] = {
      {.name = "root",
       .root = true,
       .variables = {{"HOME", "/root"}},
       .programFiles = "/opt/",
       .programs = "/root/.local/share/applications/"},
      {.name = "root without HOME",
       .root = true,
       .variables = {},
       .programFiles = "/opt/",
       .programs = ""},
      {.name = "user, default data folder",
       .root = false,
       .variables = {{"HOME", "/home/u"}},
       .programFiles = "/home/u/.local/share/",
       .programs = "/home/u/.local/share/applications/"},
      {.name = "user, HOME with a trailing separator",
       .root = false,
       .variables = {{"HOME", "/home/u/"}},
       .programFiles = "/home/u/.local/share/",
       .programs = "/home/u/.local/share/applications/"},
      {.name = "user, XDG_DATA_HOME set",
       .root = false,
       .variables = {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/data/x"}},
       .programFiles = "/data/x/",
       .programs = "/data/x/applications/"},
      {.name = "user, XDG_DATA_HOME with a trailing separator",
       .root = false,
       .variables = {{"XDG_DATA_HOME", "/data/x/"}},
       .programFiles = "/data/x/",
       .programs = "/data/x/applications/"},
      {.name = "user, XDG_DATA_HOME empty",
       .root = false,
       .variables = {{"HOME", "/home/u"}, {"XDG_DATA_HOME", ""}},
       .programFiles = "/home/u/.local/share/",
       .programs = "/home/u/.local/share/applications/"},
      {.name = "user, XDG_DATA_HOME relative is ignored",
       .root = false,
       .variables = {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "data"}},
       .programFiles = "/home/u/.local/share/",
       .programs = "/home/u/.local/share/applications/"},
      {.name = "user, XDG_DATA_HOME is the root",
       .root = false,
       .variables = {{"XDG_DATA_HOME", "/"}},
       .programFiles = "/",
       .programs = "/applications/"},
      {.name = "user, HOME missing",
       .root = false,
       .variables = {},
       .programFiles = "",
       .programs = ""},
      {.name = "user, HOME empty",
       .root = false,
       .variables = {{"HOME", ""}},
       .programFiles = "",
       .programs = ""},
      {.name = "user, HOME relative",
       .root = false,
       .variables = {{"HOME", "home/u"}},
       .programFiles = "",
       .programs = ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PosixSystemServices services = WithEnvironment(c.variables, c.root);
    EXPECT_EQ(services.ProgramFilesFolder(), c.programFiles);
    EXPECT_EQ(services.ProgramsFolder(), c.programs);
  }
}

TEST(PosixSystemServicesTest, ShortcutKinds) {
  TempDir dir;
  // The blank in the folder name makes the quotes around Exec matter: without them the program
  // would end at "My".
  std::string program = dir / "My Programs/VORDA/VORDA.exe";
  std::filesystem::create_directories(dir.Path() / "My Programs/VORDA");
  WriteFileText(program, "program");
  std::filesystem::create_symlink(program, dir.Path() / "absolute link");
  // The target of a relative link counts from the folder that holds the link, not from the current
  // folder of the test.
  std::filesystem::create_symlink("My Programs/VORDA/VORDA.exe", dir.Path() / "relative link");
  // The target is never made. ResolveShortcut still has to name it, so whether the program exists
  // is left for the caller to check.
  std::filesystem::create_symlink(dir / "gone/VORDA.exe", dir.Path() / "dangling link");
  WriteFileText(
      dir.Path() / "entry.desktop",
      "[Desktop Entry]\nType=Application\nName=VORDA Control\nExec=\"" + program + "\" /cg %U\n");
  // The literal is split after \x7f because E is a hex digit and would be read as part of the
  // escape. The count of 6 covers 0x7f, E, L, F, 2 and 1.
  WriteFileText(dir.Path() / "garbage", std::string("\x7f"
                                                    "ELF\x02\x01",
                                                    6) +
                                            "[x]\n=\n");
  std::filesystem::create_directory(dir.Path() / "folder");
  // The row for this link expects its own path back, so resolving has to come to an end instead of
  // following the link round and round.
  std::filesystem::create_symlink(dir.Path() / "loop", dir.Path() / "loop");
  struct Case {
    const char* name;
    std::string link;
    std::string expected;
  } cases[] = {
      {"symbolic link", dir / "absolute link", program},
      {"relative symbolic link", dir / "relative link", program},
      {"link to a missing target", dir / "dangling link", dir / "gone/VORDA.exe"},
      {"desktop entry with quoted Exec and arguments", dir / "entry.desktop", program},
      {"garbage file", dir / "garbage", ""},
      {"missing shortcut", dir / "missing.lnk", ""},
      {"a folder", dir / "folder", ""},
      {"a link to itself", dir / "loop", dir / "loop"},
  };
  PosixSystemServices services;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(services.ResolveShortcut(c.link), c.expected);
  }
}

TEST(PosixSystemServicesTest, TheDesktopEntryOrTheLnkStandInFindsTheEarlierInstallation) {
  TempDir dir;
  std::string current = dir / "Current/VORDA/VORDA.exe";
  std::string older = dir / "Older/VORDA/VORDA.exe";
  std::string gone = dir / "Gone/VORDA/VORDA.exe";
  // Gone is left out on purpose, so that shortcuts to it are stale.
  for (const std::string& program : {current, older}) {
    std::filesystem::create_directories(std::filesystem::path(program).parent_path());
    WriteFileText(program, "program");
  }
  // XDG_DATA_HOME is set to "data" below, which makes data/applications/ the folder for shortcuts.
  // The group has to lie right there to be found.
  std::filesystem::path group = dir.Path() / "data/applications/V O R D A";
  auto entry = [](const std::string& program) {
    return "[Desktop Entry]\nType=Application\nName=VORDA Control\nExec=\"" + program + "\"\n";
  };
  struct Case {
    const char* name;
    std::optional<std::string> desktop;  // the target of "VORDA Control.desktop", if any
    std::optional<std::string> lnk;      // the target of "VORDA Control.lnk", if any
    bool lnkIsSymbolicLink;
    std::string expected;
  } cases[] = {
      {"desktop entry only", current, std::nullopt, false, current},
      {"desktop entry before the stand-in", current, older, false, current},
      {"stand-in entry only", std::nullopt, older, false, older},
      {"stand-in symbolic link only", std::nullopt, older, true, older},
      {"stale desktop entry, stand-in found", gone, older, true, older},
      {"both stale", gone, gone, false, ""},
      {"neither", std::nullopt, std::nullopt, false, ""},
  };
  // A named map, as the services look variables up in it for the whole test.
  Variables variables{{"XDG_DATA_HOME", dir / "data"}};
  PosixSystemServices services = WithEnvironment(variables, false);
  testing::ScriptedUserInterface ui;
  PosixFileSystem files;
  Environment environment{ui, files, services};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the shortcuts of the row before, which would otherwise answer for this one.
    // remove_all deletes a symbolic link itself and does not follow it, so the programs in Current
    // and Older survive.
    std::filesystem::remove_all(group);
    std::filesystem::create_directories(group);
    if (c.desktop) WriteFileText(group / "VORDA Control.desktop", entry(*c.desktop));
    if (c.lnk && c.lnkIsSymbolicLink)
      std::filesystem::create_symlink(*c.lnk, group / "VORDA Control.lnk");
    if (c.lnk && !c.lnkIsSymbolicLink) WriteFileText(group / "VORDA Control.lnk", entry(*c.lnk));
    EXPECT_EQ(FindPreviousInstallation(environment.files, environment.system), c.expected);
  }
}

// A program whose file is removed while it runs (a second uninstall finished first, an
// update renamed over it) is named as it was: the kernel's " (deleted)" is not part of the
// name, unless the running file really has it.
TEST(PosixSystemServicesTest, ARemovedOwnFileIsNamedAsItWas) {
  TempDir dir;
  namespace fs = std::filesystem;
  // Neither this file nor its folder is made, as after a removal.
  const fs::path gone = dir.Path() / "A" / "uninstall";
  const fs::path named = dir.Path() / "B" / "uninstall (deleted)";
  fs::create_directories(named.parent_path());
  WriteFileText(named, "a program");
  struct Case {
    const char* name;
    // For the first row this is A/uninstall (deleted), where no file exists, so the suffix is
    // dropped. For the second, B/uninstall (deleted) is a real file and the name stays whole.
    fs::path linkTarget;  // what the kernel's link reads
    std::string expected;
  } cases[] = {
      {"removed", Utf8(gone) + " (deleted)", Utf8(gone)},
      {"really named so", named, Utf8(named)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path self = dir.Path() / "self";
    // create_symlink fails if the name is taken, so the link of the row before must go first. In
    // the first round there is nothing to remove, which is no error.
    fs::remove(self);
    fs::create_symlink(c.linkTarget, self);
    PosixSystemServices services;
    // The empty start name leaves the link as the one source of the answer.
    services.SetStartName("", self.string());
    EXPECT_EQ(services.OwnExecutablePath(), c.expected);
  }
}

TEST(PosixSystemServicesTest, OwnExecutablePathIsThisProgram) {
  PosixSystemServices services;
  std::string path = services.OwnExecutablePath();
  // Ends the test on an empty path, since front() below is undefined for an empty string.
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  // Bound to the name the build gives this test program; renaming that target means changing it
  // here too.
  EXPECT_EQ(std::filesystem::path(path).filename(), "posix_system_tests");
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

// Polls until the file exists and returns its text, or nothing once the time is up. A file that
// exists is taken to be complete, so whoever writes it must rename it into place when finished.
std::optional<std::string> WaitForFile(const std::filesystem::path& path) {
  // The program runs on its own; give it a generous but bounded time.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::filesystem::exists(path)) {
      std::ifstream in(path);
      std::stringstream text;
      text << in.rdbuf();
      return text.str();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

// True when this process has no child left, running or unreaped.
bool NoChildren() {
  int status = 0;
  // With WNOHANG, waitpid gives 0 for a child still running and a process id for one that has
  // ended, which it also reaps; both make the answer false. It fails with ECHILD when there is no
  // child at all. errno is looked at only after a failure, as it means nothing otherwise.
  return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

TEST(PosixSystemServicesTest, StartProgramRunsItDetachedInTheCurrentFolder) {
  TempDir dir;
  std::filesystem::create_directories(dir.Path() / "my programs/VORDA");
  std::filesystem::create_directories(dir.Path() / "working folder");
  std::string program = dir / "my programs/VORDA/VORDA.exe";
  std::string report = dir / "report.txt";
  // Writes its arguments, its folder, its session and its parent, then renames the report
  // into place so the test never reads half of it.
  WriteFileText(program,
                "#!/bin/sh\n"
                "{\n"
                "  echo \"$#\"\n"
                "  for argument in \"$@\"; do echo \"$argument\"; done\n"
                "  pwd\n"
                "  echo \"$$\"\n"
                "  cut -d' ' -f6 /proc/$$/stat\n"
                "  cut -d' ' -f4 /proc/$$/stat\n"
                "} > '" +
                    report +
                    ".part'\n"
                    "mv '" +
                    report + ".part' '" + report + "'\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);

  PosixSystemServices services;
  {
    // A new process inherits the current folder of the one that starts it, so the folder needs to
    // be in force just for the call.
    CurrentFolder inside(dir.Path() / "working folder");
    services.StartProgram(program, "/cg");
  }
  // Asked right after the call, without waiting for the program, so that a process used on the way
  // to detach it must have been reaped by then.
  EXPECT_TRUE(NoChildren());

  auto text = WaitForFile(report);
  ASSERT_TRUE(text.has_value()) << "the program did not run";
  // The lines are read in the order the script prints them: argument count, the argument, folder,
  // process id, then fields 6 and 4 of /proc/$$/stat, which are the session and the parent. A
  // change to the script has to be matched here.
  std::istringstream lines(*text);
  std::string count, argument, folder, pid, session, parent;
  std::getline(lines, count);
  std::getline(lines, argument);
  std::getline(lines, folder);
  std::getline(lines, pid);
  std::getline(lines, session);
  std::getline(lines, parent);
  EXPECT_EQ(count, "1");
  EXPECT_EQ(argument, "/cg");
  EXPECT_EQ(std::filesystem::path(folder), dir.Path() / "working folder");
  // A session carries the process id of the process that created it, so equal numbers prove that
  // the program leads its own.
  EXPECT_EQ(session, pid) << "the program leads a session of its own";
  EXPECT_NE(parent, std::to_string(::getpid())) << "the program is not our child";
}

// StartProgram reports nothing when the file is missing or lacks the run bit: an exception from
// either call would fail this test. No process of a failed start may be left over either.
TEST(PosixSystemServicesTest, AProgramThatCannotStartGoesUnnoticed) {
  TempDir dir;
  WriteFileText(dir.Path() / "not-executable", "#!/bin/sh\n");
  PosixSystemServices services;
  services.StartProgram(dir / "missing/VORDA.exe", "/cg");
  services.StartProgram(dir / "not-executable", "/cg");
  EXPECT_TRUE(NoChildren());
}

}  // namespace
}  // namespace vorda
