// The command line's uninstall and verify in one process, on an installation made by the
// real sequence: which program file is an uninstaller, which folder a run works on, and
// the exit status and output of each run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/CommandLineRun.h"
#include "app/ExitStatus.h"
#include "install/UnattendedUserInterface.h"
#include "payload/Product.h"
#include "platform/Path.h"
#include "tests/support/CapturedStream.h"
#include "tests/support/FakeSystemServices.h"
#include "tests/support/InstallerBuilder.h"
#include "tests/support/NativeFileSystem.h"
#include "tests/support/TempDir.h"

namespace vorda::testing {
namespace {

namespace fs = std::filesystem;

// Each entry is a name, its content and, where given, a folder flag. The leading '?' marks a file
// that an uninstall without --purge leaves behind; it is not part of the installed name, which is
// vorda.cfg. The contents are distinct words, so a test can search a program file for them.
const std::vector<BuiltEntry> Payload = {
    {"VORDA.exe", "program"},
    {"Hilfe", "", true},
    {"Hilfe\\index.txt", "help"},
    {"?vorda.cfg", "settings"},
};

class UninstallCommandTest : public ::testing::Test {
 protected:
  // Leaves a finished installation of version 1.0 in `target`, with its uninstaller, for every
  // test. The installer is written and set as the own executable before the run, because the
  // installation call is given no other path to its payload. A failed ASSERT here keeps the test
  // body from running on a half-made installation.
  void SetUp() override {
    fs::create_directories(dir.Path() / "download");
    installer = dir / "download/vorda-setup";
    target = dir / "VORDA";
    uninstaller = JoinPath(target, UninstallerName);
    WriteText(installer, Installer("1.0", "vorda-setup").Bytes());
    system.ownExecutablePath = installer;
    system.programFilesFolder = (dir / "Programme") + PathSeparator;
    system.SetSpace(Utf8(dir.Path()), 5'000'000);
    system.SetSpace(target, 5'000'000);

    CapturedStream out;
    UnattendedAnswers answers;
    answers.acceptAgreement = true;
    UnattendedUserInterface ui(out.Get(), answers);
    Environment environment{ui, files, system};
    UnattendedChoices choices;
    choices.target.folder = target;
    choices.startProduct = false;
    ASSERT_EQ(RunUnattendedInstallation(langEnglish, choices, environment),
              InstallOutcome::Installed)
        << out.Text();
  }

  struct Ran {
    // Stays -1 when the arguments cannot be parsed, which matches none of the statuses the tests
    // expect.
    int status = -1;
    std::string printed;  // standard output, then standard error
  };
  // The command line run as `program` would run it, files in use tried again at once.
  Ran Run(const std::vector<std::string>& arguments, const std::string& program) {
    Ran ran;
    std::string error;
    auto line = ParseCommandLine(arguments, error);
    EXPECT_TRUE(line) << error;
    if (!line) return ran;
    // Has to come before IdentifyOwnProgram below, which learns from `system` which file is
    // running. The value stays set after the run, so code that does not go through Run sets its
    // own.
    system.ownExecutablePath = program;
    CapturedStream out;
    CapturedStream err;
    Console console{.out = out.Get(), .err = err.Get(), .program = "vorda-setup"};
    ran.status = RunCommandLine(*line, IdentifyOwnProgram(files, system), files, system, console,
                                {0, std::chrono::milliseconds(0)});
    // Joined so that a case can look for its text without saying which stream carries it.
    ran.printed = out.Text() + err.Text();
    return ran;
  }

  // Builds the same payload each time, so two installers with the same name differ only in their
  // version. Returned as a builder rather than as bytes, so that a caller can still change it, as
  // the case without files does.
  static BuiltInstaller Installer(const std::string& version, const std::string& name) {
    BuiltInstaller built;
    built.stubName = name;
    built.entries = Payload;
    built.directoryChecksum = DirectoryChecksum::Written;
    built.productVersion = version;
    return built;
  }

