/*
 * Checks the steps that settle on an installation folder before anything is copied: measuring free
 * space, warning and browsing until a folder is big enough, asking about data already there, and
 * the folder browser itself. The larger tests are tables whose rows queue dialog answers and
 * browse results in a script, run one check on a path it may change, and then compare path, result
 * and recorded conversation. Rows with their own script and environment still share the fixture's
 * files and fake system services, so each row sets again whatever an earlier one may have changed.
 */
#include "install/DirectoryChecks.h"

#include <limits>
#include <optional>

#include "tests/install/InstallFixture.h"

namespace vorda::testing {
namespace {

using Steps = std::vector<std::string>;

// The space asked for, in bytes. The expected warnings print it as 1.0MB (1,0MB in German), and
// the amounts 999'999, 1'000'000 and 1'000'001 in the tables sit just around it, so they must
// change together.
constexpr std::int32_t Needed = 1'000'000;

class DirectoryChecksTest : public InstallFixture {};

TEST_F(DirectoryChecksTest, FreeSpaceIsASigned32BitMeasure) {
  // Held in 64 bits so that int32Max + 1 in the table is 2'147'483'648 and not a signed overflow.
  constexpr std::uint64_t int32Max = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* name;
    // The rows whose status is not Available still carry 5'000'000 bytes, which shows that the
    // amount counts for nothing without that status.
    SpaceQuery query;
    // A failed query gives -1, which keeps it apart from a full drive with 0. Amounts above
    // 2'147'483'647 become 999'999'999, so the result does not grow steadily: one byte more than
    // the largest exact amount yields a smaller number, though still a large one.
    std::int32_t expected;
  } cases[] = {
      {"missing folder", {SpaceQuery::Status::NoFolder, 5'000'000}, 0},
      // The windows warn of too little space, as for a missing folder, and let the user browse.
      {"folder that may not be entered", {SpaceQuery::Status::NoAccess, 5'000'000}, 0},
      {"drive cannot be queried", {SpaceQuery::Status::QueryFailed, 5'000'000}, -1},
      {"full drive", {SpaceQuery::Status::Available, 0}, 0},
      {"the minimum", {SpaceQuery::Status::Available, 1'000'000}, 1'000'000},
      {"largest exact amount", {SpaceQuery::Status::Available, int32Max}, 2'147'483'647},
      {"one byte too many", {SpaceQuery::Status::Available, int32Max + 1}, 999'999'999},
      {"a large disk", {SpaceQuery::Status::Available, 5'000'000'000'000ULL}, 999'999'999},
      {"beyond 64 bits' half",
       {SpaceQuery::Status::Available, std::numeric_limits<std::uint64_t>::max()},
       999'999'999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the answer of the row before. Nothing is scripted for the folders above, so in the
    // missing-folder row the search upwards finds no space either and ends at 0.
    system.SetSpaceQuery("/some/folder", c.query);
    EXPECT_EQ(FreeSpace("/some/folder", environment), c.expected);
  }
}

TEST_F(DirectoryChecksTest, AnEmptyFolderHasNoSpaceAndIsNotQueried) {
  // A generous answer waits for the empty path; getting 0 all the same, with no query recorded,
  // shows that the path is turned away before the system is asked.
  system.SetSpace("", 5'000'000);
  EXPECT_EQ(FreeSpace("", environment), 0);
  EXPECT_TRUE(system.SpaceQueries().empty());
}

// The target is made with its parents: a folder not there yet is measured at the nearest
// folder above it that is, and a folder with nothing above it has no space.
TEST_F(DirectoryChecksTest, AFolderNotMadeYetIsMeasuredAtTheNearestFolderAboveIt) {
  const std::string base = Folder("base");
  // Three levels are missing on disk, so the search has to pass a/b/c, a/b and a before it reaches
  // a folder that exists.
  const std::string missing = base + "/a/b/c"_native;
  system.SetSpace(base, 5'000'000);
  EXPECT_EQ(FreeSpace(missing, environment), 5'000'000);
  // The folder itself is asked about first, then the base; the two missing levels between them
  // cost no space query.
  EXPECT_EQ(system.SpaceQueries(), (std::vector<std::string>{missing, base}));

  // An answer for the folder itself is kept, whatever stands above it.
  system.SetSpace(missing, 2'000'000);
  // The folder is still not on disk, yet the system's own answer for it wins: 2'000'000 and not
  // the base's 5'000'000.
  EXPECT_EQ(FreeSpace(missing, environment), 2'000'000);

  // A folder that may not be entered is not measured elsewhere.
  const std::string locked = base + "/locked"_native;
  // The base above still has 5'000'000 bytes scripted, so a result of 0 proves that a refused
  // entry stops the search where a missing folder would continue it.
  system.SetSpaceQuery(locked, {SpaceQuery::Status::NoAccess, 0});
  EXPECT_EQ(FreeSpace(locked, environment), 0);
}

// The check's whole conversation: the warnings shown, the browsers opened, and where the
// base ends up.
TEST_F(DirectoryChecksTest, EnsureFreeSpaceWarnsAndBrowsesUntilEnoughOrCancel) {
  struct Case {
    const char* name;
    // Free bytes of the starting folder. The first measure accepts exactly the needed amount,
    // while a folder chosen in the browser must have more than that.
    std::uint64_t baseSpace;
    // Replies to the space warnings in the order they appear. Only idOk leads to the browser;
    // idCancel and idNo both end the check with false.
    std::vector<int> answers;
    // One entry for each browser opened; std::nullopt closes it without a choice, which leaves the
    // folder as it was and brings the warning back.
    std::vector<std::optional<std::string>> browses;  // folder names below the temp dir
    bool expected;
    // Checked when the check fails too: in the "missing" row the user cancels, and the path still
    // names the last folder chosen.
    std::string expectedBase;  // a folder name, "base" for the starting folder
    Steps steps;
  } cases[] = {
      {.name = "enough at once",
       .baseSpace = 2'000'000,
       .answers = {},
       .browses = {},
       .expected = true,
       .expectedBase = "base",
       .steps = {}},
      {.name = "exactly enough at once",
       .baseSpace = 1'000'000,
       .answers = {},
       .browses = {},
       .expected = true,
       .expectedBase = "base",
       .steps = {}},
      {.name = "cancel",
       .baseSpace = 999'999,
       .answers = {idCancel},
       .browses = {},
       .expected = false,
       .expectedBase = "base",
       .steps = {"space"}},
      {.name = "window closed otherwise",
       .baseSpace = 0,
       .answers = {idNo},
       .browses = {},
       .expected = false,
       .expectedBase = "base",
       .steps = {"space"}},
      {.name = "browser closed without choice warns again",
       .baseSpace = 0,
       .answers = {idOk, idCancel},
       .browses = {std::nullopt},
       .expected = false,
       .expectedBase = "base",
       .steps = {"space", "browse", "space"}},
      {.name = "a folder with enough space",
       .baseSpace = 0,
       .answers = {idOk},
       .browses = {"big"},
       .expected = true,
       .expectedBase = "big",
       .steps = {"space", "browse"}},
      {.name = "after browsing exactly enough is not enough",
       .baseSpace = 0,
       .answers = {idOk, idOk},
       .browses = {"exact", "big"},
       .expected = true,
       .expectedBase = "big",
       .steps = {"space", "browse", "space", "browse"}},
      {.name = "a missing folder has no space",
       .baseSpace = 0,
       .answers = {idOk, idCancel},
       .browses = {"missing"},
       .expected = false,
       .expectedBase = "missing",
       .steps = {"space", "browse", "space"}},
      {.name = "the chosen folder loses its trailing separator",
       .baseSpace = 0,
       .answers = {idOk},
       .browses = {"big/"},
       .expected = true,
       .expectedBase = "big",
       .steps = {"space", "browse"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUserInterface script;
    Environment env{script, files, system};
    std::string base = Folder("base");
    // Set again for each row because the fake services outlive it. The temporary folder gets no
    // space at all, which the "missing" row relies on: that folder is measured at the nearest one
    // above it and comes out as 0.
    system.SetSpace(base, c.baseSpace);
    // One byte over the need, the least that passes after a browse. With browses "exact" and "big"
    // the run goes: 0 warns, 1'000'000 is not more than 1'000'000 and warns again, 1'000'001 ends
    // it with true.
    system.SetSpace(Folder("big"), 1'000'001);
    system.SetSpace(Folder("exact"), 1'000'000);
    for (int answer : c.answers) script.Answer(answer);
    for (const auto& folder : c.browses) {
      // The name is joined as written, so "big/" reaches the check with its separator and the
      // check has to remove it.
      script.Browse(folder ? std::optional(dir / *folder) : std::nullopt);
    }

    EXPECT_EQ(EnsureFreeSpace(base, Needed, state, env), c.expected);
    EXPECT_EQ(base, dir / c.expectedBase);
    EXPECT_EQ(Conversation(script), c.steps);
    // Catches a check that stops early and leaves queued answers or browse results behind.
    EXPECT_TRUE(script.ScriptUsedUp());
  }
}

TEST_F(DirectoryChecksTest, SpaceWarningAndBrowserSpeakTheInstallLanguage) {
  struct Case {
    TLanguageCode language;
    // Compared character for character, including line breaks that are LF followed by CR.
    const char* warning;
    const char* title;
  } cases[] = {
      {langGerman,
       "Es  ist nicht genügend freier Speicher auf diesem Laufwerk vorhanden !\n\r"
       "Es wir ungefähr 1,0MB benötigt !",
       "Installations-Verzeichnis : \n\r(das Verzeichnis 'VORDA' wird automatisch erstellt):"},
      {langEnglish,
       "There is not enough free space on that disk !\n\r"
       "You'll need about 1.0MB of free space !",
       "Choose Install Directory : \n\r(Dir. 'VORDA' will be created automatically):"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ScriptedUserInterface script;
    Environment env{script, files, system};
    // The language travels in the state, not as an argument, so each row needs a state of its own.
    InstallState caseState(c.language);
    // OK opens the browser, closing it repeats the warning, and Cancel ends the loop: three events
    // in all.
    script.Answer(idOk);
    script.Browse(std::nullopt);
    script.Answer(idCancel);
    // No space is scripted for this path or above it, so it measures 0 and the warning is certain.
    std::string base = "/nowhere";
    EXPECT_FALSE(EnsureFreeSpace(base, Needed, caseState, env));

    const auto& events = script.Events();
    // Stops the test here if the count differs, since the lines below index into the events.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].text, c.warning);
    EXPECT_EQ(events[0].kind, dkWarning);
    EXPECT_EQ(events[0].buttons, dbOk | dbCancel);
    EXPECT_EQ(events[0].language, c.language);
    EXPECT_EQ(events[1].type, UiEvent::Type::Browse);
    EXPECT_EQ(events[1].text, c.title);
    // The browser starts at the root of the file system and not at the folder that was found too
    // small.
    EXPECT_EQ(events[1].root, FileSystemRoot);
  }
}

TEST_F(DirectoryChecksTest, ConfirmExistingDataDecidesKeepMarkedFiles) {
  struct Case {
    const char* name;
    // Whether the starting folder holds VORDA/vorda.cfg, the file by which existing data is
    // recognised.
    bool markerAtStart;
    // A flag already set does not suppress the question about the starting folder; it suppresses
    // only the one after a browse.
    bool flagBefore;
    std::vector<int> answers;
    std::vector<std::optional<std::string>> browses;
    // Once the question has been asked the flag ends up true on each path shown, even when the
    // user moves on to a folder without data. Without a question it keeps its earlier value.
    bool expectedFlag;
    std::string expectedBase;
    Steps steps;
  } cases[] = {
      {.name = "no data: no question, flag unchanged",
       .markerAtStart = false,
       .flagBefore = false,
       .answers = {},
       .browses = {},
       .expectedFlag = false,
       .expectedBase = "base",
       .steps = {}},
      {.name = "no data keeps a set flag",
       .markerAtStart = false,
       .flagBefore = true,
       .answers = {},
       .browses = {},
       .expectedFlag = true,
       .expectedBase = "base",
       .steps = {}},
      {.name = "yes keeps the data",
       .markerAtStart = true,
       .flagBefore = false,
       .answers = {idYes},
       .browses = {},
       .expectedFlag = true,
       .expectedBase = "base",
       .steps = {"data"}},
      {.name = "no, then a folder without data",
       .markerAtStart = true,
       .flagBefore = false,
       .answers = {idNo},
       .browses = {"clean"},
       .expectedFlag = true,
       .expectedBase = "clean",
       .steps = {"data", "browse"}},
      {.name = "no, browser closed: the same question again",
       .markerAtStart = true,
       .flagBefore = false,
       .answers = {idNo, idYes},
       .browses = {std::nullopt},
       .expectedFlag = true,
       .expectedBase = "base",
       .steps = {"data", "browse", "data"}},
      {.name = "no, then another folder with data: asked about it",
       .markerAtStart = true,
       .flagBefore = false,
       .answers = {idNo, idYes},
       .browses = {"other"},
       .expectedFlag = true,
       .expectedBase = "other",
       .steps = {"data", "browse", "data"}},
      {.name = "flag already set: no question after a browse",
       .markerAtStart = true,
       .flagBefore = true,
       .answers = {idNo},
       .browses = {"other"},
       .expectedFlag = true,
       .expectedBase = "other",
       .steps = {"data", "browse"}},
      {.name = "window closed counts as no",
       .markerAtStart = true,
       .flagBefore = false,
       .answers = {idCancel},
       .browses = {"clean"},
       .expectedFlag = true,
       .expectedBase = "clean",
       .steps = {"data", "browse"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUserInterface script;
    Environment env{script, files, system};
    std::string base = Folder("base");
    // Folder() only creates, so the marker an earlier row put here would otherwise survive and a
    // row without data would be asked the question.
    std::filesystem::remove_all(dir.Path() / "base" / "VORDA");
    if (c.markerAtStart) PutMarker(base);
    PutMarker(Folder("other"));
    // Made for its effect on disk: a folder to browse to that has no marker.
    Folder("clean");
    // A fresh state, so the flag set by one row does not reach the next.
    InstallState caseState(langEnglish);
    caseState.KeepMarkedFiles = c.flagBefore;
    for (int answer : c.answers) script.Answer(answer);
    for (const auto& folder : c.browses) {
      script.Browse(folder ? std::optional(dir / *folder) : std::nullopt);
    }

    ConfirmExistingData(base, caseState, env);
    EXPECT_EQ(caseState.KeepMarkedFiles, c.expectedFlag);
    EXPECT_EQ(base, dir / c.expectedBase);
    EXPECT_EQ(Conversation(script), c.steps);
    EXPECT_TRUE(script.ScriptUsedUp());
  }
}

TEST_F(DirectoryChecksTest, ExistingDataQuestionNamesTheProductFolder) {
  std::string base = Folder("my base");
  PutMarker(base);
  struct Case {
    TLanguageCode language;
    // A std::string because the text contains the temporary folder's path, known only at run time.
    // The path is shown with VORDA and a closing separator, not as the bare base.
    std::string text;
  } cases[] = {
      {langGerman,
       "'" + base + "/VORDA/"_native +
           "' enthält Daten!\n\r"
           "Sollen diese mit den aktuellen Werten überschrieben werden (andernfalls "
           "kann\n\r'VORDA-Control' in einem anderen Verzeichnis installiert werden) !"},
      {langEnglish, "'" + base + "/VORDA/"_native +
                        "' contains data!\n\r"
                        "This will update your files (otherwise you can install VORDA-Control "
                        "in another directory) !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ScriptedUserInterface script;
    Environment env{script, files, system};
    InstallState caseState(c.language);
    script.Answer(idYes);
    // The check may change the path it is given, so each language works on a copy.
    std::string candidate = base;
    ConfirmExistingData(candidate, caseState, env);
    ASSERT_EQ(script.Events().size(), 1u);
    const auto& question = script.Events()[0];
    EXPECT_EQ(question.text, c.text);
    EXPECT_EQ(question.kind, dkWarning);
    EXPECT_EQ(question.buttons, dbYes | dbNo);
    EXPECT_EQ(question.language, c.language);
  }
}

TEST_F(DirectoryChecksTest, BrowseForDirectoryChangesThePathOnlyOnAChoice) {
  struct Case {
    const char* name;
    // An empty string counts as no choice, like std::nullopt; the root, which is nothing but a
    // separator, is taken over whole.
    std::optional<std::string> chosen;
    std::string expected;
  } cases[] = {
      {"a chosen folder", "/chosen/folder", "/chosen/folder"},
      {"the root chosen", "/", "/"},
      {"closed without choice", std::nullopt, "/before"},
      {"an empty answer", "", "/before"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUserInterface script;
    Environment env{script, files, system};
    script.Browse(c.chosen);
    std::string path = "/before";
    BrowseForDirectory("Title\n\rline two", path, env);
    EXPECT_EQ(path, c.expected);
    auto browses = script.EventsOf(UiEvent::Type::Browse);
    // One browser for each call, even when it is closed without a choice: asking again is left to
    // the callers' loops.
    ASSERT_EQ(browses.size(), 1u);
    EXPECT_EQ(browses[0].root, FileSystemRoot);
    EXPECT_EQ(browses[0].text, "Title\n\rline two");
  }
}

}  // namespace
}  // namespace vorda::testing
