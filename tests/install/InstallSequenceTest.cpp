/*
 * Runs whole installations, with windows and unattended, against real files in a temporary folder
 * and fake system services. SetUp only names the places, so a test first writes an installer, then
 * queues answers or fills in the unattended choices, runs, and inspects the outcome, messages,
 * files, cursor changes and the product start. Answers are consumed in the order queued, which
 * makes their order the order of the dialogs. Several tests pin down how far a run got before it
 * ended: before the folder was made, after it, or in the middle of copying.
 */
#include "install/InstallSequence.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "install/AgreementText.h"
#include "install/UnattendedUserInterface.h"
#include "payload/Product.h"
#include "platform/Path.h"
#include "szdd/Szdd.h"
#include "tests/install/InstallFixture.h"
#include "tests/support/CapturedStream.h"
#include "tests/support/InstallerBuilder.h"

namespace vorda::testing {
namespace {

namespace fs = std::filesystem;

// The real file system, except that the installer itself cannot be opened, as when the
// disk holding it fails.
class InstallerUnreadable : public NativeFileSystem {
 public:
  explicit InstallerUnreadable(std::string installer) : installer_(std::move(installer)) {}
  // Fails for the one path given, compared as a plain string, and leaves every other read to the
  // real file system. The installer may therefore exist on disk and still not open.
  std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
    // The error carries the path that failed; OutcomeOfIoError is given the installer's path as
    // well, to tell a damaged installer from a target that cannot be written.
    if (path == installer_) throw IoError(IoErrorKind::Read, path, "cannot read " + path);
    return NativeFileSystem::OpenRead(path);
  }

 private:
  std::string installer_;
};

class InstallSequenceTest : public InstallFixture {
 protected:
  // Fixes paths and system answers but writes no installer: a test that leaves out
  // WriteInstaller() runs with the installer missing.
  void SetUp() override {
    InstallFixture::SetUp();
    installer = Folder("download folder") + "/vorda-setup.exe"_native;
    system.ownExecutablePath = installer;
    // Not made on purpose: the run must make the folder and every missing parent.
    programFiles = dir / "deep/Program Files";
    // Handed over with a closing separator, while the space below is scripted for the path without
    // one, so the run has to drop it before measuring.
    system.programFilesFolder = programFiles + "/"_native;
    system.SetSpace(programFiles, 5'000'000);
    target = programFiles + "/VORDA"_native;
  }

  // An installer with the product program (packed as SZDD), a help file, a sub-folder with
  // a file and the product data file as a marked entry; the others are stored unpacked.
  void WriteInstaller() {
    // The program is the one entry that must be unpacked on the way to disk; the others are copied
    // as they are, so one run covers both ways. The span only views ProgramText, which is static
    // and outlives the call.
    auto packed = szdd::Compress(
        {reinterpret_cast<const std::uint8_t*>(ProgramText.data()), ProgramText.size()}, 'e');
    BuiltInstaller built;
    built.stubName = "vorda-setup.exe";
    // A third value of true makes an entry a folder, and a leading '?' marks a file that may be
    // kept if it already exists. Names use backslashes here whatever separator the target system
    // has. The order matters to the tests that stop half-way.
    built.entries = {
        {"VORDA.exe", std::string(packed.begin(), packed.end())},
        {"Hilfe.hlp", "help text"},
        {"Bilder", "", true},
        {"Bilder\\back.bmp", "BM picture"},
        {"?vorda.cfg", "new settings"},
    };
    WriteText(installer, built.Bytes());
  }

  // The answers of a user who accepts everything the installer proposes.
  void AcceptEverything() {
    // These go to the fixture's own script, so they serve only runs that use it. Answers to later
    // questions must be queued after this call.
    ui.Answer(idOk);   // welcome
    ui.Answer(idYes);  // agreement
    ui.Answer(idYes);  // proposal
  }

  // The cursor changes in order, used to see how far a run came: none before copying is prepared,
  // a lone Hourglass when it ended on the way, Hourglass and then Default after a complete
  // installation.
  std::vector<CursorShape> Cursors() const {
    std::vector<CursorShape> shapes;
    for (const auto& event : ui.EventsOf(UiEvent::Type::Cursor)) shapes.push_back(event.cursor);
    return shapes;
  }

  // Every file below the temporary folder except the installer.
  std::vector<std::string> WrittenFiles() const {
    std::vector<std::string> written;
    // Folders are listed as well as files, which is why the folder holding the installer shows up
    // in a run that wrote nothing. The order of a directory walk is unspecified, so whole lists
    // are compared only for a single entry or for an unchanged tree.
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
      if (entry.path() != installer) {
        written.push_back(Utf8(fs::relative(entry.path(), dir.Path())));
      }
    }
    return written;
  }

  static constexpr std::string_view ProgramText =
      "#!/bin/sh\necho product product product product\n";
  std::string installer;
  std::string programFiles;
  // Where an accepted proposal installs: the program-files folder with VORDA added.
  std::string target;
};

