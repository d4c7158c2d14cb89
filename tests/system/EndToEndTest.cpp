// Whole installations as a user makes them: the chooser and the message window are the
// real FLTK windows, answered by pressing their buttons; the installer is packed by
// vorda-pack; the files, the folder look-ups and the started program are real. Only the
// places are moved into the test's own folder: the program-files and start-menu folders
// through the user's data folder, and the installer's own path to the packed installer.
#include <FL/Fl.H>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "app/CommandLineRun.h"
#include "app/ExitStatus.h"
#include "app/InstallLog.h"
#include "app/Language.h"
#include "dialog/Dialog.h"
#include "gui/fltk/FltkUserInterface.h"
#include "gui/fltk/Form1.h"
#include "gui/fltk/Form2.h"
#include "install/InstallSequence.h"
#include "platform/posix/DesktopEntry.h"
#include "platform/posix/PosixFileSystem.h"
#include "platform/posix/PosixSystemServices.h"
#include "tests/gui/fltk/GuiDriver.h"
#include "tests/support/TempDir.h"
#include "tests/system/SystemTestDoubles.h"
#include "tests/system/WriteTrace.h"

namespace vorda {
namespace {

namespace fs = std::filesystem;
using gui::Tform2;
using testing::DialogScript;
using testing::ReadFileBytes;
using testing::ReadFileText;
using testing::ScopedVariable;
using testing::TempDir;
using testing::TestSystem;
using testing::WriteFileText;

// The folder browser answers from the test: the toolkit's chooser has tests of its own.
class TestUserInterface : public gui::FltkUserInterface {
 public:
  using FltkUserInterface::FltkUserInterface;
  std::vector<std::optional<std::string>> browses;
  int browsed = 0;

  std::optional<std::string> BrowseForFolder(const std::string&, const std::string&) override {
    if (static_cast<std::size_t>(browsed) >= browses.size()) {
      ADD_FAILURE() << "unexpected folder browser";
      return std::nullopt;
    }
    return browses[static_cast<std::size_t>(browsed++)];
  }
};

// Writes will fail for lack of space once a temporary file would hold more than 64 bytes.
class FullDiskFileSystem : public PosixFileSystem {
 public:
  std::unique_ptr<TargetFolder> OpenTargetFolder(const std::string& path) override {
    return std::make_unique<FullDiskFolder>(PosixFileSystem::OpenTargetFolder(path));
  }

 private:
  class FullDiskFile : public OutputFile {
   public:
    FullDiskFile(std::unique_ptr<OutputFile> file, std::string path)
        : file_(std::move(file)), path_(std::move(path)) {}
    void Write(const std::uint8_t* data, std::size_t size) override {
      if (written_ + size > 64) {
        throw IoError(IoErrorKind::DiskFull, path_, "cannot write " + path_ + ": No space left");
      }
      written_ += size;
      file_->Write(data, size);
    }
    void Close() override { file_->Close(); }

   private:
    std::unique_ptr<OutputFile> file_;
    std::string path_;
    std::size_t written_ = 0;
  };

