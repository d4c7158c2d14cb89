/*
 * Checks the arithmetic that turns a text, a kind, a set of buttons and a language into a window,
 * without opening one. FakeMetrics supplies fixed text sizes, so each expected number can be
 * worked out by hand. LayOutMessage and LayOutProgress are run over tables of cases,
 * SplitMessageLines is checked for its separator, and ArrangeStrips for the rectangles that a
 * client size is divided into. The last test ties the two halves together: the memo size a layout
 * reckons with must be the one the strips give.
 */
#include "dialog/MessageLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorda {
namespace {

// Every character 6 pixels wide, every non-empty line 13 high; a line wraps into as many
// display lines as its width needs.
class FakeMetrics : public TextMetrics {
 public:
  static constexpr int charWidth = 6;
  static constexpr int lineHeight = 13;

  // An empty line has no height at all, so it can't raise the line height of a layout; the test
  // that starts from four relies on this.
  Size MeasureLine(const std::string& line) const override {
    return {Width(line), line.empty() ? 0 : lineHeight};
  }
  // Rounds up, so 480 pixels in a memo of 430 take two lines. An empty line takes one although it
  // has no width, and a width of zero or less isn't allowed.
  int DisplayLineCount(const std::string& line, int width) const override {
    const int w = Width(line);
    return w == 0 ? 1 : (w + width - 1) / width;
  }

 private:
  static int Width(const std::string& line) { return charWidth * static_cast<int>(line.size()); }
};

std::string Chars(int count) {
  return std::string(static_cast<std::size_t>(count), 'x');
}

// The separator stands between lines and not after the last one, which would count as one more
// empty line: Lines(2) is "line\n\rline".
std::string Lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i == 0 ? "" : "\n\r") + std::string("line");
  return text;
}

struct MessageCase {
  const char* name;
  std::string text;
  TDialogKind kind;
  TDialogButtons buttons;
  TLanguageCode language;
  std::string yesCaption;
  // expected
  std::optional<std::string> caption;
  // nullopt is a layout that names no picture, as for an unknown kind; an empty string is a name
  // that is set but blank, as for the installer kind. The caption makes the same distinction.
  std::optional<std::string> picture;
  // The widest line plus the picture strip and a right margin of 10, held between 280 and 500. 40
  // characters give 240 + 60 + 10 = 310; 80 give 550 and are cut to 500. With the installer kind's
  // strip of 10, 43 characters need only 258 + 20 = 278, so the window stays at 280.
  int clientWidth;
  // 100 while the text fits the 65 pixels of the memo, counting one extra pixel for each display
  // line: four lines take 4 * 14 = 56, five take 70. Then the height becomes (5 + 1) * 13 + 35 =
  // 113.
  int clientHeight;
  int pictureStrip;
  // Short texts are filled up to three display lines, so one line gets two empty ones, two get
  // one, and three or more get none. Wrapped lines count as displayed: 480 pixels in a memo of 430
  // are two lines and get one.
  int emptyLinesOnTop;
  // Captions, lefts and results describe the same buttons in the same order, from left to right.
  std::vector<std::string> captions;
  // Buttons are 70 wide with gaps of 8, and the row is centred in the client width. In 280 pixels
  // one button starts at (280 - 70) / 2 = 105, two at (280 - 148) / 2 = 66 and then 66 + 78 = 144,
  // three at (280 - 226) / 2 = 27.
  std::vector<int> lefts;
  // The order in the row is fixed and doesn't follow the order of the flags: Cancel stands first,
  // No before Yes, and OK or Yes last. A replaced Yes caption leaves the result idYes.
  std::vector<int> results;
};