TEST_F(InstallSequenceTest, WelcomeAndRefusedAgreement) {
  struct Case {
    TLanguageCode language;
    const char* welcome;
    // Differs from the language of the run for the unknown code 'x': the welcome is then sent as
    // English, while the agreement and the closing message keep 'x' and merely use English words.
    TLanguageCode welcomeLanguage;
    const char* aborted;
  } cases[] = {
      {langGerman,
       "Willkommen bei der Installation von QUENTRA's VORDA-Control !\n\r\n\r"
       "Dieses Programm wird alle notwendigen Dateien auf Ihre\n\r"
       "Festplatte kopieren und Einstellungen treffen, damit 'VORDA-Control'\n\r"
       "ordnungsgemäß funktioniert.",
       langGerman, "Installation vom Nutzer abgebrochen!"},
      {langEnglish,
       "Welcome to VORDA-Control Installation!\n\r\n\r"
       "This will setup all required files for working with QUENTRA's VORDA-Control.",
       langEnglish, "Installation aborted by user!"},
      {'x',
       "Welcome to VORDA-Control Installation!\n\r\n\r"
       "This will setup all required files for working with QUENTRA's VORDA-Control.",
       langEnglish, "Installation aborted by user!"},
  };
  WriteInstaller();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ScriptedUserInterface script;
    Environment env{script, files, system};
    script.Answer(idOk);
    // The refusal brings one more message, so a third answer is needed to close it.
    script.Answer(idNo);
    script.Answer(idOk);
    EXPECT_EQ(RunInstallation(c.language, env), InstallOutcome::Refused);

    const auto& events = script.Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].text, c.welcome);
    EXPECT_EQ(events[0].kind, dkInstaller);
    EXPECT_EQ(events[0].buttons, dbOk);
    EXPECT_EQ(events[0].language, c.welcomeLanguage);
    // Compares with the function that builds the text, so this shows that the right text is passed
    // on; its wording is tested separately below.
    EXPECT_EQ(events[1].text, AgreementText(c.language, "vorda-setup.exe"));
    EXPECT_EQ(events[1].kind, dkInstaller);
    EXPECT_EQ(events[1].buttons, dbYes | dbNo);
    EXPECT_EQ(events[1].language, c.language);
    EXPECT_EQ(events[2].text, c.aborted);
    EXPECT_EQ(events[2].buttons, dbOk);
    EXPECT_EQ(events[2].language, c.language);
  }
  EXPECT_EQ(WrittenFiles(), std::vector<std::string>{"download folder"});
  EXPECT_TRUE(system.Started().empty());
  // A refused agreement ends the run before any folder is measured.
  EXPECT_TRUE(system.SpaceQueries().empty());
}

TEST_F(InstallSequenceTest, TheAgreementIsHeadingFiveParagraphsAndAQuestion) {
  struct Case {
    TLanguageCode language;
    const char* heading;
    // A word each paragraph must hold, in the order of the topics.
    std::vector<const char*> topics;
    // The last line of the text, with no line break after it; a break there would add a
    // fourteenth, empty line.
    const char* question;
  } cases[] = {
      {langGerman,
       "Lizenzvereinbarung",
       {"„vorda-setup.exe“", "einem einzigen Computer", "weder kopieren", "Gewähr", "haftet"},
       "Akzeptieren Sie diese Vereinbarung?"},
      {langEnglish,
       "Licence agreement",
       {"\"vorda-setup.exe\"", "one computer", "may not copy", "warranty", "liable"},
       "Do you accept this agreement?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    std::string text = AgreementText(c.language, "vorda-setup.exe");
    std::vector<std::string> lines;
    for (std::size_t start = 0;;) {
      auto end = text.find("\n\r", start);
      // At the last line end is npos, and substr cuts the overlong count down to what is left.
      lines.push_back(text.substr(start, end - start));
      if (end == std::string::npos) break;
      // Skips both characters of the LF CR pair.
      start = end + 2;
    }
    // Heading, empty, then five paragraphs each followed by an empty line, then the question.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], c.heading);
    for (std::size_t i = 1; i < 12; i += 2) EXPECT_EQ(lines[i], "") << i;
    for (std::size_t k = 0; k < 5; ++k) {
      EXPECT_NE(lines[2 + 2 * k].find(c.topics[k]), std::string::npos) << lines[2 + 2 * k];
    }
    EXPECT_NE(lines[2].find("VORDA-Control"), std::string::npos);
    EXPECT_NE(lines[6].find("QUENTRA"), std::string::npos);
    EXPECT_EQ(lines[12], c.question);
    // No stray line ends: every CR belongs to an LF CR pair.
    std::size_t pairs = 0;
    for (auto at = text.find("\n\r"); at != std::string::npos; at = text.find("\n\r", at + 2)) {
      ++pairs;
    }
    // Thirteen lines have twelve breaks between them. A lone CR or LF anywhere would push its own
    // count past twelve and fail one of the next two checks.
    EXPECT_EQ(pairs, 12u);
    EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r')), pairs);
    EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), pairs);
  }
}

TEST_F(InstallSequenceTest, TheAgreementNamesOnlyTheInstallersFileName) {
  WriteInstaller();
  ui.Answer(idOk);
  ui.Answer(idNo);
  ui.Answer(idOk);
  RunInstallation(langEnglish, environment);
  // The second event, after the welcome. The running program's full path includes "download
  // folder", so finding only the last part proves that the path was cut.
  const std::string& agreement = ui.Events()[1].text;
  EXPECT_NE(agreement.find("\"vorda-setup.exe\""), std::string::npos);
  EXPECT_EQ(agreement.find("download folder"), std::string::npos);
}

TEST_F(InstallSequenceTest, CancelAtTheProposalEndsWithTheMessageAndWritesNothing) {
  WriteInstaller();
  ui.Answer(idOk);
  ui.Answer(idYes);
  // Cancel here still shows the closing message, which needs the idOk that follows; the folder
  // loops behind the proposal end without one.
  ui.Answer(idCancel);
  ui.Answer(idOk);
  EXPECT_EQ(RunInstallation(langGerman, environment), InstallOutcome::Refused);
  EXPECT_EQ(ui.MessageTexts().back(), "Installation vom Nutzer abgebrochen!");
  EXPECT_TRUE(Cursors().empty());
  EXPECT_EQ(WrittenFiles(), std::vector<std::string>{"download folder"});
  EXPECT_TRUE(system.Started().empty());
}