  // The temporary files are the ones made new.
  class FullDiskFolder : public ForwardingTargetFolder {
   public:
    explicit FullDiskFolder(std::unique_ptr<TargetFolder> folder)
        : ForwardingTargetFolder(std::move(folder)) {}
    std::unique_ptr<OutputFile> CreateNew(const std::string& relative) override {
      return std::make_unique<FullDiskFile>(Inner().CreateNew(relative), relative);
    }
    std::unique_ptr<OutputFile> CreateNewReusing(const std::string& spare,
                                                 const std::string& relative) override {
      return std::make_unique<FullDiskFile>(Inner().CreateNewReusing(spare, relative), relative);
    }
  };
};

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = dir.Path() / "home dir";
    dataHome = home / ".local" / "share";
    fs::create_directories(dataHome / "applications");
    target = dataHome / "VORDA";
    installsInto = target;
    record = dir.Path() / "started.txt";
  }
  void TearDown() override {
    for (pid_t pid : running) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  // Packs the files of `source`, with vorda.cfg marked as the product's data.
  fs::path PackInstallerOf(const fs::path& source, const std::string& name) {
    auto installer = dir.Path() / name;
    std::string command = std::string("'") + VORDA_PACK_PATH + "' create -o '" +
                          installer.string() + "' --stub '" + VORDA_SETUP_PATH +
                          "' --keep vorda.cfg '" + source.string() + "' > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return installer;
  }

  // Packs a product: a VORDA.exe that records how it was started, two files, a
  // sub-folder with a file, and the marked product data vorda.cfg.
  fs::path PackInstaller(const std::string& name = "vorda setup") {
    auto source = dir.Path() / "product";
    fs::create_directories(source / "Vorlagen");
    WriteFileText(source / "VORDA.exe", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() +
                                            ".part'\npwd >> '" + record.string() + ".part'\nmv '" +
                                            record.string() + ".part' '" + record.string() + "'\n");
    WriteFileText(source / "vorda.ini", "[Allgemein]\nSprache=Deutsch\n");
    WriteFileText(source / "Hilfe.txt", std::string(5000, 'h'));
    WriteFileText(source / "Vorlagen" / "Beispiel.txt", "Vorlage\n");
    WriteFileText(source / "vorda.cfg", "new data\n");
    return PackInstallerOf(source, name);
  }

  // Answers one dialog by pressing the button with `caption`, after noting its text.
  DialogScript::Step Press(std::string caption) {
    return testing::PressAndNote(messages, std::move(caption));
  }

  // Runs the installer program's windows from the chooser on: "Deutsch", then the
  // install button, with `steps` answering the dialogs as they come.
  // With `log`, wired as the program wires its windows: the chooser and the installation
  // speak through the logged seams, and the log may be written besides the target.
  // The installation must end with `expected`.
  void RunInstaller(const fs::path& installer, InstallOutcome expected,
                    std::vector<DialogScript::Step> steps, FileSystem* files = nullptr,
                    const fs::path& log = {}) {
    gui::TForm1 form1;
    Tform2 form2;
    TestUserInterface ui(form2);
    ui.browses = browses;
    PosixFileSystem posixFiles;
    TestSystem system(dataHome.string(), home.string(), installer.string());
    LoggedEnvironment run(log.string(), "start with windows", ui,
                          files != nullptr ? *files : posixFiles, system);
    Environment& environment = run.Get();
    std::optional<InstallOutcome> outcome;
    Language language(form1, environment.ui);
    language.SetInstallHook([&](TLanguageCode chosen) {
      outcome = InstallOutcome::Cancelled;  // the run sets it, also when it throws
      RunWindowedInstallation(chosen, environment, *outcome);
    });
    form1.OnRadioGroup1Click = [&] { language.RadioGroup1Click(); };
    form1.OnWeiterButtonClick = [&] { language.weiterButtonClick(); };
    form1.ShowCentred();
    for (int i = 0; i < 20 && !form1.visible(); ++i) Fl::wait(0.01);

    DialogScript script(form2, std::move(steps));
    // Everything the installer does to files from the first click on is traced: it may
    // write into the target folder (and make its missing parents), nowhere else.
    testing::WriteTrace trace(dir.Path() / "strace.log");
    ASSERT_TRUE(trace.Attached()) << trace.Problem();
    testing::Click(form1, *form1.RadioGroup1->Item(1));
    testing::Click(form1, *form1.weiterButton);
    const auto writes = trace.Stop();
    tracedWrites = writes.size();
    std::vector<fs::path> allowed = {installsInto};
    if (!log.empty()) allowed.push_back(log);
    for (const auto& line : testing::WritesOutside(writes, allowed)) {
      ADD_FAILURE() << "written outside " << installsInto << ": " << line;
    }
    ASSERT_TRUE(outcome.has_value()) << "the installation did not run";
    run.LogOutcome(*outcome);
    EXPECT_EQ(*outcome, expected) << "the installation ended as " << OutcomeName(*outcome);

    EXPECT_TRUE(script.Finished()) << "the installation asked fewer questions than expected";
    EXPECT_TRUE(form1.TerminateRequested()) << "the program did not end";
    EXPECT_FALSE(form1.visible());
    EXPECT_FALSE(form2.visible()) << "a window stayed on the screen";
    browsedCount = ui.browsed;
    finalCursor = form2.ShownCursor();
  }

  // The record the started program writes: its arguments and then its folder.
  std::vector<std::string> WaitForStart() {
    // At once as a rule; a minute for a loaded machine.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(record) && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> lines;
    if (!fs::exists(record)) return lines;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  void ExpectInstalled(const fs::path& folder, const std::string& cfg) {
    EXPECT_EQ(ReadFileText(folder / "vorda.ini"), "[Allgemein]\nSprache=Deutsch\n");
    EXPECT_EQ(ReadFileText(folder / "Hilfe.txt"), std::string(5000, 'h'));
    EXPECT_EQ(ReadFileText(folder / "Vorlagen" / "Beispiel.txt"), "Vorlage\n");
    EXPECT_EQ(ReadFileText(folder / "vorda.cfg"), cfg);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      EXPECT_NE(entry.path().filename().string().back(), '_')
          << "temporary file left: " << entry.path();
    }
  }

  TempDir dir;
  fs::path home, dataHome, target, record;
  fs::path installsInto;  // the one folder the installer may write into
  std::size_t tracedWrites = 0;
  std::vector<std::optional<std::string>> browses;
  std::vector<std::string> messages;
  std::vector<pid_t> running;
  int browsedCount = 0;
  Fl_Cursor finalCursor = FL_CURSOR_DEFAULT;
};

TEST_F(EndToEndTest, FreshInstallationStartsTheProgramWithCg) {
  // The data folder's path holds blanks ("home dir"), and so does the installer's name.
  auto installer = PackInstaller();
  RunInstaller(installer, InstallOutcome::Installed, {Press("OK"), Press("Ja"), Press("Ja")});

  ASSERT_EQ(messages.size(), 3u);
  EXPECT_NE(messages[0].find("Willkommen bei der Installation"), std::string::npos);
  EXPECT_NE(messages[1].find("vorda setup"), std::string::npos) << messages[1];
  EXPECT_NE(messages[2].find("Installieren in " + dataHome.string() + "/VORDA/ ?"),
            std::string::npos)
      << messages[2];
  ExpectInstalled(target, "new data\n");
  EXPECT_EQ(fs::status(target / "VORDA.exe").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  auto started = WaitForStart();
  ASSERT_EQ(started.size(), 2u) << "the program was not started";
  EXPECT_EQ(started[0], "/cg");
  EXPECT_EQ(started[1], fs::current_path().string());
  EXPECT_EQ(finalCursor, FL_CURSOR_DEFAULT);
  // The trace saw the installation's own writes, so it would have seen others.
  EXPECT_GE(tracedWrites, 10u);
}

TEST_F(EndToEndTest, RefusedAgreementWritesNothing) {
  auto installer = PackInstaller();
  RunInstaller(installer, InstallOutcome::Refused, {Press("OK"), Press("Nein"), Press("OK")});
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_NE(messages[2].find("Installation vom Nutzer abgebrochen!"), std::string::npos);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(record));
}

TEST_F(EndToEndTest, CancelAtTheProposalEndsWithTheAbortedMessage) {
  auto installer = PackInstaller();
  RunInstaller(installer, InstallOutcome::Refused,
               {Press("OK"), Press("Ja"), Press("Abbrechen"), Press("OK")});
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_NE(messages[3].find("Installation vom Nutzer abgebrochen!"), std::string::npos);
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(EndToEndTest, NoThenABrowsedFolder) {
  auto installer = PackInstaller();
  auto other = dir.Path() / "other place";
  fs::create_directories(other);
  browses = {other.string() + "/"};
  installsInto = other / "VORDA";
  RunInstaller(installer, InstallOutcome::Installed,
               {Press("OK"), Press("Ja"), Press("Nein"), Press("Ja")});
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_NE(messages[3].find("Installation in " + other.string() + "/VORDA/ ?"), std::string::npos)
      << messages[3];
  EXPECT_EQ(browsedCount, 1);
  ExpectInstalled(other / "VORDA", "new data\n");
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(WaitForStart().front(), "/cg");
}

TEST_F(EndToEndTest, EarlierInstallationIsUpdatedWithoutQuestions) {
  auto installer = PackInstaller();
  auto previous = dir.Path() / "old install";
  fs::create_directories(previous);
  WriteFileText(previous / "VORDA.exe", "old program");
  WriteFileText(previous / "vorda.cfg", "old data\n");
  fs::create_directories(dataHome / "applications" / "V O R D A");
  fs::create_symlink(previous / "VORDA.exe",
                     dataHome / "applications" / "V O R D A" / "VORDA Control.lnk");

  installsInto = previous;
  RunInstaller(installer, InstallOutcome::Installed, {Press("OK"), Press("Ja")});
  EXPECT_EQ(messages.size(), 2u);
  // No existing-data question was asked, so the marked product data is replaced too.
  ExpectInstalled(previous, "new data\n");
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(WaitForStart().front(), "/cg");
}

TEST_F(EndToEndTest, ConfirmedExistingDataKeepsTheMarkedFile) {
  auto installer = PackInstaller();
  fs::create_directories(target);
  WriteFileText(target / "vorda.cfg", "old data\n");
  RunInstaller(installer, InstallOutcome::Installed,
               {Press("OK"), Press("Ja"), Press("Ja"), Press("Ja"), Press("Ja")});
  ASSERT_EQ(messages.size(), 5u);
  EXPECT_NE(messages[3].find("enthält Daten!"), std::string::npos) << messages[3];
  EXPECT_NE(messages[4].find("Installation in " + dataHome.string() + "/VORDA/ ?"),
            std::string::npos)
      << messages[4];
  ExpectInstalled(target, "old data\n");
  EXPECT_EQ(WaitForStart().front(), "/cg");
}

TEST_F(EndToEndTest, DamagedInstallerStopsAfterTheFolderWasMade) {
  auto installer = PackInstaller("damaged setup");
  {
    // Nineteen bytes without a bar after the trailer hide the closing bar.
    std::ofstream out(installer, std::ios::binary | std::ios::app);
    out << std::string(19, 'x');
  }
  RunInstaller(installer, InstallOutcome::Damaged,
               {Press("OK"), Press("Ja"), Press("Ja"), Press("OK")});
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_NE(messages[3].find("'damaged setup' ist beschädigt !"), std::string::npos) << messages[3];
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_TRUE(fs::is_empty(target));
  EXPECT_FALSE(fs::exists(record));
  // The hourglass is only taken back at the normal end.
  EXPECT_EQ(finalCursor, FL_CURSOR_WAIT);
}

TEST_F(EndToEndTest, FileInUseIsInstalledAfterTryAgain) {
  auto installer = PackInstaller();
  fs::create_directories(target);
  fs::copy_file("/bin/sleep", target / "VORDA.exe");
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl((target / "VORDA.exe").c_str(), "VORDA.exe", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  running.push_back(pid);
  // Wait until the copy really runs, so that writing it fails.
  for (int i = 0; i < 200; ++i) {
    if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe") == target / "VORDA.exe") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  auto endBlockingProgram = [this, pid](Tform2& form) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    running.clear();
    Press("nochmal...")(form);
  };
  RunInstaller(installer, InstallOutcome::Installed,
               {Press("OK"), Press("Ja"), Press("Ja"), endBlockingProgram});
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_NE(messages[3].find("Die Datei 'VORDA.exe' kann nicht erstellt werden!"),
            std::string::npos)
      << messages[3];
  ExpectInstalled(target, "new data\n");
  EXPECT_EQ(WaitForStart().front(), "/cg");
}

TEST_F(EndToEndTest, FullDiskErrorIsShownOnceAndEndsTheProgram) {
  auto installer = PackInstaller();
  FullDiskFileSystem files;
  const fs::path log = dir.Path() / "run.log";
  RunInstaller(installer, InstallOutcome::CannotWrite,
               {Press("OK"), Press("Ja"), Press("Ja"), Press("OK")}, &files, log);
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_NE(messages[3].find("No space left"), std::string::npos) << messages[3];
  // The error that ended the installation reached the chooser's handler, and its log.
  std::string logged = ReadFileText(log);
  EXPECT_NE(logged.find("message error: cannot write "), std::string::npos) << logged;
  EXPECT_NE(logged.find(": No space left\noutcome could not write, exit status 5\n"),
            std::string::npos)
      << logged;
  EXPECT_FALSE(fs::exists(record));
  // What was written before the failure stays; no temporary file is left behind.
  for (const auto& entry : fs::recursive_directory_iterator(target)) {
    EXPECT_NE(entry.path().filename().string().back(), '_') << entry.path();
  }
}

// The demo as a user gets it: the demo installer, the demo VORDA.exe making its desktop
// entry when the installer starts it with "/cg", and a newer demo installer that finds
// the installation through that entry. The demo program writes a report instead of showing
// its window; the user's folders are the test's own.
TEST_F(EndToEndTest, DemoProductMakesItsGroupAndANewerInstallerUpdatesThroughIt) {
  auto report = dir.Path() / "demo report.txt";
  ScopedVariable homeVariable("HOME", home.string());
  ScopedVariable dataVariable("XDG_DATA_HOME", dataHome.string());
  ScopedVariable reportVariable("VORDA_DEMO_REPORT", report.string());
  auto entry = dataHome / "applications" / "V O R D A" / "VORDA Control.desktop";
  auto program = target / "VORDA.exe";
  auto waitForReport = [&report] {
    // At once as a rule; a minute for a loaded machine.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(report) && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fs::exists(report) ? ReadFileText(report) : std::string();
  };
  const std::string expectedReport =
      "program=" + program.string() + "\nargument=/cg\ngroup=" + entry.string() + "\n";

  // A fresh installation asks for the folder, and the product makes its group.
  RunInstaller(VORDA_DEMO_SETUP_PATH, InstallOutcome::Installed,
               {Press("OK"), Press("Ja"), Press("Ja")});
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(waitForReport(), expectedReport);
  ASSERT_TRUE(fs::is_regular_file(entry));
  EXPECT_EQ(DesktopEntryProgram(ReadFileText(entry)), program.string());
  EXPECT_EQ(ReadFileText(target / "VORDA.png"), ReadFileText(VORDA_DEMO_ICON));
  WriteFileText(target / "vorda.cfg", "the user's settings\n");

  // A newer demo: the same program, a changed help text and a new file.
  auto newer = dir.Path() / "newer demo";
  fs::copy(VORDA_DEMO_FILES, newer, fs::copy_options::recursive);
  fs::copy_file(VORDA_DEMO_PROGRAM, newer / "VORDA.exe");
  fs::copy_file(VORDA_DEMO_ICON, newer / "VORDA.png");
  WriteFileText(newer / "Hilfe.txt", "Hilfe zu V0.96\n");
  WriteFileText(newer / "Neu in V0.96.txt", "neu\n");
  auto newerInstaller = PackInstallerOf(newer, "newer demo setup");
  fs::remove(report);
  messages.clear();

  // Only the welcome and the agreement: the folder comes from the entry.
  RunInstaller(newerInstaller, InstallOutcome::Installed, {Press("OK"), Press("Ja")});
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_EQ(browsedCount, 0);
  EXPECT_EQ(ReadFileText(target / "Hilfe.txt"), "Hilfe zu V0.96\n");
  EXPECT_EQ(ReadFileText(target / "Neu in V0.96.txt"), "neu\n");
  // An update found through the shortcut asks nothing, so the marked data is replaced.
  EXPECT_EQ(ReadFileText(target / "vorda.cfg"), ReadFileText(newer / "vorda.cfg"));
  EXPECT_EQ(waitForReport(), expectedReport);
  std::vector<fs::path> entries;
  for (const auto& file : fs::directory_iterator(entry.parent_path())) entries.push_back(file);
  EXPECT_EQ(entries, std::vector<fs::path>{entry});
}

}  // namespace
}  // namespace vorda