  TempDir dir;
  NativeFileSystem files;
  FakeSystemServices system;
  // The program files that the tests run as: `installer` lies in the download folder, outside
  // `target`, while `uninstaller` is the one SetUp's installation left inside `target`.
  std::string installer;
  std::string target;
  std::string uninstaller;
};

// The kind must come from the file's content and not from its path: the damaged copy of the
// uninstaller is unreadable rather than an uninstaller, and an installer with an empty payload is
// still an installer.
TEST_F(UninstallCommandTest, OnlyTheProgramAnInstallationLeftIsAnUninstaller) {
  const std::string damaged = dir / "damaged";
  {
    std::string bytes = ReadFileText(FsPath(uninstaller));
    // The character before the last ';' is changed in place. Flipping its lowest bit turns '0'
    // into '1' and '1' into '0', so the file keeps its length and the field still looks like a
    // number; only the checksum can reveal the change.
    char& digit = bytes[bytes.rfind(';') - 1];  // of the version, under the checksum
    digit = static_cast<char>(digit ^ 1);
    WriteText(damaged, bytes);
  }
  const std::string empty = dir / "empty-installer";
  {
    // No files, as an uninstaller, but named as an installer is.
    BuiltInstaller built = Installer("1.0", "vorda-setup");
    // Without files it resembles an uninstaller, so the missing payload alone must not decide the
    // kind.
    built.entries.clear();
    WriteText(empty, built.Bytes());
  }
  using Kind = OwnProgram::Kind;
  struct Case {
    const char* name;
    std::string program;
    Kind kind;
  } cases[] = {
      {"the uninstaller an installation left", uninstaller, Kind::Uninstaller},
      {"the installer", installer, Kind::Installer},
      {"a damaged uninstaller", damaged, Kind::Unreadable},
      {"an installer without files", empty, Kind::Installer},
      {"no file", dir / "nothing", Kind::Unreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    system.ownExecutablePath = c.program;
    const OwnProgram own = IdentifyOwnProgram(files, system);
    EXPECT_EQ(own.kind, c.kind);
    // The path is reported even for a file that is damaged or does not exist.
    EXPECT_EQ(own.path, c.program);
  }
  // The uninstaller holds the installer's program and nothing of the payload.
  std::string bytes = ReadFileText(FsPath(uninstaller));
  // The program part is recognised by its first 64 bytes, all 'S'. The next check looks for
  // "program", the content of VORDA.exe, which would appear if payload had been copied along.
  EXPECT_EQ(bytes.substr(0, 64), std::string(64, 'S'));
  EXPECT_EQ(bytes.find("program"), std::string::npos);
}

// Each program's help describes what that program does: the uninstaller's names no
// installation it cannot make.
TEST_F(UninstallCommandTest, TheHelpFollowsTheProgram) {
  // Each case needs one text that must appear and one that must not, so a single help text shared
  // by both programs would fail.
  struct Case {
    const char* name;
    std::string program;
    const char* named;
    const char* notNamed;
  } cases[] = {
      {"the uninstaller", uninstaller, "--uninstall [--silent] [--purge]", "--accept-licence"},
      {"the installer", installer, "--accept-licence", "remove VORDA-Control with windows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    system.ownExecutablePath = c.program;
    CapturedStream out;
    CapturedStream err;
    Console console{.out = out.Get(), .err = err.Get(), .program = "p"};
    std::string error;
    std::vector<std::string> arguments = {"--help"};
    auto line = ParseCommandLine(arguments, error);
    ASSERT_TRUE(line) << error;
    // Help ends with the status of a successful run, and its text is expected on standard output.
    EXPECT_EQ(RunCommandLine(*line, IdentifyOwnProgram(files, system), files, system, console),
              exitInstalled);
    const std::string help = out.Text();
    EXPECT_NE(help.find(c.named), std::string::npos) << help;
    EXPECT_EQ(help.find(c.notNamed), std::string::npos) << help;
  }
}

// Pins the order in which a folder is chosen: --target first, then the uninstaller's own folder,
// then for an installer the earlier installation its menu shortcut leads to, and last the product
// folder under program files. Several cases offer a shortcut that must lose, so a changed order
// shows up.
TEST_F(UninstallCommandTest, TheFolderOfARun) {
  const std::string earlier = dir / "earlier/VORDA";
  fs::create_directories(FsPath(earlier));
  // The shortcut below leads to a program in this folder, so the earlier installation has a
  // program file on disk and not just a menu entry.
  WriteFileText(FsPath(earlier) / "VORDA.exe", "program");
  const std::string entry = dir / "menu/V O R D A/VORDA Control.lnk";
  fs::create_directories(FsPath(dir / "menu/V O R D A"));
  WriteFileText(FsPath(entry), "shortcut");
  // A relative --target is expected to be resolved against the current folder of the test process,
  // wherever the test is started.
  const std::string current = Utf8(fs::current_path());
  using Kind = OwnProgram::Kind;
  struct Case {
    const char* name;
    std::string targetOption;
    Kind kind;
    bool shortcut;
    // Empty when no folder may be chosen, which differs from an empty path.
    std::optional<std::string> folder;
  } cases[] = {
      {"--target", dir / "somewhere/else", Kind::Uninstaller, true, dir / "somewhere/else"},
      {"--target relative to the current folder", "rel/dir"_native, Kind::Installer, false,
       JoinPath(current, "rel/dir"_native)},
      {"the uninstaller's own folder", "", Kind::Uninstaller, true, target},
      {"the earlier installation's folder", "", Kind::Installer, true, earlier},
      {"the product folder under the program-files folder", "", Kind::Installer, false,
       dir / "Programme/VORDA"},
      // It may be an uninstaller whose file is gone: the earlier installation the
      // installer would find is not its folder.
      {"a program that cannot read itself, without --target", "", Kind::Unreadable, true,
       std::nullopt},
      {"a program that cannot read itself, with --target", dir / "somewhere/else", Kind::Unreadable,
       true, dir / "somewhere/else"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each case, so that a shortcut set up for one case cannot decide the next.
    FakeSystemServices services;
    // Built by hand instead of through IdentifyOwnProgram, so the kind is chosen freely. The
    // unreadable cases carry the installer's path, and the result must still follow the kind.
    const OwnProgram own{c.kind, c.kind == Kind::Uninstaller ? uninstaller : installer};
    services.programFilesFolder = (dir / "Programme") + PathSeparator;
    if (c.shortcut) {
      services.programsFolder = (dir / "menu") + PathSeparator;
      services.shortcutTargets[entry] = JoinPath(earlier, ProductProgram);
    }
    CommandLine line;
    line.target = c.targetOption;
    EXPECT_EQ(InstallationFolder(line, own, files, services), c.folder);
  }
}

// The steps share one installation and depend on their order: the checks that need it come first,
// the uninstall removes it, and the last two must then end with status 8. A new step that needs
// the installation belongs before the uninstall.
TEST_F(UninstallCommandTest, VerifyAndUninstallEndWithTheirExitStatus) {
  const std::string other = dir / "download/vorda-setup-2";
  // Same name and payload as the installed one and only a newer version, which is enough for
  // verify to end with status 7 instead of 0.
  WriteText(other, Installer("2.0", "vorda-setup").Bytes());
  const std::string log = dir / "uninstall.log";
  struct Step {
    const char* name;
    std::vector<std::string> arguments;
    std::string program;
    int status;
    std::string printed;  // part of standard output or error
  } steps[] = {
      {"verify from the installer",
       {"--verify", "--target", target},
       installer,
       0,
       "installed by this installer"},
      {"verify from the uninstaller", {"--verify"}, uninstaller, 0, ": intact"},
      {"verify from another installer",
       {"--verify", "--target", target},
       other,
       7,
       "this installer (version 2.0) is not the one installed here"},
      {"verify where nothing is installed",
       {"--verify", "--target", dir / "download"},
       installer,
       8,
       "no installation in " + dir / "download"},
      {"install from the uninstaller",
       {"--silent", "--accept-licence"},
       uninstaller,
       1,
       "use --uninstall or --verify"},
      {"uninstall without windows",
       {"--uninstall", "--silent", "--log", log},
       uninstaller,
       0,
       "VORDA-Control was removed from '" + target + "'."},
      {"verify once removed",
       {"--verify", "--target", target},
       installer,
       8,
       "no installation in " + target},
      {"uninstall once removed",
       {"--silent", "--uninstall", "--target", target},
       installer,
       8,
       "In '" + target + "' ist VORDA-Control nicht installiert!"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const Ran ran = Run(step.arguments, step.program);
    EXPECT_EQ(ran.status, step.status);
    const std::string& printed = ran.printed;
    EXPECT_NE(printed.find(step.printed), std::string::npos) << printed;
  }
  // The product's data stays without --purge; the record and the uninstaller are gone.
  const std::vector<std::string> left = {"vorda.cfg"};
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(FsPath(target))) {
    found.push_back(Utf8(entry.path().filename()));
  }
  EXPECT_EQ(found, left) << "marked files stay unless purged";
  // The log lies beside `target`, so it outlives the removal and can be read afterwards.
  EXPECT_NE(ReadFileText(FsPath(log)).find("outcome removed, exit status 0"), std::string::npos);
}

// Every tree below `root`: paths with their contents ("/" for a folder).
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    tree[fs::relative(entry.path(), root).generic_string()] =
        entry.is_directory() ? "/" : ReadFileText(entry.path());
  }
  return tree;
}

// A --log that the run would empty or remove is refused before it is opened: for an
// uninstall anything inside the folder it removes, for an installation a name it writes in
// its target. The installation stays whole, its record readable, and no log is made.
TEST_F(UninstallCommandTest, ALogTheRunWouldDestroyIsRefusedBeforeItIsOpened) {
  // Taken once, before the first case. As every refused run must change nothing, each one is
  // compared with this same state, and damage done by one case would also fail those after it.
  const auto installed = Tree(dir.Path());
  // The language is given in all three argument lists because the expected messages are English.
  const std::vector<std::string> uninstall = {"--uninstall", "--silent", "--lang", "en"};
  const std::vector<std::string> install = {"--silent", "--accept-licence", "--no-start", "--lang",
                                            "en",       "--target",         target};
  // Installs into a folder that does not exist yet. The comparison of the trees therefore also
  // proves that a refused run does not create its target.
  const std::vector<std::string> elsewhere = {
      "--silent", "--accept-licence", "--no-start", "--lang", "en", "--target", dir / "other"};
  struct Case {
    const char* name;
    // Points to one of the three lists above, so that the loop can tell by address which kind of
    // run it has.
    const std::vector<std::string>* arguments;
    std::string program;
    std::string log;  // relative to the target
    std::string printed;
  } cases[] = {
      {"uninstall: the record", &uninstall, uninstaller, "install-record.txt", "' lies inside '"},
      {"uninstall: the uninstaller", &uninstall, uninstaller, std::string(UninstallerName),
       "' lies inside '"},
      {"uninstall: the folder lock", &uninstall, uninstaller, ".vorda-install-lock",
       "which the uninstall removes"},
      {"uninstall: a payload file", &uninstall, installer, "Hilfe/index.txt"_native,
       "which the uninstall removes"},
      {"uninstall: a new name inside", &uninstall, uninstaller, "uninstall.log",
       "which the uninstall removes"},
      {"uninstall: below a folder not there", &uninstall, uninstaller, "logs/today/run.log"_native,
       "which the uninstall removes"},
      {"install: the record", &install, installer, "install-record.txt", "' stands where"},
      {"install: the uninstaller", &install, installer, std::string(UninstallerName),
       "' stands where"},
      {"install: the folder lock", &install, installer, ".vorda-install-lock", "' stands where"},
      {"install: the journal", &install, installer, "install-journal.txt", "' stands where"},
      {"install: the record's temporary name", &install, installer, "install-record.tx_",
       "' stands where"},
      {"install: a payload file", &install, installer, "Hilfe/index.txt"_native, "' stands where"},
      {"install: a payload file's temporary name", &install, installer, "VORDA.ex_",
       "' stands where"},
      // Another installation's files are no log either, whichever folder the run works on.
      {"install elsewhere: the record", &elsewhere, installer, "install-record.txt",
       "' stands where the installation in '" + target + "'"},
      {"install elsewhere: a payload file", &elsewhere, installer, "Hilfe/index.txt"_native,
       "' stands where the installation in '" + target + "'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = JoinPath(target, c.log);
    std::vector<std::string> arguments = *c.arguments;
    arguments.push_back("--log");
    arguments.push_back(log);
    // An uninstaller works on its own folder, but an installer asked to uninstall has to be told
    // which one. Otherwise the log would not be judged against `target`.
    if (c.arguments == &uninstall && c.program == installer) {
      arguments.push_back("--target");
      arguments.push_back(target);
    }
    const Ran ran = Run(arguments, c.program);
    EXPECT_EQ(ran.status, exitCannotWrite);
    const std::string& printed = ran.printed;
    // The message must name the full path of the log; the text checked next gives the reason,
    // which differs between a log inside the removed folder and one on a name the installation
    // writes.
    EXPECT_NE(printed.find("The log file '" + log + "'"), std::string::npos) << printed;
    EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
    // Covers the whole temporary folder and not just `target`, so a log opened and emptied, a new
    // "logs/today" folder or a changed record would all show.
    EXPECT_EQ(Tree(dir.Path()), installed) << "the run wrote or removed something";
  }
  // A run that stopped halfway left only its journal: that is no log either.
  {
    // Created only after the loop, since a further folder would make every comparison with
    // `installed` fail. It holds nothing but the journal, so the refusal cannot rest on a record
    // or a program file.
    const fs::path stopped = dir.Path() / "stopped";
    fs::create_directories(stopped);
    WriteFileText(stopped / "install-journal.txt", "journal");
    std::vector<std::string> arguments = elsewhere;
    // Passes the option and its value as one argument, where the cases above pass two.
    arguments.push_back("--log=" + Utf8(stopped / "install-journal.txt"));
    std::string error;
    auto line = ParseCommandLine(arguments, error);
    ASSERT_TRUE(line) << error;
    system.ownExecutablePath = installer;
    CapturedStream err;
    Console console;
    console.err = err.Get();
    EXPECT_EQ(RunCommandLine(*line, IdentifyOwnProgram(files, system), files, system, console),
              exitCannotWrite);
    EXPECT_NE(err.Text().find("stands where the installation in '" + Utf8(stopped) + "'"),
              std::string::npos)
        << err.Text();
    // The content is compared because opening the file as a log could have emptied it while
    // leaving it in place.
    EXPECT_EQ(ReadFileText(stopped / "install-journal.txt"), "journal");
  }
  // A log beside the installation is no problem, and the record is still whole.
  std::string error;
  // The counterpart to the refusals: the same kind of uninstall with its log outside `target` must
  // run to the end. It works from the record, so its success also shows that none of the refused
  // runs harmed it.
  auto line = ParseCommandLine(
      std::vector<std::string>{"--uninstall", "--silent", "--log", dir / "uninstall.log"}, error);
  ASSERT_TRUE(line) << error;
  system.ownExecutablePath = uninstaller;
  CapturedStream out;
  CapturedStream err;
  Console console;
  console.out = out.Get();
  console.err = err.Get();
  EXPECT_EQ(RunCommandLine(*line, IdentifyOwnProgram(files, system), files, system, console),
            exitInstalled)
      << err.Text();
  // Proves that the uninstall really took place and did not merely end with a good status.
  EXPECT_FALSE(fs::exists(FsPath(target) / "install-record.txt"));
}

}  // namespace
}  // namespace vorda::testing