TEST_F(InstallSequenceTest, CancelInsideTheFolderLoopsEndsSilently) {
  WriteInstaller();
  // Overrides the 5'000'000 bytes from SetUp, so the accepted proposal runs into the space
  // warning.
  system.SetSpace(programFiles, 10);
  AcceptEverything();
  ui.Answer(idCancel);  // the free-space warning
  EXPECT_EQ(RunInstallation(langEnglish, environment), InstallOutcome::Refused);
  // The warning is the last thing shown: no "aborted" message comes after it.
  EXPECT_EQ(Conversation(ui).back(), "space");
  EXPECT_TRUE(Cursors().empty());
  EXPECT_EQ(WrittenFiles(), std::vector<std::string>{"download folder"});
}

TEST_F(InstallSequenceTest, ASuccessfulRunInstallsAndStartsTheProduct) {
  WriteInstaller();
  AcceptEverything();
  EXPECT_EQ(RunInstallation(langGerman, environment), InstallOutcome::Installed);

  // The nine characters of "help text", stored unpacked and copied unchanged.
  EXPECT_EQ(ReadFileBytes(target + "/Hilfe.hlp"_native).size(), 9u);
  auto program = ReadFileBytes(target + "/VORDA.exe"_native);
  // Equal to the text before packing, so the file was expanded and not just copied.
  EXPECT_EQ(std::string(program.begin(), program.end()), ProgramText);
  EXPECT_TRUE(fs::is_regular_file(target + "/Bilder/back.bmp"_native));
  EXPECT_TRUE(fs::is_regular_file(target + "/vorda.cfg"_native));
  // Files are written under a temporary name ending in '_', such as VORDA.ex_, and renamed when
  // complete; a name with that ending here means a file was not finished.
  for (const auto& entry : fs::recursive_directory_iterator(target)) {
    EXPECT_NE(entry.path().string().back(), '_') << "temporary file left: " << entry.path();
  }
  ASSERT_EQ(system.Started().size(), 1u);
  EXPECT_EQ(system.Started()[0].program, target + "/VORDA.exe"_native);
  EXPECT_EQ(system.Started()[0].argument, "/cg");
  EXPECT_EQ(Cursors(), (std::vector<CursorShape>{CursorShape::Hourglass, CursorShape::Default}));
  EXPECT_EQ(ui.Cursor(), CursorShape::Default);
  EXPECT_FALSE(ui.ProgressVisible());
  EXPECT_TRUE(ui.ScriptUsedUp());
}

TEST_F(InstallSequenceTest, AnotherRunIntoTheFolderStopsThisOneBeforeItWrites) {
  WriteInstaller();
  fs::create_directories(target);
  // Stands for the second installation. It must hold its lock for the whole run, so it is released
  // by hand only after the messages are checked.
  auto otherRun = files.OpenTargetFolder(target);
  ASSERT_TRUE(otherRun->Lock());
  AcceptEverything();
  ui.Answer(idOk);
  RunInstallation(langGerman, environment);

  auto messages = ui.EventsOf(UiEvent::Type::Message);
  // Welcome, agreement and proposal, then the refusal: the lock is tried only after the user has
  // agreed to the folder.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[3].text, "Eine andere Installation in diesen Ordner läuft gerade!");
  EXPECT_EQ(messages[3].kind, dkError);
  EXPECT_EQ(messages[3].buttons, dbOk);
  // Once the other run has let go (and taken its lock file, where the platform has one,
  // along), nothing is left: this run wrote nothing.
  otherRun.reset();
  EXPECT_TRUE(fs::is_empty(target));
  EXPECT_TRUE(system.Started().empty());
  EXPECT_TRUE(ui.ScriptUsedUp());
}

