/*
 * Holds the message window's expected looks and key behaviour as tables, with the helpers that
 * build a case's text and compare a window with it. For a layout case, LayoutText() gives the text
 * to show, and ExpectLayout() must get that same text with the measure and line height that belong
 * to the window seen. Key cases are short scripts of steps ending in the expected answer. The
 * checks use EXPECT, so one run reports every difference in a window instead of stopping at the
 * first.
 */
#include "tests/support/MessageWindowCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "dialog/MessageLayout.h"

namespace vorda::testing {

// The button positions fit buttons 70 wide with gaps of 8, centred in the window. Two buttons take
// 148, so they start at (280 - 148) / 2 = 66 and 66 + 78 = 144; at the widest, 500, they start at
// 176. Captions are listed from left to right, which puts Cancel or No before OK or Yes. A case
// with a line width leaves its text empty, as that text depends on the font.
const std::vector<LayoutCase>& MessageLayoutCases() {
  using W = LayoutWidth;
  static const std::vector<LayoutCase> cases = {
      {"one short line: two empty lines above it",
       "Hello",
       0,
       dkInformation,
       dbOk,
       'e',
       "",
       "information",
       true,
       W::Reset,
       false,
       2,
       {"ok"},
       {105},
       "message-information"},
      {"two short lines: one empty line",
       "Line one\n\rLine two",
       0,
       dkWarning,
       dbOk | dbCancel,
       'g',
       "",
       "Warnung",
       true,
       W::Reset,
       false,
       1,
       {"Abbrechen", "OK"},
       {66, 144},
       "message-warning"},
      {"a final line break leaves an empty line that counts",
       "Ends with a break\n\r",
       0,
       dkError,
       dbOk,
       'g',
       "",
       "Fehler",
       true,
       W::Reset,
       false,
       1,
       {"OK"},
       {105},
       "message-error"},
      {"one line that wraps once at the widest: one empty line",
       "",
       560,
       dkConfirmation,
       dbYes | dbNo,
       'g',
       "",
       "Best\xC3\xA4tigen",
       true,
       W::Widest,
       false,
       1,
       {"Nein", "Ja"},
       {176, 254},
       "message-confirmation"},
      {"a wider line widens the window to fit it",
       "",
       350,
       dkWarning,
       dbOk | dbCancel,
       'e',
       "",
       "warning",
       true,
       W::FitsLongestLine,
       false,
       2,
       {"cancel", "ok"},
       {},
       ""},
      {"many lines raise the window",
       "1\n\r2\n\r3\n\r4\n\r5\n\r6\n\r7\n\r8",
       0,
       dkInstaller,
       dbCancel | dbYes | dbNo,
       'g',
       "",
       "VORDA-Control Installation",
       false,
       W::Reset,
       true,
       0,
       {"Abbrechen", "Nein", "Ja"},
       {27, 105, 183},
       "message-installer"},
      {"a long text wraps and grows until all of it shows",
       "",
       3000,
       dkInformation,
       dbOk,
       'e',
       "",
       "information",
       true,
       W::Widest,
       true,
       0,
       {"ok"},
       {215},
       "message-long"},
      {"the retry caption replaces Yes",
       "'VORDA.exe' wird benutzt!",
       0,
       dkInstaller,
       dbCancel | dbYes,
       'g',
       "nochmal...",
       "VORDA-Control Installation",
       false,
       W::Reset,
       false,
       2,
       {"Abbrechen", "nochmal..."},
       {66, 144},
       "message-retry"},
      {"any caption replaces Yes, in English too",
       "Replace the file?",
       0,
       dkConfirmation,
       dbYes | dbNo,
       'e',
       "Wiederholen",
       "confirmation",
       true,
       W::Reset,
       false,
       2,
       {"no", "Wiederholen"},
       {66, 144},
       ""},
      {"cancel and yes in English",
       "Go on?",
       0,
       dkWarning,
       dbCancel | dbYes,
       'e',
       "",
       "warning",
       true,
       W::Reset,
       false,
       2,
       {"cancel", "yes"},
       {66, 144},
       ""},
  };
  return cases;
}

// Gives the first line that is at least `width` wide, so it may be wider by up to one added word.
// If each character measured 7, a request for 350 would go from 329 to 371. The spaces give the
// window places to wrap. The measure has to grow with the text, or the loop does not end.
std::string LineOfWidth(const MeasureWidth& measure, int width) {
  std::string line = "Setup";
  while (measure(line) < width) line += " files";
  return line;
}

std::string LayoutText(const LayoutCase& layout, const MeasureWidth& measure) {
  // A line width of 0 means that the case brings its own text.
  return layout.lineWidth != 0 ? LineOfWidth(measure, layout.lineWidth) : layout.text;
}

void ExpectLayout(const LayoutCase& layout, const std::string& text, const LayoutSeen& seen,
                  const MeasureWidth& measure, int lineHeight) {
  EXPECT_EQ(seen.caption, layout.caption);
  EXPECT_EQ(seen.picture, layout.picture);
  EXPECT_EQ(seen.picPanelWidth, layout.picture ? 60 : 10);
  EXPECT_FALSE(seen.progressBarShown);

  // Measured on the lines before wrapping, since the window's width is chosen from the whole line.
  int longest = 0;
  for (const std::string& line : SplitMessageLines(text))
    longest = std::max(longest, measure(line));
  // displayLines counts wrapped lines and the empty ones on top; taking the latter off leaves the
  // rows the message itself fills.
  const int textDisplayLines = seen.displayLines - layout.emptyLinesOnTop;
  switch (layout.width) {
    case LayoutWidth::Reset:
      EXPECT_EQ(seen.clientWidth, 280);
      break;
    case LayoutWidth::FitsLongestLine:
      EXPECT_GT(seen.clientWidth, 280);
      EXPECT_LT(seen.clientWidth, 500);
      // The 70 is the picture panel of 60 and 10 more. A longest line of 371 gives 441, between
      // the usual 280 and the widest 500.
      EXPECT_EQ(seen.clientWidth, longest + 70);
      EXPECT_EQ(textDisplayLines, 1);
      break;
    case LayoutWidth::Widest:
      EXPECT_EQ(seen.clientWidth, 500);
      break;
  }
  if (layout.grown) {
    // One spare line and 35 for the rest: eight lines of height 13 give 9 * 13 + 35 = 152. A
    // window that has not grown keeps its height of 100.
    EXPECT_EQ(seen.clientHeight, (textDisplayLines + 1) * lineHeight + 35);
  } else {
    EXPECT_EQ(seen.clientHeight, 100);
  }
  EXPECT_GE(seen.memoHeight, seen.displayLines * lineHeight) << "the whole text shows";

  // The memo holds the message's lines unwrapped below the empty ones, so a line that wraps is
  // still one entry here and shows as more only in displayLines.
  std::vector<std::string> expectedLines(static_cast<std::size_t>(layout.emptyLinesOnTop));
  for (const std::string& line : SplitMessageLines(text)) expectedLines.push_back(line);
  EXPECT_EQ(seen.memoLines, expectedLines);
  // Short messages are filled up from the top to three rows: one row gets two empty lines, two
  // rows get one, and three or more get none.
  EXPECT_GE(seen.displayLines, 3);

  EXPECT_EQ(seen.buttonCaptions, layout.buttonCaptions);
  // Left empty by the case whose window width follows the measured line, where no fixed positions
  // can be given.
  if (!layout.buttonLefts.empty()) {
    EXPECT_EQ(seen.buttonLefts, layout.buttonLefts);
  }
  std::vector<std::string> names;
  // Names count from 1 at the left, which is what the key cases rely on when they speak of "but1"
  // and "but2".
  for (std::size_t k = 1; k <= layout.buttonCaptions.size(); ++k) {
    names.push_back("but" + std::to_string(k));
  }
  EXPECT_EQ(seen.buttonNames, names);
  EXPECT_TRUE(seen.buttonSizesRight);
  EXPECT_TRUE(seen.focusOnFirstButton);
}

// This and the next four functions make the steps of a key case. Fields the action has no use for
// are value-initialised, so the key in a click step says nothing about a key press.
KeyStep Press(DialogKey key) {
  return {.action = KeyStep::Action::Press, .key = key, .button = {}};
}

KeyStep ExpectFocusOn(std::string button) {
  return {.action = KeyStep::Action::ExpectFocusOn, .key = {}, .button = std::move(button)};
}

// Put after a key that must not end the dialog. Without it, a window that closed too early would
// be noticed only through its result.
KeyStep ExpectStillShowing() {
  return {.action = KeyStep::Action::ExpectStillShowing, .key = {}, .button = {}};
}

KeyStep CloseWindow() {
  return {.action = KeyStep::Action::Close, .key = {}, .button = {}};
}

KeyStep ClickOn(std::string button) {
  return {.action = KeyStep::Action::Click, .key = {}, .button = std::move(button)};
}

const std::vector<KeyCase>& MessageKeyCases() {
  using K = DialogKey;
  // The first button has the focus at the start, so with Yes and No, Enter gives No and one Tab
  // leads to Yes. With two buttons a second Tab is back at "but1"; with three it reaches "but3".
  // Closing gives Cancel even where no Cancel button is shown, which tells it apart from pressing
  // the focused button.
  static const std::vector<KeyCase> cases = {
      {.name = "Enter at once answers the leftmost button (No)",
       .buttons = dbYes | dbNo,
       .steps = {ExpectFocusOn("but1"), Press(K::Enter)},
       .result = idNo},
      {.name = "Tab moves to Yes, Enter presses it",
       .buttons = dbYes | dbNo,
       .steps = {Press(K::Tab), ExpectFocusOn("but2"), Press(K::Enter)},
       .result = idYes},
      {.name = "Tab twice in Cancel, No, Yes reaches Yes",
       .buttons = dbCancel | dbYes | dbNo,
       .steps = {Press(K::Tab), Press(K::Tab), Press(K::Enter)},
       .result = idYes},
      {.name = "Tab past the last button comes back to the first",
       .buttons = dbOk | dbCancel,
       .steps = {Press(K::Tab), Press(K::Tab), ExpectFocusOn("but1"), Press(K::Enter)},
       .result = idCancel},
      {.name = "Escape does nothing",
       .buttons = dbYes | dbNo,
       .steps = {Press(K::Escape), ExpectStillShowing(), Press(K::Enter)},
       .result = idNo},
      {.name = "Space presses the focused button too",
       .buttons = dbOk | dbCancel,
       .steps = {Press(K::Space)},
       .result = idCancel},
      {.name = "closing the window gives Cancel",
       .buttons = dbYes | dbNo,
       .steps = {CloseWindow()},
       .result = idCancel},
      {.name = "closing a dialog without buttons gives Cancel",
       .buttons = 0,
       .steps = {CloseWindow()},
       .result = idCancel},
      {.name = "a click on Yes",
       .buttons = dbYes | dbNo,
       .steps = {ClickOn("but2")},
       .result = idYes},
      {.name = "a click on OK", .buttons = dbOk, .steps = {ClickOn("but1")}, .result = idOk},
  };
  return cases;
}

}  // namespace vorda::testing