TEST(MessageLayoutTest, LaysOutMessagesByTextKindButtonsAndLanguage) {
  // Neighbouring cases differ in little on purpose. Four and five lines sit on the two sides of
  // the height limit, and 300 characters, 1800 pixels in a memo of 430, wrap into five lines and
  // must reach the same height as five real ones.
  const std::vector<MessageCase> cases = {
      {"one short line gets two empty lines",
       "Hello",
       dkInformation,
       dbOk,
       'e',
       "",
       "information",
       "INFORMATION",
       280,
       100,
       60,
       2,
       {"ok"},
       {105},
       {idOk}},
      {"two short lines get one",
       "a\n\rb",
       dkWarning,
       dbOk,
       'g',
       "",
       "Warnung",
       "WARNING",
       280,
       100,
       60,
       1,
       {"OK"},
       {105},
       {idOk}},
      {"a final line break leaves an empty line that counts",
       "a\n\r",
       dkError,
       dbOk,
       'g',
       "",
       "Fehler",
       "ERROR",
       280,
       100,
       60,
       1,
       {"OK"},
       {105},
       {idOk}},
      {"an empty text is one empty line",
       "",
       dkError,
       dbOk,
       'e',
       "",
       "error",
       "ERROR",
       280,
       100,
       60,
       2,
       {"ok"},
       {105},
       {idOk}},
      {"a line that wraps once takes two display lines",
       Chars(80),
       dkConfirmation,
       dbOk,
       'g',
       "",
       "Bestätigen",
       "CONFIRMATION",
       500,
       100,
       60,
       1,
       {"OK"},
       {215},
       {idOk}},
      {"a wider line widens the window to fit",
       Chars(40),
       dkWarning,
       dbOk,
       'e',
       "",
       "warning",
       "WARNING",
       40 * 6 + 70,
       100,
       60,
       2,
       {"ok"},
       {120},
       {idOk}},
      {"an odd width truncates the row's start",
       Chars(40) + "y",
       dkWarning,
       dbOk,
       'e',
       "",
       "warning",
       "WARNING",
       41 * 6 + 70,
       100,
       60,
       2,
       {"ok"},
       {123},
       {idOk}},
      {"the widest line wins",
       Chars(40) + "\n\r" + Chars(50) + "\n\r" + Chars(45),
       dkWarning,
       dbOk,
       'e',
       "",
       "warning",
       "WARNING",
       50 * 6 + 70,
       100,
       60,
       0,
       {"ok"},
       {150},
       {idOk}},
      {"widening stops at 500",
       Chars(100),
       dkWarning,
       dbOk,
       'e',
       "",
       "warning",
       "WARNING",
       500,
       100,
       60,
       1,
       {"ok"},
       {215},
       {idOk}},
      {"four lines fit the memo",
       Lines(4),
       dkInformation,
       dbOk,
       'e',
       "",
       "information",
       "INFORMATION",
       280,
       100,
       60,
       0,
       {"ok"},
       {105},
       {idOk}},
      {"five lines raise the height",
       Lines(5),
       dkInformation,
       dbOk,
       'e',
       "",
       "information",
       "INFORMATION",
       280,
       6 * 13 + 35,
       60,
       0,
       {"ok"},
       {105},
       {idOk}},
      {"wrapped display lines count for the height",
       Chars(300),
       dkInformation,
       dbOk,
       'e',
       "",
       "information",
       "INFORMATION",
       500,
       6 * 13 + 35,
       60,
       0,
       {"ok"},
       {215},
       {idOk}},
      {"the installer kind has no picture and a narrow strip",
       Chars(43),
       dkInstaller,
       dbOk,
       'g',
       "",
       "VORDA-Control Installation",
       "",
       280,
       100,
       10,
       2,
       {"OK"},
       {105},
       {idOk}},
      {"an unknown kind keeps caption and picture",
       "x",
       static_cast<TDialogKind>(9),
       dbOk,
       'g',
       "",
       std::nullopt,
       std::nullopt,
       280,
       100,
       60,
       2,
       {"OK"},
       {105},
       {idOk}},
      {"yes and no: No left of Yes",
       "x",
       dkConfirmation,
       dbYes | dbNo,
       'g',
       "",
       "Bestätigen",
       "CONFIRMATION",
       280,
       100,
       60,
       2,
       {"Nein", "Ja"},
       {66, 144},
       {idNo, idYes}},
      {"cancel, no and yes",
       "x",
       dkConfirmation,
       dbCancel | dbYes | dbNo,
       'e',
       "",
       "confirmation",
       "CONFIRMATION",
       280,
       100,
       60,
       2,
       {"cancel", "no", "yes"},
       {27, 105, 183},
       {idCancel, idNo, idYes}},
      {"ok and cancel: Cancel first",
       "x",
       dkWarning,
       dbOk | dbCancel,
       'g',
       "",
       "Warnung",
       "WARNING",
       280,
       100,
       60,
       2,
       {"Abbrechen", "OK"},
       {66, 144},
       {idCancel, idOk}},
      {"cancel and yes",
       "x",
       dkWarning,
       dbCancel | dbYes,
       'e',
       "",
       "warning",
       "WARNING",
       280,
       100,
       60,
       2,
       {"cancel", "yes"},
       {66, 144},
       {idCancel, idYes}},
      {"YesCaption replaces Yes in both languages",
       "x",
       dkConfirmation,
       dbYes | dbNo,
       'e',
       "Retry",
       "confirmation",
       "CONFIRMATION",
       280,
       100,
       60,
       2,
       {"no", "Retry"},
       {66, 144},
       {idNo, idYes}},
      {"no buttons",
       "x",
       dkInformation,
       0,
       'g',
       "",
       "Information",
       "INFORMATION",
       280,
       100,
       60,
       2,
       {},
       {},
       {}},
  };
  const FakeMetrics metrics;
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MessageLayout layout =
        LayOutMessage(c.text, c.kind, c.buttons, c.language, c.yesCaption, metrics);
    EXPECT_EQ(layout.caption, c.caption);
    EXPECT_EQ(layout.picture, c.picture);
    EXPECT_EQ(layout.clientWidth, c.clientWidth);
    EXPECT_EQ(layout.clientHeight, c.clientHeight);
    EXPECT_EQ(layout.pictureStripWidth, c.pictureStrip);
    // A message has no progress bar, so the memo keeps the whole height between the panels.
    EXPECT_EQ(layout.progressBarHeight, 0);
    EXPECT_EQ(layout.emptyLinesOnTop, c.emptyLinesOnTop);
    // Starts with that many empty strings, then takes the lines as they were split. Wrapping
    // affects only the counts; a long line stays one entry in the memo.
    std::vector<std::string> expectedLines(static_cast<std::size_t>(c.emptyLinesOnTop));
    for (const std::string& line : SplitMessageLines(c.text)) expectedLines.push_back(line);
    EXPECT_EQ(layout.memoLines, expectedLines);
    std::vector<std::string> captions, names;
    std::vector<int> lefts, results;
    for (const ButtonPlacement& b : layout.buttons) {
      captions.push_back(b.caption);
      names.push_back(b.name);
      lefts.push_back(b.left);
      results.push_back(b.result);
      // Position and size within the row are the same for all kinds, captions and window widths;
      // only the left edge moves.
      EXPECT_EQ(b.top, 5);
      EXPECT_EQ(b.width, 70);
      EXPECT_EQ(b.height, 21);
    }
    EXPECT_EQ(captions, c.captions);
    EXPECT_EQ(lefts, c.lefts);
    EXPECT_EQ(results, c.results);
    // Names are numbered from the left starting at 1, whatever the buttons mean, so but1 is the
    // leftmost one: No in a Yes and No question.
    for (std::size_t k = 0; k < names.size(); ++k)
      EXPECT_EQ(names[k], "but" + std::to_string(k + 1));
  }
}