TEST_F(InstallSequenceTest, AnEarlierInstallationIsUpdatedWithoutQuestions) {
  WriteInstaller();
  std::string old = Folder("old place/VORDA");
  WriteFileText(old + "/VORDA.exe"_native, "old program");
  WriteFileText(old + "/vorda.cfg"_native, "old settings");
  Folder("applications/V O R D A");
  std::string link = dir / "applications/V O R D A/VORDA Control.lnk";
  // The content does not matter, since the fake services look up the target by the link's path in
  // shortcutTargets.
  WriteFileText(link, "shortcut");
  system.programsFolder = dir / "applications" + "/"_native;
  system.shortcutTargets[link] = old + "/VORDA.exe"_native;
  // Two answers are enough: with an earlier installation found through the shortcut, neither the
  // proposal nor the space and data checks appear.
  ui.Answer(idOk);
  ui.Answer(idYes);
  RunInstallation(langEnglish, environment);

  EXPECT_EQ(ui.MessageTexts().size(), 2u);
  // Marked entries are installed too, replacing the old ones.
  auto settings = ReadFileBytes(old + "/vorda.cfg"_native);
  // The keep flag is set by the data question, which is not asked here, so the marked vorda.cfg is
  // replaced. Compare ConfirmedExistingDataIsKept.
  EXPECT_EQ(std::string(settings.begin(), settings.end()), "new settings");
  ASSERT_EQ(system.Started().size(), 1u);
  EXPECT_EQ(system.Started()[0].program, old + "/VORDA.exe"_native);
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(InstallSequenceTest, ConfirmedExistingDataIsKept) {
  WriteInstaller();
  Folder("deep/Program Files/VORDA");
  WriteFileText(target + "/vorda.cfg"_native, "my settings");
  AcceptEverything();
  // Queued behind the three standard answers because the data question follows the proposal, and
  // the confirmation of the folder follows that.
  ui.Answer(idYes);  // the existing-data question
  ui.Answer(idYes);  // the confirmation
  RunInstallation(langEnglish, environment);

  // Index 3 comes after welcome, agreement and proposal.
  EXPECT_EQ(Conversation(ui)[3], "data");
  auto settings = ReadFileBytes(target + "/vorda.cfg"_native);
  // Only the marked entry is held back; the help file checked next is installed as usual.
  EXPECT_EQ(std::string(settings.begin(), settings.end()), "my settings");
  EXPECT_TRUE(fs::is_regular_file(target + "/Hilfe.hlp"_native));
  EXPECT_EQ(system.Started().size(), 1u);
}

TEST_F(InstallSequenceTest, ADamagedInstallerEndsAfterTheFolderWasMade) {
  // Long enough to be read as a file, but without the trailer that a built installer ends with.
  WriteText(installer, std::string(200, 'S') + "no trailer at all, none\r\n");
  AcceptEverything();
  ui.Answer(idOk);  // the damaged message
  EXPECT_EQ(RunInstallation(langEnglish, environment), InstallOutcome::Damaged);

  // The target is made before the installer's contents are examined, so an empty folder remains
  // after this failure.
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(ui.Events().back().kind, dkError);
  EXPECT_NE(ui.Events().back().text.find("'vorda-setup.exe' is damaged !"), std::string::npos);
  // The default cursor is not restored on this way out, only after a complete installation.
  EXPECT_EQ(Cursors(), std::vector<CursorShape>{CursorShape::Hourglass});
  EXPECT_TRUE(system.Started().empty());
}

TEST_F(InstallSequenceTest, AMissingInstallerEndsSilently) {
  AcceptEverything();
  // The outcome is the same as for a damaged installer, but without a message: the three texts
  // counted below are those of welcome, agreement and proposal.
  EXPECT_EQ(RunInstallation(langEnglish, environment), InstallOutcome::Damaged);
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(ui.MessageTexts().size(), 3u);
  EXPECT_EQ(Cursors(), std::vector<CursorShape>{CursorShape::Hourglass});
  EXPECT_TRUE(system.Started().empty());
}

TEST_F(InstallSequenceTest, ACancelledCopyKeepsTheHourglass) {
  WriteInstaller();
  // A folder in the way of the help file: it can never be created.
  Folder("deep/Program Files/VORDA/Hilfe.hlp");
  AcceptEverything();
  // Cancel at the retry question gives up the whole copy, not just this file, and a message then
  // confirms it.
  ui.Answer(idCancel);  // the retry question
  ui.Answer(idOk);      // the cancelled message
  EXPECT_EQ(RunInstallation(langEnglish, environment), InstallOutcome::Refused);

  // Entries are copied in the installer's order. VORDA.exe comes before the blocked help file and
  // stays in place; Bilder comes after it and is never reached.
  EXPECT_TRUE(fs::is_regular_file(target + "/VORDA.exe"_native));
  EXPECT_FALSE(fs::exists(target + "/Bilder"_native));
  EXPECT_EQ(Cursors(), std::vector<CursorShape>{CursorShape::Hourglass});
  EXPECT_TRUE(system.Started().empty());
  EXPECT_TRUE(ui.ScriptUsedUp());
}

TEST_F(InstallSequenceTest, UnhandledErrorsPassOut) {
  WriteInstaller();
  AcceptEverything();
  // The installer is present and valid on disk; only opening it for reading fails, which raises an
  // IoError instead of ending the run quietly as a missing file does.
  InstallerUnreadable failing(installer);
  Environment env{ui, failing, system};
  try {
    RunInstallation(langEnglish, env);
    // Reached only if the run returns normally, which would otherwise let the test pass without
    // checking anything.
    ADD_FAILURE() << "no IoError";
  } catch (const IoError& error) {
    EXPECT_EQ(OutcomeOfIoError(error, installer), InstallOutcome::Damaged);
    // The error is built by hand: the same function gives CannotWrite once the failing path is the
    // target and not the installer.
    EXPECT_EQ(OutcomeOfIoError(IoError(IoErrorKind::DiskFull, target, "full"), installer),
              InstallOutcome::CannotWrite);
  }
  EXPECT_EQ(Cursors(), std::vector<CursorShape>{CursorShape::Hourglass});

  // A new script, because the answers in the fixture's own were used by the run above.
  ScriptedUserInterface script;
  Environment lookUpFails{script, files, system};
  // The folder is looked up after the agreement, so two answers suffice before the exception. It
  // is no IoError and must leave RunInstallation all the same.
  system.programFilesFolderThrows = true;
  script.Answer(idOk);
  script.Answer(idYes);
  EXPECT_THROW(RunInstallation(langEnglish, lookUpFails), std::runtime_error);
}

TEST_F(InstallSequenceTest, AFolderThatCannotBeMadeEndsAsCannotWrite) {
  WriteInstaller();
  // A file where the product folder should be: no temporary file can be made in it.
  Folder("deep/Program Files");
  // The parent exists and the target's own name is taken by a file, so making the folder cannot
  // succeed.
  WriteFileText(target, "in the way");
  AcceptEverything();
  ui.Answer(idOk);  // the write-access message
  EXPECT_EQ(RunInstallation(langEnglish, environment), InstallOutcome::CannotWrite);
  EXPECT_EQ(ui.Events().back().kind, dkError);
}

// Counts overlapping matches as well, since each search resumes one character after the last hit:
// "aa" is found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(InstallSequenceTest, UnattendedRunsAnswerEveryQuestionFromTheirChoices) {
  // Named installs into exactly the folder given; Default uses the program-files folder with VORDA
  // added.
  enum class Place { Default, Named };
  struct Case {
    const char* name;
    bool accept;
    Place place;
    // Bytes reported for each folder that might be measured. 1'000'000 is enough for the default
    // folder and 999'999 is too little for a named one.
    std::uint64_t space;
    bool data;
    bool replace;
    // Simulated by a folder named Hilfe.hlp, which blocks the file on every platform and however
    // often it is tried.
    bool fileInUse;
    bool start;
    // Silences a successful run completely; refusals and errors are still printed.
    bool quiet;
    TLanguageCode language;
    InstallOutcome outcome;
    std::vector<std::string> printed;  // parts of the output, each once at least
    const char* settings;              // vorda.cfg afterwards; nullptr: not there
    // The measured folder exists but may not be entered (a folder above the target that the
    // user may not search); the space is then never known.
    bool noAccess = false;
  } cases[] = {
      {.name = "refused",
       .accept = false,
       .place = Place::Named,
       .space = 5'000'000,
       .data = false,
       .replace = false,
       .fileInUse = false,
       .start = true,
       .quiet = false,
       .language = langGerman,
       .outcome = InstallOutcome::Refused,
       .printed = {"vorda-setup: Installation: Lizenzvereinbarung",
                   "vorda-setup: Installation: Installation vom Nutzer abgebrochen!"},
       .settings = nullptr},
      {.name = "refused quietly still says why",
       .accept = false,
       .place = Place::Named,
       .space = 5'000'000,
       .data = false,
       .replace = false,
       .fileInUse = false,
       .start = true,
       .quiet = true,
       .language = langEnglish,
       .outcome = InstallOutcome::Refused,
       .printed = {"installer: Licence agreement"},
       .settings = nullptr},
      {.name = "named folder",
       .accept = true,
       .place = Place::Named,
       .space = 5'000'000,
       .data = false,
       .replace = false,
       .fileInUse = false,
       .start = true,
       .quiet = false,
       .language = langGerman,
       .outcome = InstallOutcome::Installed,
       .printed = {"Information: VORDA-Control wurde installiert in '"},
       .settings = "new settings"},
      {.name = "named folder without space",
       .accept = true,
       .place = Place::Named,
       .space = 999'999,
       .data = false,
       .replace = false,
       .fileInUse = false,
       .start = true,
       .quiet = false,
       .language = langEnglish,
       .outcome = InstallOutcome::NotEnoughSpace,
       .printed = {"error: There is not enough free space on the disk of '"},
       .settings = nullptr},
      {.name = "named folder with data",
       .accept = true,
       .place = Place::Named,
       .space = 5'000'000,
       .data = true,
       .replace = false,
       .fileInUse = false,
       .start = true,
       .quiet = false,
       .language = langEnglish,
       .outcome = InstallOutcome::Installed,
       .printed = {"information: '", "' contains data: it is updated, marked files are kept."},
       .settings = "my settings"},
      {.name = "named folder with data replaced",
       .accept = true,
       .place = Place::Named,
       .space = 5'000'000,
       .data = true,
       .replace = true,
       .fileInUse = false,
       .start = true,
       .quiet = false,
       .language = langGerman,
       .outcome = InstallOutcome::Installed,
       .printed = {"Daten: sie werden aktualisiert, markierte Dateien werden ersetzt."},
       .settings = "new settings"},
      {.name = "default folder",
       .accept = true,
       .place = Place::Default,
       .space = 1'000'000,
       .data = false,
       .replace = false,
       .fileInUse = false,
       .start = true,
       .quiet = false,
       .language = langEnglish,
       .outcome = InstallOutcome::Installed,
       .printed = {"was installed in '"},
       .settings = "new settings"},
      {.name = "default folder without space",
       .accept = true,
       .place = Place::Default,
       .space = 10,
       .data = false,
       .replace = false,
       .fileInUse = false,
       .start = true,
       .quiet = false,
       .language = langGerman,
       .outcome = InstallOutcome::NotEnoughSpace,
       .printed = {"Fehler: Auf dem Laufwerk von '"},
       .settings = nullptr},
      {.name = "default folder with data",
       .accept = true,
       .place = Place::Default,
       .space = 5'000'000,
       .data = true,
       .replace = false,
       .fileInUse = false,
       .start = true,
       .quiet = false,
       .language = langGerman,
       .outcome = InstallOutcome::Installed,
       .printed = {"markierte Dateien bleiben erhalten."},
       .settings = "my settings"},
      {.name = "named folder below one that may not be entered",
       .accept = true,
       .place = Place::Named,
       .space = 5'000'000,
       .data = false,
       .replace = false,
       .fileInUse = false,
       .start = true,
       .quiet = true,
       .language = langEnglish,
       .outcome = InstallOutcome::CannotWrite,
       .printed = {"error: No permission to enter the folder '", "' cannot be reached !"},
       .settings = nullptr,
       .noAccess = true},
      {.name = "default folder that may not be entered",
       .accept = true,
       .place = Place::Default,
       .space = 5'000'000,
       .data = false,
       .replace = false,
       .fileInUse = false,
       .start = true,
       .quiet = false,
       .language = langGerman,
       .outcome = InstallOutcome::CannotWrite,
       .printed = {"Fehler: Keine Berechtigung, den Ordner '"},
       .settings = nullptr,
       .noAccess = true},
      {.name = "not started",
       .accept = true,
       .place = Place::Named,
       .space = 5'000'000,
       .data = false,
       .replace = false,
       .fileInUse = false,
       .start = false,
       .quiet = false,
       .language = langEnglish,
       .outcome = InstallOutcome::Installed,
       .printed = {"was installed"},
       .settings = "new settings"},
      {.name = "file in use",
       .accept = true,
       .place = Place::Named,
       .space = 5'000'000,
       .data = false,
       .replace = false,
       .fileInUse = true,
       .start = true,
       .quiet = false,
       .language = langEnglish,
       .outcome = InstallOutcome::CannotWrite,
       .printed = {"installer: Cannot create the file 'Hilfe.hlp'",
                   "installer: Installation cancelled!"},
       .settings = nullptr},
      {.name = "quiet",
       .accept = true,
       .place = Place::Named,
       .space = 5'000'000,
       .data = false,
       .replace = false,
       .fileInUse = false,
       .start = true,
       .quiet = true,
       .language = langEnglish,
       .outcome = InstallOutcome::Installed,
       .printed = {},
       .settings = "new settings"},
  };
  WriteInstaller();
  std::string named = dir / "Kunden/VORDA neu";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the last row installed. The parent Kunden stays behind once a row has made it,
    // so from then on it is the nearest existing folder, which is why it is among the measured
    // ones below.
    fs::remove_all(FsPath(named));
    fs::remove_all(FsPath(programFiles));
    // New for each row, so the list of started programs and the space answers begin empty.
    FakeSystemServices services;
    services.ownExecutablePath = installer;
    services.programFilesFolder = programFiles + "/"_native;
    // A named folder is measured where it will be made: the nearest folder that exists.
    for (const auto& measured : {Utf8(dir.Path()), dir / "Kunden", named, programFiles}) {
      services.SetSpace(measured, c.space);
      // Replaces the amount just set: a folder that may not be entered has no known space, and the
      // run must report that and not a lack of space.
      if (c.noAccess) services.SetSpaceQuery(measured, {SpaceQuery::Status::NoAccess, 0});
    }
    std::string folder = c.place == Place::Named ? named : target;
    if (c.data) {
      fs::create_directories(FsPath(folder));
      WriteFileText(FsPath(folder) / "vorda.cfg", "my settings");
    }
    // Placed before the snapshot below, so that the blocking folder is not mistaken for something
    // the run wrote.
    if (c.fileInUse) fs::create_directories(FsPath(folder) / "Hilfe.hlp");
    auto before = WrittenFiles();

    CapturedStream out;
    UnattendedAnswers answers;
    answers.acceptAgreement = c.accept;
    // The number of times the retry question is answered Yes before Cancel. The wait between tries
    // is set to zero so that the blocked row does not slow the test.
    answers.retries = 2;
    answers.retryWait = std::chrono::milliseconds(0);
    answers.quiet = c.quiet;
    UnattendedUserInterface unattended(out.Get(), answers);
    Environment env{unattended, files, services};
    UnattendedChoices choices;
    // Left unset, the run looks for an earlier installation and otherwise takes the default
    // folder.
    if (c.place == Place::Named) choices.target.folder = named;
    choices.target.replaceData = c.replace;
    choices.startProduct = c.start;

    EXPECT_EQ(RunUnattendedInstallation(c.language, choices, env), c.outcome);
    std::string printed = out.Text();
    for (const auto& part : c.printed) EXPECT_NE(printed.find(part), std::string::npos) << part;
    if (c.quiet && c.outcome == InstallOutcome::Installed) {
      EXPECT_EQ(printed, "");
    }
    // The dialog texts break lines with LF CR; printed to a stream they must have plain line
    // feeds.
    EXPECT_EQ(printed.find('\r'), std::string::npos) << "LF CR left in the output";

    bool installed = c.outcome == InstallOutcome::Installed;
    // These endings come before the folder is made, so the tree must match the snapshot. The
    // blocked copy is left out because it stops after VORDA.exe has been written.
    if (c.outcome == InstallOutcome::Refused || c.outcome == InstallOutcome::NotEnoughSpace ||
        c.noAccess) {
      EXPECT_EQ(WrittenFiles(), before) << "a refusal wrote something";
    }
    // In the file-in-use row the name exists but is a folder, so asking for a regular file gives
    // the expected false.
    EXPECT_EQ(fs::is_regular_file(FsPath(folder) / "Hilfe.hlp"), installed);
    if (c.settings) {
      auto settings = ReadFileBytes(FsPath(folder) / "vorda.cfg");
      EXPECT_EQ(std::string(settings.begin(), settings.end()), c.settings);
    } else if (!c.data) {
      EXPECT_FALSE(fs::exists(FsPath(folder) / "vorda.cfg"));
    }
    if (c.fileInUse) {
      // Asked once, answered Yes twice, then Cancel: three questions.
      EXPECT_EQ(Count(printed, "Cannot create the file 'Hilfe.hlp'"), 3u);
    }
    // The product starts only after a complete installation and only if asked for: the "not
    // started" row installs and still expects 0.
    EXPECT_EQ(services.Started().size(), installed && c.start ? 1u : 0u);
    if (!services.Started().empty()) {
      EXPECT_EQ(services.Started()[0].program, JoinPath(folder, "VORDA.exe"));
    }
  }
}

