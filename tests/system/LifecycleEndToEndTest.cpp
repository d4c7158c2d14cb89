// The life of an installation from first install to removal, with the real windows and the
// real programs: version 1 installed with the windows, the user's own changes, the update
// to version 2 with the windows, verify by the installer file, and the uninstaller the
// installation left in its folder taking the product off with its windows; then the
// unattended uninstall and verify of the installer and uninstaller programs with their
// exit statuses. Installers are packed by vorda-pack with product versions. Every run that
// may change files is traced and fails on a write outside the places it may change.
#include <FL/Fl.H>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "app/CommandLine.h"
#include "app/CommandLineRun.h"
#include "app/ExitStatus.h"
#include "app/Language.h"
#include "gui/fltk/FltkUserInterface.h"
#include "gui/fltk/Form1.h"
#include "gui/fltk/Form2.h"
#include "install/InstallSequence.h"
#include "payload/Crc32.h"
#include "platform/posix/DesktopEntry.h"
#include "platform/posix/PosixFileSystem.h"
#include "tests/gui/fltk/GuiDriver.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/TempDir.h"
#include "tests/system/SystemTestDoubles.h"
#include "tests/system/WriteTrace.h"

namespace vorda {
namespace {

namespace fs = std::filesystem;
using gui::Tform2;
using testing::DialogScript;
using testing::ReadFileText;
using testing::ScopedVariable;
using testing::TempDir;
using testing::TestSystem;
using testing::WriteFileText;

// Every name below a folder with what it holds ("name/" for a folder, "name@" with its
// target for a link, which is not followed); empty when the folder is missing.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  if (!fs::exists(folder)) return contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string name = entry.path().lexically_relative(folder).string();
    if (entry.is_symlink()) {
      contents[name + "@"] = fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      contents[name + "/"] = "";
    } else {
      contents[name] = ReadFileText(entry.path());
    }
  }
  return contents;
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& [name, content] : Contents(folder)) names.insert(name);
  return names;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A real program's run: its exit status, what it wrote to standard output and error, and
// the file-system calls it made.
struct ProgramRun {
  int status = -1;
  std::string output;
  std::vector<testing::TracedWrite> writes;
};

// The folder browser must not show: every folder here comes from a proposal or a record.
class NoBrowsingUserInterface : public gui::FltkUserInterface {
 public:
  using FltkUserInterface::FltkUserInterface;
  std::optional<std::string> BrowseForFolder(const std::string&, const std::string&) override {
    ADD_FAILURE() << "unexpected folder browser";
    return std::nullopt;
  }
};

class LifecycleEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = dir.Path() / "home dir";
    dataHome = home / ".local" / "share";
    fs::create_directories(dataHome / "applications");
    target = dataHome / "VORDA";
    group = dataHome / "applications" / "V O R D A";
    entry = group / "VORDA Control.desktop";
    report = dir.Path() / "demo report.txt";
    started = dir.Path() / "started.txt";
    working = dir.Path() / "working folder";
    fs::create_directories(working);
    // The demo program makes its group in the test's folders and writes a report instead
    // of showing its window.
    variables.emplace_back(std::make_unique<ScopedVariable>("HOME", home.string()));
    variables.emplace_back(std::make_unique<ScopedVariable>("XDG_DATA_HOME", dataHome.string()));
    variables.emplace_back(std::make_unique<ScopedVariable>("VORDA_DEMO_REPORT", report.string()));
  }

  // The demo product's files (without a program), in a new folder `name`.
  fs::path DemoFiles(const std::string& name) {
    auto source = dir.Path() / name;
    fs::copy(VORDA_DEMO_FILES, source, fs::copy_options::recursive);
    fs::copy_file(VORDA_DEMO_ICON, source / "VORDA.png");
    return source;
  }

  fs::path Pack(const fs::path& source, const std::string& version, const std::string& name) {
    auto installer = dir.Path() / name;
    std::string command = std::string("'") + VORDA_PACK_PATH + "' create -o '" +
                          installer.string() + "' --stub '" + VORDA_SETUP_PATH +
                          "' --keep vorda.cfg --product-version " + version + " '" +
                          source.string() + "' > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return installer;
  }

  // Version 1: a program that only notes that it was started (it makes no program group),
  // a file and a folder that version 2 no longer ships.
  fs::path PackVersion1() {
    auto source = DemoFiles("product 1.0");
    WriteFileText(source / "VORDA.exe", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + started.string() +
                                            ".part'\nmv '" + started.string() + ".part' '" +
                                            started.string() + "'\n");
    fs::permissions(source / "VORDA.exe", fs::perms::owner_exec, fs::perm_options::add);
    WriteFileText(source / "Alt.txt", "nur in Version 1\n");
    fs::create_directories(source / "Alt");
    WriteFileText(source / "Alt" / "Hinweis.txt", "Ordner nur in Version 1\n");
    return Pack(source, "1.0", "VORDA setup 1.0");
  }

  // Version 2: the demo program, which makes its program group when started with /cg, and
  // a new help text.
  fs::path PackVersion2() {
    auto source = DemoFiles("product 2.0");
    fs::copy_file(VORDA_DEMO_PROGRAM, source / "VORDA.exe");
    WriteFileText(source / "Hilfe.txt", "Hilfe zu Version 2.0\n");
    return Pack(source, "2.0", "VORDA setup 2.0");
  }

  // Answers one dialog by pressing the button with `caption`, after noting its text.
  DialogScript::Step Press(std::string caption) {
    return testing::PressAndNote(messages, std::move(caption));
  }

  void ExpectWritesOnlyIn(const std::vector<testing::TracedWrite>& writes,
                          const std::vector<fs::path>& allowed) {
    for (const auto& line : testing::WritesOutside(writes, allowed)) {
      ADD_FAILURE() << "written outside the allowed folders: " << line;
    }
  }

  // After an uninstall that kept the user's "Meine Notizen.txt": with `remains`, the folder
  // holds just those names and the run wrote only in it; without, it holds exactly
  // `before` and the run touched nothing but its lock file.
  void ExpectRemovedOrUntouched(const fs::path& folder,
                                const std::optional<std::set<std::string>>& remains,
                                const std::map<std::string, std::string>& before,
                                const std::vector<testing::TracedWrite>& writes) {
    if (remains) {
      EXPECT_EQ(Names(folder), *remains);
      EXPECT_EQ(ReadFileText(folder / "Meine Notizen.txt"), "my notes\n");
      EXPECT_FALSE(writes.empty()) << "the trace saw no removal";
      ExpectWritesOnlyIn(writes, {folder});
    } else {
      EXPECT_EQ(Contents(folder), before) << "the folder was changed";
      // Nothing but the folder's lock file, made and removed by the run.
      ExpectWritesOnlyIn(writes, {folder / ".vorda-install-lock"});
    }
  }

  // The installer's windows from the chooser on ("Deutsch", then the install button),
  // with `steps` answering the dialogs; traced, with only the target folder to write. The
  // installation must end with `expected`.
  void RunInstallerWindows(const fs::path& installer, InstallOutcome expected,
                           std::vector<DialogScript::Step> steps) {
    messages.clear();
    gui::TForm1 form1;
    Tform2 form2;
    NoBrowsingUserInterface ui(form2);
    PosixFileSystem files;
    TestSystem system(dataHome.string(), home.string(), installer.string());
    Environment environment{ui, files, system};
    Language language(form1, ui);
    std::optional<InstallOutcome> outcome;
    language.SetInstallHook(
        [&](TLanguageCode chosen) { outcome = RunInstallation(chosen, environment); });
    form1.OnRadioGroup1Click = [&] { language.RadioGroup1Click(); };
    form1.OnWeiterButtonClick = [&] { language.weiterButtonClick(); };
    form1.ShowCentred();
    for (int i = 0; i < 20 && !form1.visible(); ++i) Fl::wait(0.01);

    DialogScript script(form2, std::move(steps));
    testing::WriteTrace trace(dir.Path() / "install.strace");
    ASSERT_TRUE(trace.Attached()) << trace.Problem();
    testing::Click(form1, *form1.RadioGroup1->Item(1));
    testing::Click(form1, *form1.weiterButton);
    const auto writes = trace.Stop();
    EXPECT_FALSE(writes.empty()) << "the trace saw no write of the installation";
    ExpectWritesOnlyIn(writes, {target});
    ASSERT_TRUE(outcome.has_value()) << "the installation did not run";
    EXPECT_EQ(*outcome, expected) << "the installation ended as " << OutcomeName(*outcome);
    EXPECT_TRUE(script.Finished()) << "the installation asked fewer questions than expected";
    EXPECT_TRUE(form1.TerminateRequested()) << "the program did not end";
    EXPECT_FALSE(form2.visible()) << "a window stayed on the screen";
  }

  // The uninstaller left in `folder`, started without options, as the program decides it:
  // the windows' uninstall, run on the message window with `steps` answering. Traced.
  ProgramRun RunUninstallerWindows(const fs::path& folder, std::vector<DialogScript::Step> steps) {
    messages.clear();
    ProgramRun run;
    PosixFileSystem files;
    TestSystem system(dataHome.string(), home.string(), (folder / "uninstall").string());
    std::string error;
    std::optional<CommandLine> line = ParseCommandLine(std::vector<std::string>{}, error);
    if (!line) {
      ADD_FAILURE() << error;
      return run;
    }
    EXPECT_EQ(line->action, CommandAction::Windows);
    const OwnProgram own = IdentifyOwnProgram(files, system);
    if (!own.IsUninstaller()) {
      ADD_FAILURE() << folder / "uninstall"
                    << " is not taken for an uninstaller";
      return run;
    }
    line->action = CommandAction::Uninstall;
    Tform2 form2;
    NoBrowsingUserInterface ui(form2);
    DialogScript script(form2, std::move(steps));
    testing::WriteTrace trace(dir.Path() / "uninstall.strace");
    if (!trace.Attached()) {
      ADD_FAILURE() << trace.Problem();
      return run;
    }
    run.status = RunUninstallWith(*line, own, ui, files, system, Console{});
    run.writes = trace.Stop();
    EXPECT_TRUE(script.Finished()) << "the uninstall asked fewer questions than expected";
    EXPECT_FALSE(form2.visible()) << "a window stayed on the screen";
    return run;
  }

  // Installs `installer` unattended into `folder`, without starting the program, traced:
  // it may write into the folder and the log named on its command line (`log`, when not
  // empty), nowhere else, and leaves nothing new in its working folder, HOME or /tmp.
  ProgramRun InstallSilently(const fs::path& installer, const fs::path& folder,
                             const std::string& language = "de", const fs::path& log = {}) {
    std::vector<std::string> arguments = {"--silent",   "--accept-licence", "--quiet",
                                          "--no-start", "--lang",           language,
                                          "--target",   folder.string()};
    if (!log.empty()) arguments.insert(arguments.end(), {"--log", log.string()});
    const Surroundings before = TakeSurroundings();
    ProgramRun run = RunTraced(installer, arguments);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(run.writes.empty()) << "the trace saw no write of the installation";
    std::vector<fs::path> allowed = {folder};
    if (!log.empty()) allowed.push_back(log);
    ExpectWritesOnlyIn(run.writes, allowed);
    ExpectNothingNewAround(before, folder, log);
    return run;
  }

  // What a run could change besides its target: its working folder, HOME, and the names
  // at the top of /tmp.
  struct Surroundings {
    std::map<std::string, std::string> work, home;
    std::set<std::string> tmp;
  };
  Surroundings TakeSurroundings() const {
    return {Contents(working), Contents(home), TopLevelNames("/tmp")};
  }

  // Fails on each file or folder that is new or changed since `before` in the working folder,
  // or in HOME outside `folder`, or at the top of /tmp, but for `log`.
  void ExpectNothingNewAround(const Surroundings& before, const fs::path& folder,
                              const fs::path& log) {
    auto changed = [](const std::map<std::string, std::string>& was,
                      const std::map<std::string, std::string>& is) {
      std::vector<std::string> names;
      for (const auto& [name, content] : is) {
        auto found = was.find(name);
        if (found == was.end() || found->second != content) names.push_back(name);
      }
      return names;
    };
    for (const auto& name : changed(before.work, Contents(working))) {
      ADD_FAILURE() << "written into the working folder: " << name;
    }
    for (std::string name : changed(before.home, Contents(home))) {
      if (name.back() == '/' || name.back() == '@') name.pop_back();
      const fs::path path = home / name;
      const fs::path relative = path.lexically_relative(folder);
      if (path == log || (!relative.empty() && *relative.begin() != "..")) continue;
      ADD_FAILURE() << "written into HOME: " << name;
    }
    // Every program of the machine writes into /tmp: a new name there is the run's when its
    // trace, of every process it started too, names it.
    for (const auto& name : TopLevelNames("/tmp")) {
      if (before.tmp.contains(name) || fs::path("/tmp") / name == log) continue;
      if (TraceNames(dir.Path() / "program.strace", "/tmp/" + name)) {
        ADD_FAILURE() << "left in /tmp: " << name;
      }
    }
  }

  static std::set<std::string> TopLevelNames(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // Whether any log of a trace, of whichever process, names `path`.
  static bool TraceNames(const fs::path& log, const std::string& path) {
    for (const auto& entry : fs::directory_iterator(log.parent_path())) {
      if (entry.path().filename().string().rfind(log.filename().string() + ".", 0) != 0) continue;
      if (ReadFileText(entry.path()).find("\"" + path) != std::string::npos) return true;
      if (ReadFileText(entry.path()).find("<" + path) != std::string::npos) return true;
    }
    return false;
  }

  // The same into `folder` anew, which for the cases of one test is always the same folder
  // (the record names it): the first installation in each language is kept aside and
  // copied back for the next case, which is much faster than installing again.
  void InstallFreshly(const fs::path& installer, const fs::path& folder,
                      const std::string& language) {
    fs::remove_all(folder);
    const fs::path kept = dir.Path() / ("installed " + language);
    if (fs::exists(kept)) {
      fs::create_directories(folder.parent_path());
      fs::copy(kept, folder, fs::copy_options::recursive);
      return;
    }
    InstallSilently(installer, folder, language);
    fs::copy(folder, kept, fs::copy_options::recursive);
  }

  // Runs a program with `arguments` under strace, in the working folder `work` (the test's
  // `working` folder when empty); every thread of it is traced, not the programs it starts.
  // As an ordinary user, root runs the program as nobody.
  ProgramRun RunTraced(const fs::path& program, const std::vector<std::string>& arguments,
                       bool withDisplay = true, const fs::path& work = {},
                       bool asOrdinaryUser = false) {
    const fs::path log = dir.Path() / "program.strace";
    const fs::path output = dir.Path() / "program output.txt";
    std::vector<std::string> command = {"strace"};
    for (auto& option : testing::TraceOptions(log)) command.push_back(std::move(option));
    if (asOrdinaryUser && ::geteuid() == 0) command.insert(command.end(), {"-u", "nobody"});
    // LeakSanitizer cannot work in a traced process; the sanitizer build's other tests
    // look for leaks.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    command.insert(command.end(),
                   {"-E", std::string("ASAN_OPTIONS=") +
                              (sanitizer ? std::string(sanitizer) + ":" : "") + "detect_leaks=0"});
    if (!withDisplay) command.insert(command.end(), {"-E", "DISPLAY", "-E", "WAYLAND_DISPLAY"});
    command.insert(command.end(), {"--", program.string()});
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& part : command) argv.push_back(part.data());
    argv.push_back(nullptr);
    ProgramRun run;
    pid_t pid = ::fork();
    if (pid == 0) {
      int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (out < 0) ::_exit(126);
      if (::chdir((work.empty() ? working : work).c_str()) != 0) ::_exit(126);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(out, STDERR_FILENO);
      ::execvp("strace", argv.data());
      ::_exit(127);
    }
    if (pid < 0) {
      ADD_FAILURE() << "cannot start " << program;
      return run;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = ReadFileText(output);
    run.writes = testing::ReadTracedWrites(log);
    return run;
  }

  // Waits for what a started program writes when it has run.
  static std::string WaitFor(const fs::path& file) {
    // At once as a rule; a minute for a loaded machine.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(file) && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fs::exists(file) ? ReadFileText(file) : std::string();
  }

  TempDir dir;
  fs::path home, dataHome, target, group, entry, report, started;
  fs::path working;  // the programs' working folder
  std::vector<std::unique_ptr<ScopedVariable>> variables;
  std::vector<std::string> messages;
};

