/*
 * Runs ChooseTargetDirectory through scripted conversations and checks the return value, the
 * target string and the messages shown. A test first queues the user's answers and browser results
 * and sets free space, markers and special folders in the fakes, then makes the call, since the
 * choice takes its answers from that queue while it runs. Afterwards the recorded events are
 * compared with the expected steps, and many tests also require that no queued answer is left
 * over. The last group checks the lookup of an earlier installation, whose folder can become the
 * target before any question is asked.
 */
#include "install/TargetDirectory.h"

#include <map>
#include <optional>

#include "platform/Path.h"
#include "tests/install/InstallFixture.h"
#include "tests/support/CurrentFolder.h"
#include "tests/support/ForeignPaths.h"

namespace vorda::testing {
namespace {

using Steps = std::vector<std::string>;

class TargetDirectoryTest : public InstallFixture {
 protected:
  // Creates the folders under `dir` that the conversations name, so a case can refer to them by
  // short names such as "x".
  void SetUp() override {
    InstallFixture::SetUp();
    // The default base "pf" and the folders a user may browse to.
    for (const char* name : {"pf", "x", "y", "full"}) Folder(name);
    // The separator at the end matters: the product's folder name is joined to this base, giving
    // "pf/VORDA". `/` binds tighter than `+`, so the separator is added to the finished path.
    system.programFilesFolder = dir / "pf" + "/"_native;
  }
};

// Every state and transition of the choice, as conversations. "pf" is the proposed base;
// "x", "y" and "full" are folders the browser may return.
TEST_F(TargetDirectoryTest, EveryPathThroughTheChoice) {
  // One conversation: the situation (`space`, `markers`), what the user does (`answers`,
  // `browses`) and what must come out. Folder names are relative to `dir`.
  struct Case {
    const char* name;
    // Free bytes by base folder. The cases pin the limit at 1'000'000, tested in two ways: right
    // after the proposal 1'000'000 is enough and 999'999 brings the warning, but once a
    // confirmation has been asked, exactly 1'000'000 sends the user round again and 2'000'000
    // passes.
    std::map<std::string, std::uint64_t> space;
    // Base folders that get a marker before the run; the choice then asks the "data" question
    // about them.
    std::vector<std::string> markers;
    // Button presses in the order the messages appear, one for each message, including the OK that
    // closes the abort message. Browser windows take nothing from this list.
    std::vector<int> answers;
    // What the browser returns each time it opens; an empty optional is a browser closed without a
    // choice, which keeps the folder proposed before.
    std::vector<std::optional<std::string>> browses;
    std::optional<std::string> acceptedBase;  // nothing when the choice stops
    // True in exactly those cases whose steps contain "data", whichever way that question is
    // answered. In the last case the data in "x" is refused and the unmarked "y" is accepted, and
    // the flag is still set.
    bool keepMarkedFiles;
    // The expected order of messages and browser windows. It tells the two loops apart: after a
    // yes to the proposal, browsing to "full" with 10 bytes gives "confirm" and then "space",
    // while after a no the same folder gives "space" straight away.
    Steps steps;
  } cases[] = {
      // Proposing the default.
      {.name = "yes with exactly the minimum and no data is accepted at once",
       .space = {{"pf", 1'000'000}},
       .markers = {},
       .answers = {idYes},
       .browses = {},
       .acceptedBase = "pf",
       .keepMarkedFiles = false,
       .steps = {"proposal"}},
      {.name = "cancel at the proposal stops with the message",
       .space = {{"pf", 5'000'000}},
       .markers = {},
       .answers = {idCancel, idOk},
       .browses = {},
       .acceptedBase = std::nullopt,
       .keepMarkedFiles = false,
       .steps = {"proposal", "aborted"}},
      // Repairing the proposed folder.
      {.name = "yes on a default holding data asks about it, then confirms",
       .space = {{"pf", 2'000'000}},
       .markers = {"pf"},
       .answers = {idYes, idYes, idYes},
       .browses = {},
       .acceptedBase = "pf",
       .keepMarkedFiles = true,
       .steps = {"proposal", "data", "confirm"}},
      {.name = "yes without space: a cancelled warning stops silently",
       .space = {{"pf", 999'999}},
       .markers = {},
       .answers = {idYes, idCancel},
       .browses = {},
       .acceptedBase = std::nullopt,
       .keepMarkedFiles = false,
       .steps = {"proposal", "space"}},
      {.name = "yes without space: browsing to a folder with space, then confirmed",
       .space = {{"pf", 0}, {"x", 2'000'000}},
       .markers = {},
       .answers = {idYes, idOk, idYes},
       .browses = {"x"},
       .acceptedBase = "x",
       .keepMarkedFiles = false,
       .steps = {"proposal", "space", "browse", "confirm"}},
      {.name = "repairing: exactly the minimum never passes the final test",
       .space = {{"pf", 1'000'000}},
       .markers = {"pf"},
       .answers = {idYes, idYes, idYes, idYes, idCancel},
       .browses = {},
       .acceptedBase = std::nullopt,
       .keepMarkedFiles = true,
       .steps = {"proposal", "data", "confirm", "data", "confirm"}},
      {.name = "repairing: no at the confirmation goes round again",
       .space = {{"pf", 2'000'000}},
       .markers = {"pf"},
       .answers = {idYes, idYes, idNo, idYes, idYes},
       .browses = {},
       .acceptedBase = "pf",
       .keepMarkedFiles = true,
       .steps = {"proposal", "data", "confirm", "data", "confirm"}},
      {.name = "repairing: the space warning comes again while space is short",
       .space = {{"pf", 2'000'000}, {"full", 10}},
       .markers = {"pf"},
       .answers = {idYes, idNo, idYes, idCancel},
       .browses = {"full"},
       .acceptedBase = std::nullopt,
       .keepMarkedFiles = true,
       .steps = {"proposal", "data", "browse", "confirm", "space"}},
      // Choosing another folder.
      {.name = "no, browser closed: the default is checked and confirmed",
       .space = {{"pf", 2'000'000}},
       .markers = {},
       .answers = {idNo, idYes},
       .browses = {std::nullopt},
       .acceptedBase = "pf",
       .keepMarkedFiles = false,
       .steps = {"proposal", "browse", "confirm"}},
      {.name = "no, another folder with space",
       .space = {{"x", 2'000'000}},
       .markers = {},
       .answers = {idNo, idYes},
       .browses = {"x"},
       .acceptedBase = "x",
       .keepMarkedFiles = false,
       .steps = {"proposal", "browse", "confirm"}},
      {.name = "no, a folder chosen with a trailing separator",
       .space = {{"x", 2'000'000}},
       .markers = {},
       .answers = {idNo, idYes},
       .browses = {"x/"},
       .acceptedBase = "x",
       .keepMarkedFiles = false,
       .steps = {"proposal", "browse", "confirm"}},
      {.name = "choosing: exactly the minimum shows the browser again",
       .space = {{"x", 1'000'000}, {"y", 3'000'000}},
       .markers = {},
       .answers = {idNo, idYes, idYes},
       .browses = {"x", "y"},
       .acceptedBase = "y",
       .keepMarkedFiles = false,
       .steps = {"proposal", "browse", "confirm", "browse", "confirm"}},
      {.name = "choosing: no at the confirmation shows the browser again",
       .space = {{"x", 2'000'000}, {"y", 2'000'000}},
       .markers = {},
       .answers = {idNo, idNo, idYes},
       .browses = {"x", "y"},
       .acceptedBase = "y",
       .keepMarkedFiles = false,
       .steps = {"proposal", "browse", "confirm", "browse", "confirm"}},
      {.name = "choosing: a cancelled space warning stops silently",
       .space = {{"full", 10}},
       .markers = {},
       .answers = {idNo, idCancel},
       .browses = {"full"},
       .acceptedBase = std::nullopt,
       .keepMarkedFiles = false,
       .steps = {"proposal", "browse", "space"}},
      {.name = "choosing: a cancelled confirmation stops silently",
       .space = {{"x", 2'000'000}},
       .markers = {},
       .answers = {idNo, idCancel},
       .browses = {"x"},
       .acceptedBase = std::nullopt,
       .keepMarkedFiles = false,
       .steps = {"proposal", "browse", "confirm"}},
      {.name = "choosing: the space warning browses on",
       .space = {{"full", 10}, {"x", 2'000'000}},
       .markers = {},
       .answers = {idNo, idOk, idYes},
       .browses = {"full", "x"},
       .acceptedBase = "x",
       .keepMarkedFiles = false,
       .steps = {"proposal", "browse", "space", "browse", "confirm"}},
      {.name = "choosing: data refused, then a clean folder sets the flag",
       .space = {{"x", 2'000'000}, {"y", 2'000'000}},
       .markers = {"x"},
       .answers = {idNo, idNo, idYes},
       .browses = {"x", "y"},
       .acceptedBase = "y",
       .keepMarkedFiles = true,
       .steps = {"proposal", "browse", "data", "browse", "confirm"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // State, script and system are new for each case, so no flag, queued answer or free space
    // carries over. The files are shared, which is why the product folders are emptied below.
    InstallState caseState(langEnglish);
    ScriptedUserInterface script;
    FakeSystemServices fake;
    // The new fake knows nothing of the fixture's set-up; without this line "pf" would not be the
    // proposed base.
    fake.programFilesFolder = system.programFilesFolder;
    Environment env{script, files, fake};
    for (const auto& [folder, bytes] : c.space) fake.SetSpace(dir / folder, bytes);
    for (const char* folder : {"pf", "x", "y", "full"}) {
      // Removes what an earlier case left in the product folders. A marker remaining in "pf" would
      // bring up a "data" question in a case that expects none.
      std::filesystem::remove_all(dir.Path() / folder / "VORDA");
    }
    for (const auto& folder : c.markers) PutMarker(dir / folder);
    for (int answer : c.answers) script.Answer(answer);
    for (const auto& folder : c.browses) {
      // "x/" keeps its trailing separator here, and the target is still expected as "x/VORDA" with
      // a single separator.
      script.Browse(folder ? std::optional(dir / *folder) : std::nullopt);
    }

    // A value the choice would not produce, so that a stopped choice can be seen to leave the
    // caller's string alone.
    std::string target = "unchanged";
    EXPECT_EQ(ChooseTargetDirectory(langEnglish, target, caseState, env),
              c.acceptedBase.has_value());
    // `+` binds tighter than `?:`, so "/VORDA" is added to the accepted base and not to
    // "unchanged".
    EXPECT_EQ(target, c.acceptedBase ? dir / *c.acceptedBase + "/VORDA"_native : "unchanged");
    EXPECT_EQ(caseState.KeepMarkedFiles, c.keepMarkedFiles);
    EXPECT_EQ(Conversation(script), c.steps);
    // Catches a conversation that ended early: an answer or browser result still queued means that
    // an expected question was not asked.
    EXPECT_TRUE(script.ScriptUsedUp());
  }
}

// A folder whose path another user controls is refused as one without room is: the
// message names the part, and the browser offers another folder.
TEST_F(TargetDirectoryTest, AFolderWhosePathAnotherUserControlsSendsTheUserToTheBrowser) {
  // The check is made on the product folder, but the blame falls on `part`, the folder above it.
  // The message has to name both.
  const std::string refused = dir / "pf/VORDA"_native;
  const std::string part = dir / "pf";
  struct Case {
    const char* name;
    std::vector<int> answers;
    std::optional<std::string> browsed;
    std::optional<std::string> acceptedBase;
    Steps steps;
  } cases[] = {
      {"another folder chosen and confirmed",
       {idYes, idOk, idYes},
       "x",
       "x",
       Steps{"proposal", "refused", "browse", "confirm"}},
      {"the browser left, the folder refused again, and the user stops",
       {idYes, idOk, idCancel},
       std::nullopt,
       std::nullopt,
       Steps{"proposal", "refused", "browse", "refused"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ForeignPaths foreign;
    // Only "pf/VORDA" is entered here, so "x" can be accepted in the first case.
    foreign.parts[refused] = {ForeignPathPart::Kind::Folder, part};
    ScriptedUserInterface script;
    FakeSystemServices fake;
    fake.programFilesFolder = system.programFilesFolder;
    // Both folders have more than the minimum, so a lack of space cannot be what opens the
    // browser.
    fake.SetSpace(dir / "pf", 2'000'000);
    fake.SetSpace(dir / "x", 2'000'000);
    Environment env{script, foreign, fake};
    for (int answer : c.answers) script.Answer(answer);
    // One result is enough, as both cases open the browser once. With nothing chosen, "pf" stays
    // the candidate and is refused a second time, where Cancel ends the choice.
    script.Browse(c.browsed ? std::optional(dir / *c.browsed) : std::nullopt);
    InstallState caseState(langEnglish);
    std::string target = "unchanged";
    EXPECT_EQ(ChooseTargetDirectory(langEnglish, target, caseState, env),
              c.acceptedBase.has_value());
    EXPECT_EQ(target, c.acceptedBase ? dir / *c.acceptedBase + "/VORDA"_native : "unchanged");
    Steps steps = Conversation(script);
    // The whole wording is spelled out, because this message comes back from Conversation as its
    // full text with "message: " in front and not as a short step name.
    const std::string said = "message: The folder '" + refused + "' is not used: '" + part +
                             "' is a folder another user may write into, who can swap what "
                             "lies in it at any time.\n\rPlease choose another directory.";
    for (auto& step : steps) {
      // Replaced on an exact match only: one changed character in the message leaves the long text
      // in `steps`, and the comparison below fails and shows it.
      if (step == said) step = "refused";
    }
    EXPECT_EQ(steps, c.steps);
    EXPECT_TRUE(script.ScriptUsedUp());
  }
}

TEST_F(TargetDirectoryTest, AnEarlierInstallationIsTakenWithoutQuestions) {
  std::string old = Folder("old place/VORDA");
  // On the usual way a marker would lead to the "data" question. Here it must bring neither a
  // question nor the flag.
  PutMarker(dir / "old place");
  WriteFileText(old + "/VORDA.exe"_native, "program");
  Folder("applications/V O R D A");
  std::string link = dir / "applications/V O R D A/VORDA Control.lnk";
  WriteFileText(link, "shortcut");
  system.programsFolder = dir / "applications" + "/"_native;
  // The shortcut names the program, while the expected target is the folder that holds it: "old
  // place/VORDA/VORDA.exe" gives "old place/VORDA".
  system.shortcutTargets[link] = old + "/VORDA.exe"_native;

  std::string target;
  InstallState germanState(langGerman);
  EXPECT_TRUE(ChooseTargetDirectory(langGerman, target, germanState, environment));
  EXPECT_EQ(target, old);
  EXPECT_TRUE(ui.Events().empty());
  // The free space is not measured either, so an earlier installation is taken even though no
  // space was set for it.
  EXPECT_TRUE(system.SpaceQueries().empty());
  EXPECT_FALSE(germanState.KeepMarkedFiles);
}

TEST_F(TargetDirectoryTest, TheQuestionsNameTheProductFolder) {
  std::string pf = dir / "pf";
  system.SetSpace(pf, 2'000'000);
  // The marker makes the conversation three messages long: proposal, data question, confirmation.
  // Without it the first yes would be accepted at once and there would be no `events[2]` to look
  // at.
  PutMarker(pf);
  struct Case {
    TLanguageCode language;
    std::string proposal;
  } cases[] = {
      {langGerman, "Welches Verzeichnis?\n\rInstallieren in " + pf + "/VORDA/ ?"_native},
      {langEnglish, "Which directory?\n\rInstallation in " + pf + "/VORDA/ ?"_native},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    InstallState caseState(c.language);
    ScriptedUserInterface script;
    Environment env{script, files, system};
    script.Answer(idYes);
    script.Answer(idYes);
    script.Answer(idYes);
    std::string target;
    ASSERT_TRUE(ChooseTargetDirectory(c.language, target, caseState, env));

    const auto& events = script.Events();
    // Has to be an ASSERT, since the lines below index into the events and would read past the end
    // of a shorter list.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].text, c.proposal);
    EXPECT_EQ(events[0].kind, dkConfirmation);
    EXPECT_EQ(events[0].buttons, dbCancel | dbYes | dbNo);
    EXPECT_EQ(events[0].language, c.language);
    EXPECT_EQ(events[2].text, "Installation in " + pf + "/VORDA/ ?"_native);
    EXPECT_EQ(events[2].kind, dkInstaller);
    EXPECT_EQ(events[2].buttons, dbCancel | dbYes | dbNo);
    EXPECT_EQ(events[2].language, c.language);
  }
}

TEST_F(TargetDirectoryTest, CancelAtTheProposalIsTheOnlyCancelWithAMessage) {
  struct Case {
    TLanguageCode language;
    const char* text;
  } cases[] = {
      {langGerman, "Installation vom Nutzer abgebrochen!"},
      {langEnglish, "Installation aborted by user!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ScriptedUserInterface script;
    Environment env{script, files, system};
    script.Answer(idCancel);
    // Closes the abort message. The cancels in the table of conversations that end silently need
    // no such second answer.
    script.Answer(idOk);
    std::string target;
    InstallState caseState(c.language);
    EXPECT_FALSE(ChooseTargetDirectory(c.language, target, caseState, env));
    ASSERT_EQ(script.Events().size(), 2u);
    // Event 0 is the proposal that was cancelled, so the abort message is event 1.
    const auto& message = script.Events()[1];
    EXPECT_EQ(message.text, c.text);
    EXPECT_EQ(message.kind, dkInstaller);
    EXPECT_EQ(message.buttons, dbOk);
    EXPECT_EQ(message.language, c.language);
  }
}

TEST_F(TargetDirectoryTest, WithoutAProgramFilesFolderTheRootIsProposed) {
  system.programFilesFolder = "";
  // Cancelling right after the proposal is enough, as only its text matters here; the second
  // answer closes the abort message.
  ui.Answer(idCancel);
  ui.Answer(idOk);
  std::string target;
  EXPECT_FALSE(ChooseTargetDirectory(langEnglish, target, state, environment));
  // "VORDA" follows the root without a separator between them, so FileSystemRoot has to end with
  // its own.
  EXPECT_EQ(ui.MessageTexts().front(), "Which directory?\n\rInstallation in " +
                                           std::string(FileSystemRoot) + "VORDA/ ?"_native);
}

TEST_F(TargetDirectoryTest, TheRootProposedIsCheckedAsTheRoot) {
  system.programFilesFolder = "";
  // The space is entered under RootBase(), and the query below must use that same spelling. With
  // 5'000'000 bytes there, a single yes completes the choice.
  system.SetSpace(RootBase(), 5'000'000);
  ui.Answer(idYes);
  std::string target;
  ASSERT_TRUE(ChooseTargetDirectory(langEnglish, target, state, environment));
  // Exactly one query, for the root itself: the empty program-files folder must not be passed on
  // as the path to measure.
  EXPECT_EQ(system.SpaceQueries(), std::vector<std::string>{RootBase()});
  EXPECT_EQ(target, std::string(FileSystemRoot) + "VORDA");
  EXPECT_EQ(ui.MessageTexts().size(), 1u) << "no free-space warning";
}

TEST_F(TargetDirectoryTest, AFailingProgramFilesLookUpPassesOut) {
  system.programFilesFolderThrows = true;
  std::string target;
  // Unlike a failure while looking for the shortcut, which counts as "no earlier installation",
  // this one reaches the caller, and it does so before any message is shown.
  EXPECT_THROW(ChooseTargetDirectory(langEnglish, target, state, environment), std::runtime_error);
  EXPECT_TRUE(ui.Events().empty());
}

// A folder no installation may take, browsed to, is named before any question about it;
// OK goes back to the browser, Cancel stops the choice.
TEST_F(TargetDirectoryTest, ARefusedFolderIsNamedAndTheBrowserComesBack) {
  // The home folder is "homes/VORDA" itself. Browsing to "homes" is harmless until the product
  // name is added, so the check has to look at the finished path.
  const std::string homes = Folder("homes/VORDA");  // a home folder named as the product
  struct Case {
    const char* name;
    // The ESC and DEL names are written as two literals because a hex escape takes every hex digit
    // after it: "\x1bb" would be read as one escape and not as ESC followed by "b".
    std::string browsed;       // the base folder browsed to first
    // In the one case that sets it, the value "x/VORDA/" ends with a separator and the folder
    // built from "x" does not; they must still be recognised as the same folder.
    std::string programFiles;  // "" for the fixture's
    // Set to "x/VORDA/install-record.txt" in the last case: "x" is refused there because of where
    // the log lies, not because of the folder itself.
    std::string logFile;       // "" for none
    // For control characters this is the escaped form: a newline in the name appears as a
    // backslash and an "n", so the raw character does not break up the message.
    std::string shown;         // part of the refusal
  } cases[] = {
      {"a home folder", dir / "homes", "", "", "'" + homes + "' is a root, a home folder"},
      {"the program-files folder itself", dir / "x", dir / "x/VORDA/", "",
       "the program-files folder itself"},
      {"a newline", dir / "a\nb", "", "", "a\\nb"},
      {"a TAB", dir / "a\tb", "", "", "a\\tb"},
      {"an ESC",
       dir / "a\x1b"
             "b",
       "", "", "a\\x1bb"},
      {"a DEL",
       dir / "a\x7f"
             "b",
       "", "", "a\\x7fb"},
      {"a CR", dir / "a\rb", "", "", "a\\rb"},
      {"the log at the record", dir / "x", "", dir / "x/VORDA/install-record.txt",
       "The log file '" + dir / "x/VORDA/install-record.txt' stands where"},
  };
  for (const auto& c : cases) {
    // Each folder is tried twice. With OK the script goes on to "y" and succeeds; with Cancel it
    // ends at the refusal and the target stays "unchanged".
    for (int answer : {idOk, idCancel}) {
      SCOPED_TRACE(std::string(c.name) + (answer == idOk ? ", OK" : ", Cancel"));
      InstallState caseState(langEnglish);
      caseState.LogFile = c.logFile;
      ScriptedUserInterface script;
      FakeSystemServices fake;
      fake.programFilesFolder = c.programFiles.empty() ? system.programFilesFolder : c.programFiles;
      fake.homeFolders = {homes};
      // "y" has room and no marker, so after the refusal one browse and one yes finish the choice.
      fake.SetSpace(dir / "y", 2'000'000);
      Environment env{script, files, fake};
      script.Answer(idNo);  // the proposal: another folder
      script.Browse(c.browsed);
      script.Answer(answer);  // the refusal
      if (answer == idOk) {
        script.Browse(dir / "y");
        script.Answer(idYes);
      }
      std::string target = "unchanged";
      EXPECT_EQ(ChooseTargetDirectory(langEnglish, target, caseState, env), answer == idOk);
      EXPECT_EQ(target, answer == idOk ? dir / "y/VORDA" : "unchanged");
      EXPECT_TRUE(script.ScriptUsedUp());
      // Browser windows are filtered out, so the refusal is at index 1, right after the proposal,
      // in both runs.
      const auto messages = script.EventsOf(UiEvent::Type::Message);
      ASSERT_GE(messages.size(), 2u);
      // Only a part is compared, as the cases are refused for different reasons with different
      // wording; the common ending is checked separately below.
      EXPECT_NE(messages[1].text.find(c.shown), std::string::npos) << messages[1].text;
      EXPECT_EQ(messages[1].kind, dkError);
      EXPECT_EQ(messages[1].buttons, dbOk | dbCancel);
      EXPECT_TRUE(messages[1].text.ends_with("\n\rPlease choose another directory."));
      // With Cancel no space is queried at all. With OK the first query must be for "y": an
      // earlier one would mean that the refused folder was measured before it was turned down.
      EXPECT_TRUE(fake.SpaceQueries().empty() || fake.SpaceQueries().front() == dir / "y")
          << "the refused folder was looked at further";
    }
  }
}

TEST_F(TargetDirectoryTest, TheRefusalSpeaksGerman) {
  InstallState germanState(langGerman);
  ui.Answer(idNo);
  ui.Browse(dir /
            "a\x1b"
            "b");
  // Cancel stops without a further message, so the refusal is the last text shown and `back()`
  // finds it.
  ui.Answer(idCancel);
  std::string target;
  EXPECT_FALSE(ChooseTargetDirectory(langGerman, target, germanState, environment));
  // The path is put together by hand because its middle part appears escaped: the ESC byte becomes
  // the four characters \x1b, giving "a\x1bb" on screen.
  EXPECT_EQ(ui.MessageTexts().back(),
            "Der Ordnername '" + Utf8(dir.Path()) + PathSeparator + "a\\x1bb" + PathSeparator +
                "VORDA" +
                "' enthält ein Steuerzeichen: VORDA-Control kann dort nicht installiert werden "
                "!\n\rBitte wählen Sie ein anderes Verzeichnis.");
}

// Covers the lookup as it is called with files and system services alone, and what
// ChooseTargetDirectory does when the folder found is one it refuses.
class PreviousInstallationTest : public InstallFixture {
 protected:
  // The programs folder with the product's shortcut in it, pointing at `target`.
  std::string PutShortcut(const std::string& target) {
    std::string programs = Folder("applications") + "/"_native;
    Folder("applications/V O R D A");
    // `programs` already ends with a separator, so the link is plain concatenation. The same
    // string is the key of the target below, and a lookup that spelled the path differently would
    // find no target.
    std::string link = programs + "V O R D A/VORDA Control.lnk"_native;
    WriteFileText(link, "shortcut");
    system.programsFolder = programs;
    system.shortcutTargets[link] = target;
    return link;
  }
};

TEST_F(PreviousInstallationTest, FindPreviousInstallationNeedsTheShortcutAndItsTarget) {
  std::string program = Folder("old/VORDA") + "/VORDA.exe"_native;
  WriteFileText(program, "program");
  // The result is either the shortcut's target unchanged or an empty string. The last case shows
  // that existing is not enough: "old/VORDA" is there, but as a folder and not a program file.
  struct Case {
    const char* name;
    bool shortcut;
    std::string target;
    std::string expected;
  } cases[] = {
      {"the target exists", true, program, program},
      {"no shortcut", false, program, ""},
      {"the target is gone", true, dir / "old/VORDA/gone.exe", ""},
      {"the shortcut resolves to nothing", true, "", ""},
      {"the target is a folder", true, dir / "old/VORDA", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both the shortcut file and its entry in the map have to go, or "no shortcut" would find what
    // the case before it left behind.
    std::filesystem::remove_all(dir.Path() / "applications");
    system.shortcutTargets.clear();
    system.programsFolder = Folder("applications") + "/"_native;
    if (c.shortcut) PutShortcut(c.target);
    EXPECT_EQ(FindPreviousInstallation(environment.files, environment.system), c.expected);
  }
  EXPECT_TRUE(ui.Events().empty());
}

TEST_F(PreviousInstallationTest, FindPreviousInstallationSwallowsEveryFailure) {
  std::string program = Folder("old/VORDA") + "/VORDA.exe"_native;
  WriteFileText(program, "program");
  PutShortcut(program);
  // The same set-up must succeed first; otherwise the empty results below would say nothing about
  // the failures.
  ASSERT_EQ(FindPreviousInstallation(environment.files, environment.system), program);

  system.resolveShortcutThrows = true;
  EXPECT_EQ(FindPreviousInstallation(environment.files, environment.system), "");
  // Switched off again so that the second check meets a failure of the programs folder alone.
  system.resolveShortcutThrows = false;
  system.programsFolderThrows = true;
  EXPECT_EQ(FindPreviousInstallation(environment.files, environment.system), "");
  EXPECT_TRUE(ui.Events().empty());
}

TEST_F(PreviousInstallationTest, WithoutAProgramsFolderNoShortcutIsLookedFor) {
  // A shortcut planted in the folder the installer runs from must not choose the target.
  std::string program = Folder("planted") + "/VORDA.exe"_native;
  WriteFileText(program, "program");
  Folder("cwd/V O R D A");
  WriteFileText(dir / "cwd/V O R D A/VORDA Control.lnk", "shortcut");
  system.programsFolder = "";
  system.shortcutTargets["V O R D A/VORDA Control.lnk"_native] = program;
  // Makes the planted shortcut reachable by its relative name, which is what an empty programs
  // folder plus that name would give. The map has an entry for that name too, so a lookup that
  // tried it would return `program`.
  CurrentFolder inside(dir / "cwd");
  EXPECT_EQ(FindPreviousInstallation(environment.files, environment.system), "");
}

TEST_F(PreviousInstallationTest, ATargetWithoutAFolderIsNoInstallation) {
  Folder("cwd");
  WriteFileText(dir / "cwd/VORDA.exe", "program");
  PutShortcut("VORDA.exe");
  // The target is a real file when seen from here, so what has to rule it out is the missing
  // folder part and not a failed existence check.
  CurrentFolder inside(dir / "cwd");
  EXPECT_EQ(FindPreviousInstallation(environment.files, environment.system), "");
}

// An earlier installation in a folder no installation may take is named and not taken:
// the choice goes on as without one.
TEST_F(PreviousInstallationTest, AnEarlierInstallationInARefusedFolderIsNotTaken) {
  const std::string home = Folder("home");
  const std::string pf = Folder("pf");
  struct Case {
    const char* name;
    std::string folder;
  } cases[] = {
      {"a home folder", home},
      {"the program-files folder", pf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The program has to exist, or the lookup would find nothing and the refusal under test would
    // not come up.
    WriteFileText(JoinPath(c.folder, "VORDA.exe"), "program");
    ScriptedUserInterface script;
    FakeSystemServices fake;
    // Given with a separator at the end, while the folder found through the shortcut has none; the
    // second case needs the two to be treated as equal.
    fake.programFilesFolder = pf + "/"_native;
    fake.homeFolders = {home};
    Environment env{script, files, fake};
    std::string programs = Folder("applications") + "/"_native;
    Folder("applications/V O R D A");
    std::string link = programs + "V O R D A/VORDA Control.lnk"_native;
    WriteFileText(link, "shortcut");
    // The shortcut is built here and not with PutShortcut, which writes to the fixture's `system`,
    // while this run asks `fake`.
    fake.programsFolder = programs;
    fake.shortcutTargets[link] = JoinPath(c.folder, "VORDA.exe");
    // This refusal is answered with OK and leads to the normal proposal, not to the browser as for
    // a folder the user picked.
    script.Answer(idOk);      // the refusal
    script.Answer(idCancel);  // the proposal
    script.Answer(idOk);      // aborted
    std::string target = "unchanged";
    InstallState caseState(langEnglish);
    EXPECT_FALSE(ChooseTargetDirectory(langEnglish, target, caseState, env));
    EXPECT_EQ(target, "unchanged");
    EXPECT_TRUE(script.ScriptUsedUp());
    const auto steps = Conversation(script);
    ASSERT_EQ(steps.size(), 3u);
    // Compared in full: the text stops after the reason, without the request to choose another
    // directory, as the proposal follows by itself.
    EXPECT_EQ(steps[0], "message: '" + c.folder +
                            "' is a root, a home folder or the program-files folder itself: "
                            "VORDA-Control cannot be installed directly into it !");
    EXPECT_EQ(steps[1], "proposal");
    std::filesystem::remove(FsPath(JoinPath(c.folder, "VORDA.exe")));
  }
}

}  // namespace
}  // namespace vorda::testing