TEST_F(InstallSequenceTest, AnUnattendedRunUpdatesAnEarlierInstallationWithoutChecks) {
  WriteInstaller();
  std::string old = Folder("old place/VORDA");
  WriteFileText(old + "/vorda.cfg"_native, "old settings");
  Folder("applications/V O R D A");
  std::string link = dir / "applications/V O R D A/VORDA Control.lnk";
  WriteFileText(link, "shortcut");
  system.programsFolder = dir / "applications" + "/"_native;
  // The link points at a file other than the program; the folder containing it is still taken as
  // the installation to update.
  system.shortcutTargets[link] = old + "/vorda.cfg"_native;
  // No free space anywhere: an earlier installation is not checked, as with windows.
  CapturedStream out;
  UnattendedAnswers answers;
  answers.acceptAgreement = true;
  UnattendedUserInterface unattended(out.Get(), answers);
  Environment env{unattended, files, system};

  // Empty choices name no folder, so the shortcut decides. A named folder would take its place.
  EXPECT_EQ(RunUnattendedInstallation(langEnglish, {}, env), InstallOutcome::Installed);
  // The marked file was replaced: the earlier installation's data is not kept.
  auto settings = ReadFileBytes(old + "/vorda.cfg"_native);
  // Existing data in a named or default folder is kept unless replacement is chosen; an
  // installation found through the shortcut is replaced without that choice.
  EXPECT_EQ(std::string(settings.begin(), settings.end()), "new settings");
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(InstallSequenceTest, AnUnattendedRunOfADamagedInstallerEndsAsDamaged) {
  WriteText(installer, std::string(200, 'S') + "no trailer at all, none\r\n");
  CapturedStream out;
  UnattendedAnswers answers;
  answers.acceptAgreement = true;
  UnattendedUserInterface unattended(out.Get(), answers);
  Environment env{unattended, files, system};
  UnattendedChoices choices;
  choices.target.folder = dir / "target";
  // The target does not exist yet and is measured at the temporary folder. Without this amount the
  // run would end for lack of space before it looked at the installer.
  system.SetSpace(Utf8(dir.Path()), 5'000'000);
  EXPECT_EQ(RunUnattendedInstallation(langEnglish, choices, env), InstallOutcome::Damaged);
  EXPECT_NE(out.Text().find("vorda-setup: error: 'vorda-setup.exe' is damaged !"),
            std::string::npos);
}

// Every folder that no installation may take, named or found through the shortcut, ends an
// unattended run with the reason and the status of a failed write, and nothing is written:
// neither the folder nor the log's name in it.
TEST_F(InstallSequenceTest, AnUnattendedRunRefusesEveryFolderNoInstallationMayTake) {
  WriteInstaller();
  const std::string home = Folder("home");
  const std::string userShare = Folder("user/.local/share");
  // Never made by this test; the log rows name files in it that do not exist either, so the
  // refusal rests on the names alone.
  const std::string named = dir / "Kunden/VORDA";
  enum class Source { Named, Shortcut };
  struct Case {
    const char* name;
    // Shortcut leaves the target unset and lets the run find the folder through a link, which
    // shows that the refusal covers found folders as well as named ones.
    Source source;
    // Some rows split a string literal after a hex escape: 'b' is a hex digit and would otherwise
    // be read as part of the escape.
    std::string folder;
    std::string programFiles;  // "" for the fixture's
    std::string logFile;       // below `named`, relative; "" for none
    // Control characters are expected in their escaped spelling, so a newline in the folder name
    // is printed as a backslash and an n.
    std::vector<std::string> printed;
  } cases[] = {
      {"the root", Source::Named, std::string(FileSystemRoot), "", "", {"is a root"}},
      {"a home folder", Source::Named, home, "", "", {"'" + home + "' is a root, a home folder"}},
      {"the program-files folder", Source::Named, programFiles, "", "", {"program-files folder"}},
      {"the data folder that is a user's program-files folder",
       Source::Named,
       userShare,
       userShare + "/"_native,
       "",
       {"program-files folder itself"}},
      {"a newline", Source::Named, dir / "a\nb", "", "", {"a\\nb' contains a control character"}},
      {"a TAB", Source::Named, dir / "a\tb", "", "", {"a\\tb'"}},
      {"an ESC", Source::Named, dir / "a\x1b[31mb", "", "", {"a\\x1b[31mb'"}},
      {"a DEL",
       Source::Named,
       dir / "a\x7f"
             "b",
       "",
       "",
       {"a\\x7fb'"}},
      {"a CR", Source::Named, dir / "a\rb", "", "", {"a\\rb'"}},
      {"an earlier installation in a home folder",
       Source::Shortcut,
       home,
       "",
       "",
       {"'" + home + "' is a root, a home folder"}},
      {"the log at the record",
       Source::Named,
       named,
       "",
       "install-record.txt",
       {"The log file '" + named + "/install-record.txt' stands where"_native}},
      {"the log at the uninstaller",
       Source::Named,
       named,
       "",
       std::string(UninstallerName),
       {"stands where the installation in '" + named + "' writes"}},
      {"the log at the record's temporary name",
       Source::Named,
       named,
       "",
       "install-record.tx_",
       {"install-record.tx_' stands where"}},
      {"the log at the folder lock",
       Source::Named,
       named,
       "",
       ".vorda-install-lock",
       {".vorda-install-lock' stands where"}},
      {"the log at the journal",
       Source::Named,
       named,
       "",
       "install-journal.txt",
       {"install-journal.txt' stands where"}},
      {"the log at a payload file",
       Source::Named,
       named,
       "",
       "Hilfe.hlp",
       {"Hilfe.hlp' stands where"}},
      {"the log at a payload file in a sub-folder",
       Source::Named,
       named,
       "",
       "Bilder/back.bmp"_native,
       {"back.bmp' stands where"}},
      {"the log at a payload file's temporary name",
       Source::Named,
       named,
       "",
       "VORDA.ex_",
       {"VORDA.ex_' stands where"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystemServices services;
    services.ownExecutablePath = installer;
    services.programFilesFolder =
        c.programFiles.empty() ? programFiles + "/"_native : c.programFiles;
    // The parent of .local/share is listed as a home, so that row tests a program-files folder
    // lying inside a user's home.
    services.homeFolders = {home, dir / "user"};
    // Ample space at the root and in the temporary folder keeps a lack of space from ending the
    // run first with another outcome.
    services.SetSpace(RootBase(), 5'000'000);
    services.SetSpace(Utf8(dir.Path()), 5'000'000);
    if (c.source == Source::Shortcut) {
      std::string programs = Folder("applications") + "/"_native;
      Folder("applications/V O R D A");
      std::string link = programs + "V O R D A/VORDA Control.lnk"_native;
      WriteFileText(link, "shortcut");
      // Written into the refused home folder before the snapshot is taken, as an earlier
      // installation would have left it.
      WriteFileText(JoinPath(c.folder, "VORDA.exe"), "old program");
      services.programsFolder = programs;
      services.shortcutTargets[link] = JoinPath(c.folder, "VORDA.exe");
    }
    auto before = WrittenFiles();

    CapturedStream out;
    UnattendedAnswers answers;
    answers.acceptAgreement = true;
    UnattendedUserInterface unattended(out.Get(), answers);
    Environment env{unattended, files, services};
    UnattendedChoices choices;
    if (c.source == Source::Named) choices.target.folder = c.folder;
    // Only a path is passed. The temporary names, the lock, the journal and the payload files are
    // all reserved, so a log at any of them would collide with the installation's own writing.
    if (!c.logFile.empty()) choices.logFile = JoinPath(named, c.logFile);

    EXPECT_EQ(RunUnattendedInstallation(langEnglish, choices, env), InstallOutcome::CannotWrite);
    const std::string printed = out.Text();
    for (const auto& part : c.printed) EXPECT_NE(printed.find(part), std::string::npos) << printed;
    EXPECT_NE(printed.find("error: "), std::string::npos) << printed;
    // The message itself holds no control character but its line end.
    EXPECT_EQ(printed.find_first_of("\t\r\x1b\x7f"), std::string::npos) << printed;
    // Compared with a snapshot taken after the row's own preparations, so any difference comes
    // from the run.
    EXPECT_EQ(WrittenFiles(), before) << "a refused folder was written to";
    EXPECT_TRUE(services.Started().empty());
    // Undoes the shortcut row's preparations. For the other rows there is nothing to remove, which
    // neither call treats as an error.
    fs::remove_all(dir.Path() / "applications");
    fs::remove(FsPath(home) / "VORDA.exe");
  }
}

TEST_F(InstallSequenceTest, GermanRefusalsNameTheFolder) {
  WriteInstaller();
  struct Case {
    // One folder for each of the two German refusals: a control character in the name, and a
    // folder that no installation may take. The first literal is split so that its 'b' stays out
    // of the hex escape.
    std::string folder;
    const char* printed;
  } cases[] = {
      {dir / "a\x1b"
             "b",
       "Der Ordnername '"},
      {std::string(FileSystemRoot), "' ist ein Stammverzeichnis, ein Benutzerordner oder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printed);
    CapturedStream out;
    UnattendedAnswers answers;
    answers.acceptAgreement = true;
    UnattendedUserInterface unattended(out.Get(), answers);
    Environment env{unattended, files, system};
    UnattendedChoices choices;
    choices.target.folder = c.folder;
    EXPECT_EQ(RunUnattendedInstallation(langGerman, choices, env), InstallOutcome::CannotWrite);
    EXPECT_NE(out.Text().find(c.printed), std::string::npos) << out.Text();
  }
}

// With windows the refusal comes when the folder is chosen: named, and the user chooses
// another folder, into which the installation goes; the refused one is never made.
TEST_F(InstallSequenceTest, WithWindowsARefusedFolderGoesBackToTheChoice) {
  WriteInstaller();
  const std::string other = Folder("other");
  // The browsed folder needs space of its own, or the space warning would appear and use up the
  // answer meant for the confirmation.
  system.SetSpace(other, 5'000'000);
  ui.Answer(idOk);   // welcome
  ui.Answer(idYes);  // agreement
  // Accepting is not yet enough: the folder is checked against the log's path afterwards, and the
  // refusal leads to the browser instead of ending the run.
  ui.Answer(idYes);  // the proposal: the default, where the log stands at the record
  ui.Answer(idOk);   // the refusal: choose another
  ui.Browse(other);
  ui.Answer(idYes);  // confirm the other folder
  // Lies in a folder that does not exist yet, at the name of the record the installation itself
  // would write there.
  const std::string log = target + "/install-record.txt"_native;

  EXPECT_EQ(RunInstallation(langEnglish, environment, log), InstallOutcome::Installed);
  EXPECT_TRUE(ui.ScriptUsedUp());
  const auto steps = Conversation(ui);
  ASSERT_GE(steps.size(), 4u);
  // The fourth message, after welcome, agreement and proposal. It adds a request to choose another
  // directory.
  EXPECT_EQ(steps[3], "message: The log file '" + log + "' stands where the installation in '" +
                          target +
                          "' writes a file of its own !\n\rPlease choose another directory.");
  // A folder picked in the browser is a base to which VORDA is added, unlike a folder named for an
  // unattended run, which is used as it stands.
  EXPECT_TRUE(fs::is_regular_file(other + "/VORDA/Hilfe.hlp"_native));
  EXPECT_FALSE(fs::exists(FsPath(programFiles))) << "the refused folder was made";
}

// A folder that does not exist yet is made with its parents: its space is that of the
// nearest folder above it, for the windows and for an unattended run.
TEST_F(InstallSequenceTest, TheDefaultBelowFoldersNotMadeYetIsMeasuredWhereItWillBeMade) {
  WriteInstaller();
  for (bool windows : {true, false}) {
    SCOPED_TRACE(windows ? "windows" : "unattended");
    // Removes the first pass's installation and the parents it made, so that the second pass again
    // measures at the temporary folder.
    fs::remove_all(dir.Path() / "deep");
    FakeSystemServices services;
    services.ownExecutablePath = installer;
    services.programFilesFolder = programFiles + "/"_native;
    // Given to new services because the fixture's already answer for the program-files folder
    // directly, which would make the search upwards needless.
    services.SetSpace(Utf8(dir.Path()), 5'000'000);  // only the folder that exists
    CapturedStream out;
    UnattendedAnswers answers;
    answers.acceptAgreement = true;
    UnattendedUserInterface unattended(out.Get(), answers);
    ScriptedUserInterface script;
    script.Answer(idOk);
    script.Answer(idYes);
    script.Answer(idYes);
    // Both operands of the conditional need a common type. The cast turns one into the base class,
    // and the other then converts to it.
    Environment env{windows ? static_cast<UserInterface&>(script) : unattended, files, services};
    InstallOutcome outcome = windows ? RunInstallation(langEnglish, env)
                                     : RunUnattendedInstallation(langEnglish, {}, env);
    EXPECT_EQ(outcome, InstallOutcome::Installed) << out.Text();
    EXPECT_TRUE(fs::is_regular_file(target + "/Hilfe.hlp"_native));
    if (windows) {
      // Welcome, agreement and proposal; a fourth step would mean that the missing folder was
      // measured as having no space.
      EXPECT_EQ(Conversation(script).size(), 3u) << "a space warning was shown";
    }
  }
}

}  // namespace
}  // namespace vorda::testing