// Version 1's program makes no program group, so the update to version 2 finds no earlier
// installation through one: it proposes the folder and asks about the data in it, and the
// user keeps it. (An update found through the group replaces the data without a question;
// EndToEndTest shows that.)
TEST_F(LifecycleEndToEndTest, InstallUpdateVerifyAndUninstallWithTheWindows) {
  const fs::path version1 = PackVersion1();
  const fs::path version2 = PackVersion2();

  // Version 1, fresh: welcome, agreement, the proposed folder.
  RunInstallerWindows(version1, InstallOutcome::Installed, {Press("OK"), Press("Ja"), Press("Ja")});
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(WaitFor(started), "/cg\n");
  ASSERT_TRUE(fs::is_regular_file(target / "Alt" / "Hinweis.txt"));
  EXPECT_TRUE(fs::is_regular_file(target / "install-record.txt"));
  EXPECT_TRUE(fs::is_regular_file(target / "uninstall"));
  EXPECT_FALSE(fs::exists(entry));
  {
    ProgramRun verify = RunTraced(version1, {"--verify", "--target", target.string()});
    EXPECT_EQ(verify.status, 0) << verify.output;
    EXPECT_TRUE(Contains(verify.output, "VORDA-Control 1.0 in " + target.string() + ": intact"))
        << verify.output;
    ExpectWritesOnlyIn(verify.writes, {});
  }

  // The user's own settings in the marked file, and a file of their own.
  WriteFileText(target / "vorda.cfg", "the user's settings\n");
  WriteFileText(target / "Meine Notizen.txt", "my notes\n");

  // Version 2 over it: the folder holds data, kept with Yes; then the last confirmation.
  RunInstallerWindows(version2, InstallOutcome::Installed,
                      {Press("OK"), Press("Ja"), Press("Ja"), Press("Ja"), Press("Ja")});
  ASSERT_EQ(messages.size(), 5u);
  EXPECT_TRUE(Contains(messages[3], "enthält Daten!")) << messages[3];
  EXPECT_TRUE(Contains(WaitFor(report), "group=" + entry.string())) << ReadFileText(report);
  ASSERT_TRUE(fs::is_regular_file(entry));
  EXPECT_EQ(DesktopEntryProgram(ReadFileText(entry)), (target / "VORDA.exe").string());
  EXPECT_FALSE(fs::exists(target / "Alt.txt")) << "a file version 2 dropped is still there";
  EXPECT_FALSE(fs::exists(target / "Alt")) << "a folder version 2 dropped is still there";
  EXPECT_EQ(ReadFileText(target / "vorda.cfg"), "the user's settings\n");
  EXPECT_EQ(ReadFileText(target / "Meine Notizen.txt"), "my notes\n");
  EXPECT_EQ(ReadFileText(target / "Hilfe.txt"), "Hilfe zu Version 2.0\n");
  EXPECT_EQ(ReadFileText(target / "VORDA.exe"), ReadFileText(VORDA_DEMO_PROGRAM));

  // Verify by each installer file: version 2 is installed and intact; version 1's file
  // finds the folder intact but holding another installer's version.
  struct VerifyCase {
    const char* name;
    fs::path installer;
    int status;
    std::vector<std::string> says;
  };
  const std::vector<VerifyCase> verifies = {
      {"version 2",
       version2,
       0,
       {"VORDA-Control 2.0 in " + target.string() + ": intact", "installed by this installer"}},
      {"version 1",
       version1,
       7,
       {"VORDA-Control 2.0 in " + target.string() + ": intact",
        "this installer (version 1.0) is not the one installed here"}},
  };
  for (const auto& c : verifies) {
    SCOPED_TRACE(c.name);
    ProgramRun verify = RunTraced(c.installer, {"--verify", "--target", target.string()});
    EXPECT_EQ(verify.status, c.status) << verify.output;
    for (const auto& text : c.says) EXPECT_TRUE(Contains(verify.output, text)) << verify.output;
    ExpectWritesOnlyIn(verify.writes, {});
  }

  // An installed file changed: verify names it (and only it: the changed data is the
  // product's own) from the installer file and from the uninstaller alike.
  WriteFileText(target / "vorda.ini", "[Allgemein]\nSprache=Englisch\n");
  for (const auto& [program, arguments] :
       std::vector<std::pair<fs::path, std::vector<std::string>>>{
           {version2, {"--verify", "--target", target.string()}},
           {target / "uninstall", {"--verify"}}}) {
    SCOPED_TRACE(program.string());
    ProgramRun verify = RunTraced(program, arguments);
    EXPECT_EQ(verify.status, 7) << verify.output;
    EXPECT_EQ(verify.output.find("changed vorda.ini\n"), 0u) << verify.output;
    EXPECT_TRUE(Contains(verify.output, "1 difference(s)")) << verify.output;
    EXPECT_FALSE(Contains(verify.output, "vorda.cfg")) << verify.output;
    ExpectWritesOnlyIn(verify.writes, {});
  }

  // The uninstaller with its windows: remove? Yes; the data too? No; the closing message.
  ProgramRun uninstall = RunUninstallerWindows(target, {Press("Ja"), Press("Nein"), Press("OK")});
  EXPECT_EQ(uninstall.status, 0);
  EXPECT_FALSE(uninstall.writes.empty()) << "the trace saw no removal";
  ExpectWritesOnlyIn(uninstall.writes, {target, group});
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_TRUE(Contains(messages[0], "Soll VORDA-Control aus dem Verzeichnis")) << messages[0];
  EXPECT_TRUE(Contains(messages[0], "'" + target.string() + "'")) << messages[0];
  EXPECT_TRUE(Contains(messages[1], "vorda.cfg")) << messages[1];
  EXPECT_TRUE(Contains(messages[2], "1 geänderte Datei(en) wurden behalten:\nvorda.ini"))
      << messages[2];
  EXPECT_EQ(Names(target), (std::set<std::string>{"Meine Notizen.txt", "vorda.cfg", "vorda.ini"}));
  EXPECT_EQ(ReadFileText(target / "vorda.cfg"), "the user's settings\n");
  EXPECT_FALSE(fs::exists(entry)) << "the program group entry was left";
  EXPECT_FALSE(fs::exists(group)) << "the empty program group folder was left";
  EXPECT_TRUE(fs::is_directory(dataHome / "applications"));
}