TEST(MessageLayoutTest, LineHeightIsTheTallestLineStartingFromFour) {
  const FakeMetrics metrics;
  // Only empty lines: height 4, so even eleven lines fit the memo's 65 pixels (11 * 5 = 55).
  std::string text;
  // Ten separators make eleven lines, since the text after the last one counts as a line too.
  for (int i = 0; i < 10; ++i) text += "\n\r";
  const MessageLayout onlyEmpty = LayOutMessage(text, dkWarning, dbOk, 'g', "", metrics);
  EXPECT_EQ(onlyEmpty.lineHeight, 4);
  EXPECT_EQ(onlyEmpty.clientHeight, 100);
  // The tallest line decides for all: the two empty lines measure 0, "text" measures 13, and the
  // floor of four no longer matters.
  const MessageLayout mixed = LayOutMessage("\n\rtext\n\r", dkWarning, dbOk, 'g', "", metrics);
  EXPECT_EQ(mixed.lineHeight, 13);
}

// The two characters form one separator only in this order. "\r\n" stays inside its line, a
// separator at the end leaves an empty last line, and an empty text is one empty line, so the
// result is never without lines in these cases.
TEST(MessageLayoutTest, SplitsAtLineFeedCarriageReturnOnly) {
  EXPECT_EQ(SplitMessageLines("a\n\rb\n\r"), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_EQ(SplitMessageLines("a\r\nb"), (std::vector<std::string>{"a\r\nb"}));
  EXPECT_EQ(SplitMessageLines("\n\r\n\r"), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(SplitMessageLines(""), (std::vector<std::string>{""}));
}

TEST(MessageLayoutTest, ProgressShowsTheDiskAndAtLeastTwoDisplayLines) {
  const FakeMetrics metrics;
  struct Case {
    const char* name;
    // The lines already in the memo; the new text goes after them, and they count towards the two
    // display lines.
    std::vector<std::string> before;
    std::string text;
    TLanguageCode language;
    ProgressKind kind;
    std::string caption;
    // The complete memo afterwards. An empty line goes on top only when old and new lines together
    // fill a single display line: "earlier" and "copying" make two and get none, and 40 characters
    // wrap in the memo of 210 (240 pixels, two lines) and get none either.
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"one line gets one empty line",
       {},
       "Dateien werden kopiert...",
       'g',
       ProgressKind::Copying,
       "Kopieren",
       {"", "Dateien werden kopiert..."}},
      {"appends without clearing",
       {"earlier"},
       "copying",
       'e',
       ProgressKind::Copying,
       "copy",
       {"earlier", "copying"}},
      {"a wrapping line needs none",
       {},
       Chars(40),
       'e',
       ProgressKind::Copying,
       "copy",
       {Chars(40)}},
      {"removing, in German",
       {},
       "Dateien werden entfernt...",
       'g',
       ProgressKind::Removing,
       "Entfernen",
       {"", "Dateien werden entfernt..."}},
      {"removing, in English",
       {},
       "Removing files...",
       'e',
       ProgressKind::Removing,
       "remove",
       {"", "Removing files..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MessageLayout layout = LayOutProgress(c.before, c.text, c.language, c.kind, metrics);
    EXPECT_EQ(layout.caption, c.caption);
    EXPECT_EQ(layout.picture, "DISK");
    // The progress window doesn't grow with its text: the 40 characters that widen a message to
    // 310 leave it at 280 and wrap instead.
    EXPECT_EQ(layout.clientWidth, 280);
    EXPECT_EQ(layout.clientHeight, 100);
    EXPECT_EQ(layout.pictureStripWidth, 60);
    EXPECT_EQ(layout.progressBarHeight, 15);
    // The 65 pixels that a message's memo has at this size, less the 15 of the bar.
    EXPECT_EQ(layout.MemoHeight(), 50);
    EXPECT_EQ(layout.memoLines, c.lines);
    EXPECT_TRUE(layout.buttons.empty());
  }
}

TEST(MessageLayoutTest, StripsFollowTheClientArea) {
  struct Case {
    const char* name;
    // The client size, the width of the picture strip and the height of the bar are all that goes
    // in; each rectangle follows from these four numbers.
    int width, height, picture, bar;
    // Each rectangle is left, top, width, height, in client coordinates.
    StripRect bottomPanel, topPanel, picPanel, rightPanel, memo, progressBar;
  };
  // Top to bottom: 5 pixels of margin, the middle, and 30 for the buttons, so a height of 243
  // leaves 243 - 35 = 208. Left to right: the picture strip, the memo, and 10 of margin, so 500
  // with a strip of 10 leaves 480. A bar takes its height from the memo and sits right below it.
  // In the small window 40 - 60 - 10 would be negative and becomes 0, while the picture strip and
  // the bar keep their full sizes and the bottom panel shrinks to the 20 pixels there are.
  const std::vector<Case> cases = {
      {.name = "a message at the reset size",
       .width = 280,
       .height = 100,
       .picture = 60,
       .bar = 0,
       .bottomPanel = {0, 70, 280, 30},
       .topPanel = {0, 0, 280, 70},
       .picPanel = {0, 5, 60, 65},
       .rightPanel = {270, 5, 10, 65},
       .memo = {60, 5, 210, 65},
       .progressBar = {60, 70, 210, 0}},
      {.name = "the progress display: the bar below the memo",
       .width = 280,
       .height = 100,
       .picture = 60,
       .bar = 15,
       .bottomPanel = {0, 70, 280, 30},
       .topPanel = {0, 0, 280, 70},
       .picPanel = {0, 5, 60, 65},
       .rightPanel = {270, 5, 10, 65},
       .memo = {60, 5, 210, 50},
       .progressBar = {60, 55, 210, 15}},
      {.name = "the installer kind's narrow margin, widened and grown",
       .width = 500,
       .height = 243,
       .picture = 10,
       .bar = 0,
       .bottomPanel = {0, 213, 500, 30},
       .topPanel = {0, 0, 500, 213},
       .picPanel = {0, 5, 10, 208},
       .rightPanel = {490, 5, 10, 208},
       .memo = {10, 5, 480, 208},
       .progressBar = {10, 213, 480, 0}},
      {.name = "made smaller than its strips by the user: nothing negative",
       .width = 40,
       .height = 20,
       .picture = 60,
       .bar = 15,
       .bottomPanel = {0, 0, 40, 20},
       .topPanel = {0, 0, 40, 0},
       .picPanel = {0, 5, 60, 0},
       .rightPanel = {30, 5, 10, 0},
       .memo = {60, 5, 0, 0},
       .progressBar = {60, 5, 0, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowStrips strips = ArrangeStrips(c.width, c.height, c.picture, c.bar);
    EXPECT_EQ(strips.bottomPanel, c.bottomPanel);
    EXPECT_EQ(strips.topPanel, c.topPanel);
    // The top margin has the same height in all cases, even in the window too small for the rest.
    EXPECT_EQ(strips.topTopPanel, (StripRect{0, 0, c.width, 5}));
    EXPECT_EQ(strips.picPanel, c.picPanel);
    EXPECT_EQ(strips.rightPanel, c.rightPanel);
    EXPECT_EQ(strips.memo, c.memo);
    EXPECT_EQ(strips.progressBar, c.progressBar);
    // MemoPanel holds the memo and the bar; the layout's memo is the memo the window shows.
    EXPECT_EQ(strips.memoPanel.width, strips.memo.width);
    EXPECT_EQ(strips.memoPanel.top, strips.memo.top);
  }
  // The layout's own idea of the memo is the window's.
  MessageLayout layout;
  // The other fields keep their defaults, so this is the progress window at its starting size.
  layout.progressBarHeight = 15;
  const WindowStrips strips = ArrangeStrips(layout.clientWidth, layout.clientHeight,
                                            layout.pictureStripWidth, layout.progressBarHeight);
  // The layout counts wrapped lines with its own memo width. If the two calculations drifted
  // apart, the text would wrap differently in the window from what the height was chosen for.
  EXPECT_EQ(strips.memo.width, layout.MemoWidth());
  EXPECT_EQ(strips.memo.height, layout.MemoHeight());
}

}  // namespace
}  // namespace vorda