// The unattended uninstall and verify of the real programs, each from the state a case
// prepares in a folder of its own, with their exit statuses and what stays.
TEST_F(LifecycleEndToEndTest, UnattendedUninstallAndVerifyExitStatuses) {
  const fs::path installer = PackVersion2();
  // LinksPlanted: an installed file and an installed folder replaced by links to copies of
  // them outside the folder, which no run may touch.
  enum class Before { NoFolder, EmptyFolder, Installed, Uninstalled, DamagedRecord, LinksPlanted };
  // The uninstaller without options and without a display is the windows' uninstall on
  // a machine that cannot show them.
  enum class Program { Installer, Uninstaller, UninstallerWithoutDisplay };
  struct Case {
    const char* name;
    Before before;
    Program program;
    const char* arguments;  // split at blanks; --target FOLDER is added for the installer
    int status;
    const char* says;
    // What the folder holds afterwards; nothing: exactly what it held before.
    std::optional<std::set<std::string>> remains;
  };
  const std::set<std::string> userFiles = {"Meine Notizen.txt"};
  const std::set<std::string> userFilesAndData = {"Meine Notizen.txt", "vorda.cfg"};
  const std::vector<Case> cases = {
      {"uninstall by the uninstaller", Before::Installed, Program::Uninstaller,
       "--uninstall --silent", 0, "entfernt", userFilesAndData},
      {"uninstall by the installer file, purged", Before::Installed, Program::Installer,
       "--uninstall --silent --purge", 0, "entfernt", userFiles},
      {"uninstall again", Before::Uninstalled, Program::Installer, "--uninstall --silent", 8,
       "nicht installiert", std::nullopt},
      {"verify after the uninstall", Before::Uninstalled, Program::Installer, "--verify", 8,
       "no installation in", std::nullopt},
      {"verify of a folder without a record", Before::EmptyFolder, Program::Installer, "--verify",
       8, "no installation in", std::nullopt},
      {"verify of a missing folder", Before::NoFolder, Program::Installer, "--verify", 8,
       "no installation in", std::nullopt},
      {"uninstall with a damaged record", Before::DamagedRecord, Program::Uninstaller,
       "--uninstall --silent", 7, "beschädigt", std::nullopt},
      {"uninstall with a damaged record, purged", Before::DamagedRecord, Program::Installer,
       "--uninstall --silent --purge", 7, "beschädigt", std::nullopt},
      {"verify with a damaged record", Before::DamagedRecord, Program::Uninstaller, "--verify", 7,
       "damaged record", std::nullopt},
      {"uninstall with links planted", Before::LinksPlanted, Program::Uninstaller,
       "--uninstall --silent", 0, "entfernt",
       std::set<std::string>{"Meine Notizen.txt", "vorda.cfg", "Vorlagen@"}},
      {"verify with links planted", Before::LinksPlanted, Program::Installer, "--verify", 7,
       "changed (a link) Hilfe.txt", std::nullopt},
      {"the uninstaller without a display", Before::Installed, Program::UninstallerWithoutDisplay,
       "", 1, "Kein Bildschirm gefunden", std::nullopt},
  };
  const fs::path folder = dir.Path() / "cases" / "VORDA";
  const fs::path elsewhere = dir.Path() / "elsewhere";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::remove_all(elsewhere);
    if (c.before == Before::EmptyFolder) fs::create_directories(folder);
    if (c.before != Before::NoFolder && c.before != Before::EmptyFolder) {
      InstallFreshly(installer, folder, "de");
      WriteFileText(folder / "Meine Notizen.txt", "my notes\n");
    }
    if (c.before == Before::Uninstalled) {
      ASSERT_EQ(RunTraced(folder / "uninstall", {"--uninstall", "--silent"}).status, 0);
    }
    if (c.before == Before::DamagedRecord) {
      // One byte: the version; only the record's checksum can tell.
      std::string text = ReadFileText(folder / "install-record.txt");
      auto at = text.find("version 2.0\n");
      ASSERT_NE(at, std::string::npos) << text;
      text[at + 10] = '1';
      WriteFileText(folder / "install-record.txt", text);
    }
    if (c.before == Before::LinksPlanted) {
      // The copies hold what was installed, so only not following the links keeps them.
      fs::create_directories(elsewhere);
      fs::rename(folder / "Hilfe.txt", elsewhere / "Hilfe.txt");
      fs::create_symlink(elsewhere / "Hilfe.txt", folder / "Hilfe.txt");
      fs::rename(folder / "Vorlagen", elsewhere / "Vorlagen");
      fs::create_directory_symlink(elsewhere / "Vorlagen", folder / "Vorlagen");
    }
    const auto before = Contents(folder);
    const auto outside = Contents(elsewhere);

    std::vector<std::string> arguments;
    std::istringstream words(c.arguments);
    for (std::string word; words >> word;) arguments.push_back(word);
    fs::path program = folder / "uninstall";
    if (c.program == Program::Installer) {
      program = installer;
      arguments.insert(arguments.end(), {"--target", folder.string()});
    }
    const Surroundings around = TakeSurroundings();
    ProgramRun run = RunTraced(program, arguments, c.program != Program::UninstallerWithoutDisplay);
    ExpectNothingNewAround(around, folder, {});
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_TRUE(Contains(run.output, c.says)) << run.output;
    EXPECT_EQ(Contents(elsewhere), outside) << "changed through a link";
    ExpectRemovedOrUntouched(folder, c.remains, before, run.writes);
  }
}

// The uninstaller's windows after an unattended installation with the user's own
// settings and a file of theirs: each answer, and the language of the record.
TEST_F(LifecycleEndToEndTest, UninstallerWindowsFollowTheAnswersAndTheRecordedLanguage) {
  const fs::path installer = PackVersion2();
  const std::set<std::string> userFiles = {"Meine Notizen.txt"};
  const std::set<std::string> userFilesAndData = {"Meine Notizen.txt", "vorda.cfg"};
  struct Case {
    const char* name;
    const char* language;  // of the installation
    bool dataLeft;         // vorda.cfg still there
    const char* answers;   // the buttons pressed, split at blanks
    int status;
    const char* question;
    // What the folder holds afterwards; nothing: exactly what it held before.
    std::optional<std::set<std::string>> remains;
  };
  const std::vector<Case> cases = {
      {"No keeps everything", "de", true, "Nein", 3, "Soll VORDA-Control aus dem Verzeichnis",
       std::nullopt},
      {"Yes, and Yes to the data", "de", true, "Ja Ja OK", 0,
       "Soll VORDA-Control aus dem Verzeichnis", userFiles},
      {"no data left: no data question", "de", false, "Ja OK", 0,
       "Soll VORDA-Control aus dem Verzeichnis", userFiles},
      {"an English installation asks in English", "en", true, "yes no ok", 0,
       "Do you want to remove VORDA-Control from the folder", userFilesAndData},
  };
  const fs::path folder = dir.Path() / "cases" / "VORDA";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InstallFreshly(installer, folder, c.language);
    WriteFileText(folder / "Meine Notizen.txt", "my notes\n");
    if (c.dataLeft) {
      WriteFileText(folder / "vorda.cfg", "the user's settings\n");
    } else {
      fs::remove(folder / "vorda.cfg");
    }
    const auto before = Contents(folder);

    std::vector<DialogScript::Step> steps;
    std::istringstream answers(c.answers);
    for (std::string answer; answers >> answer;) steps.push_back(Press(answer));
    const std::size_t asked = steps.size();
    ProgramRun run = RunUninstallerWindows(folder, std::move(steps));
    EXPECT_EQ(run.status, c.status);
    ASSERT_EQ(messages.size(), asked);
    EXPECT_TRUE(Contains(messages[0], c.question)) << messages[0];
    ExpectRemovedOrUntouched(folder, c.remains, before, run.writes);
  }
}

// An unattended installation by a user who may not write where it is to install ends with
// the permission problem's status 5 (not a full disk's 4) and writes nothing. The build
// server runs the tests as root, who may write anywhere: the installer runs as nobody there.
TEST_F(LifecycleEndToEndTest, UnattendedInstallationWhereTheUserMayNotWriteEndsWithStatus5) {
  const fs::path installer = PackVersion2();
  testing::LetEveryoneThrough(dir.Path());
  fs::permissions(installer, fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::add);
  testing::LetEveryoneThrough(working);
  const fs::path locked = dir.Path() / "locked";
  const auto readAndEnter = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  struct Case {
    const char* name;
    fs::path target;
    const char* says;
  };
  const Case cases[] = {
      {"a missing target in a folder that may not be written", locked / "VORDA",
       "Could not create file"},
      {"an existing target that may not be written", locked / "existing", "Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(locked);
    fs::create_directories(locked / "existing");
    fs::permissions(locked / "existing", readAndEnter);
    fs::permissions(locked, readAndEnter);
    ProgramRun run = RunTraced(installer,
                               {"--silent", "--accept-licence", "--no-start", "--lang", "en",
                                "--target", c.target.string()},
                               true, {}, true);
    fs::permissions(locked, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(run.status, 5) << run.output;
    EXPECT_TRUE(Contains(run.output, c.says)) << run.output;
    EXPECT_TRUE(Contains(run.output, c.target.string())) << run.output;
    EXPECT_EQ(Names(locked), std::set<std::string>{"existing/"}) << "written where it may not";
    ExpectWritesOnlyIn(run.writes, {});
  }
}

// A file of version 1 that version 2 no longer ships is removed only as it was installed:
// one the user changed stays, and so does its folder, and the update names it.
TEST_F(LifecycleEndToEndTest, ChangedFileThatTheUpdateDropsStaysAndIsNamed) {
  const fs::path version1 = PackVersion1();
  const fs::path version2 = PackVersion2();
  // Logged into HOME: the one file the run may leave beside its target.
  InstallSilently(version1, target, "de", home / "install.log");
  EXPECT_TRUE(Contains(ReadFileText(home / "install.log"), "exit status 0"))
      << ReadFileText(home / "install.log");
  WriteFileText(target / "Alt" / "Hinweis.txt", "the user's note\n");

  RunInstallerWindows(
      version2, InstallOutcome::Installed,
      {Press("OK"), Press("Ja"), Press("Ja"), Press("Ja"), Press("Ja"), Press("OK")});
  ASSERT_EQ(messages.size(), 6u);
  EXPECT_TRUE(Contains(messages[5], "Diese Dateien einer früheren Version wurden verändert"))
      << messages[5];
  EXPECT_TRUE(Contains(messages[5], "Alt/Hinweis.txt")) << messages[5];
  EXPECT_FALSE(Contains(messages[5], "Alt.txt")) << messages[5];
  EXPECT_FALSE(fs::exists(target / "Alt.txt"));
  EXPECT_EQ(ReadFileText(target / "Alt" / "Hinweis.txt"), "the user's note\n");
  EXPECT_EQ(ReadFileText(target / "Hilfe.txt"), "Hilfe zu Version 2.0\n");
  EXPECT_TRUE(Contains(WaitFor(report), "argument=/cg")) << ReadFileText(report);

  // Version 2 is whole: the file it does not ship is no difference. The uninstaller
  // program keeps it as a changed file, and its folder with it, and takes the program
  // group that version 2's program made.
  ProgramRun verify = RunTraced(version2, {"--verify", "--target", target.string()});
  EXPECT_EQ(verify.status, 0) << verify.output;
  ProgramRun uninstall = RunTraced(target / "uninstall", {"--uninstall", "--silent"});
  EXPECT_EQ(uninstall.status, 0) << uninstall.output;
  EXPECT_TRUE(Contains(uninstall.output, "behalten:\nAlt/Hinweis.txt")) << uninstall.output;
  ExpectWritesOnlyIn(uninstall.writes, {target, group});
  EXPECT_EQ(Names(target), (std::set<std::string>{"Alt/", "Alt/Hinweis.txt", "vorda.cfg"}));
  EXPECT_FALSE(fs::exists(group)) << "the program group the demo program made was left";
}

// A large file the packer stores as it is (random bytes do not compress), more than the
// read-ahead holds so that it streams, goes into place through the kernel's copy in a
// real installation that keeps its record and a log; the log and the record still name
// the size and CRC-32 the file really has.
TEST_F(LifecycleEndToEndTest, ALargeStoredFileGoesIntoPlaceThroughTheKernelsCopy) {
  auto source = DemoFiles("product with a large file");
  std::string large(5 * 1024 * 1024, '\0');
  std::mt19937 random(30);
  for (auto& byte : large) byte = static_cast<char>(random() & 0xFF);
  WriteFileText(source / "Daten.bin", large);
  const fs::path installer = Pack(source, "1.0", "VORDA setup large");
  const fs::path log = home / "install.log";
  ProgramRun run = InstallSilently(installer, target, "de", log);
  ASSERT_EQ(ReadFileText(target / "Daten.bin"), large);

  // sendfile where the file system refuses copy_file_range.
  std::vector<std::string> copies;
  for (const auto& write : run.writes) {
    bool copy = write.line.starts_with("copy_file_range(") || write.line.starts_with("sendfile(");
    for (const auto& path : write.paths) {
      if (copy && path.filename() == "Daten.bin") copies.push_back(write.line);
    }
  }
  EXPECT_FALSE(copies.empty()) << "the file was not copied inside the kernel";

  const std::string hex = Hex8(CrcOf(large));
  const std::string size = std::to_string(large.size());
  const std::string logged = ReadFileText(log);
  EXPECT_TRUE(Contains(logged, "file " + (target / "Daten.bin").string() + " " + size +
                                   " bytes CRC-32 " + hex + "\n"))
      << logged;
  const std::string record = ReadFileText(target / "install-record.txt");
  EXPECT_TRUE(Contains(record, std::string("file ") + hex + " " + size + " plain Daten.bin\n"))
      << record;
}

}  // namespace
}  // namespace vorda
