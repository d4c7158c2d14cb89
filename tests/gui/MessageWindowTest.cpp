// The message and progress window, on the real FLTK windows under X.
#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dialog/Dialog.h"
#include "gui/fltk/FltkUserInterface.h"
#include "gui/fltk/Form2.h"
#include "tests/gui/GuiDriver.h"

namespace vorda {
namespace {

using gui::Tform2;
using testing::DialogScript;
using testing::PressKey;

// What a dialog looked like while it showed.
struct Seen {
  // Each field is a plain copy taken while the dialog is up. Once it ends, the buttons are freed
  // and the memo is emptied, so the checks could no longer read them from the form.
  std::string caption;
  int clientWidth = 0;
  int clientHeight = 0;
  int picPanelWidth = 0;
  bool picture = false;
  // True when the bar is both visible and has a height, so a bar squeezed to zero pixels counts as
  // not shown.
  bool progressBarShown = false;
  std::vector<std::string> memoLines;
  // Lines after wrapping, blank ones included. One long entry in memoLines can account for several
  // of these.
  int displayLines = 0;
  int memoHeight = 0;
  std::vector<std::string> buttonNames;
  std::vector<std::string> buttonCaptions;
  // Measured from the left edge of BottomPanel.
  std::vector<int> buttonLefts;
  // Starts true and is and-ed over the buttons found, so a dialog without buttons keeps it true.
  bool buttonSizesRight = true;
  bool focusOnFirstButton = false;
};

// Runs as a DialogScript step while MessageDialog is still waiting for its answer, and reads the
// live widgets into a Seen.
Seen Look(Tform2& form) {
  Seen seen;
  // A std::string must not be built from a null pointer, and FLTK returns null for a window
  // without a label.
  seen.caption = form.label() != nullptr ? form.label() : "";
  seen.clientWidth = form.w();
  seen.clientHeight = form.h();
  seen.picPanelWidth = form.PicPanel->w();
  seen.picture = form.Image1->image() != nullptr;
  seen.progressBarShown = form.ProgressBar1->visible() != 0 && form.ProgressBar1->h() > 0;
  seen.memoLines = form.Memo1->Lines();
  seen.displayLines = static_cast<int>(form.Memo1->DisplayLines().size());
  seen.memoHeight = form.Memo1->h();
  // Probes but1 to but5 and skips names that do not exist. A gap in the numbering therefore shows
  // up later as a wrong list in buttonNames.
  for (int k = 1; k <= 5; ++k) {
    gui::DialogButton* button = form.FindButton("but" + std::to_string(k));
    if (button == nullptr) continue;
    seen.buttonNames.push_back(button->Name());
    seen.buttonCaptions.push_back(button->Caption());
    // FLTK positions are relative to the enclosing window, so the origin of the panel is taken
    // off.
    seen.buttonLefts.push_back(button->x() - form.BottomPanel->x());
    seen.buttonSizesRight = seen.buttonSizesRight && button->w() == 70 && button->h() == 21 &&
                            button->y() - form.BottomPanel->y() == 5;
  }
  // The null test matters: with no focus and no but1, both sides would be null and would compare
  // as equal.
  seen.focusOnFirstButton = Fl::focus() != nullptr && Fl::focus() == form.FindButton("but1");
  return seen;
}

// A line of short words at least `width` pixels wide in the window's font.
std::string LineOfWidth(Tform2& form, int width) {
  // Grows a word at a time, so the result can overshoot the width by less than one " files". The
  // spaces give the memo places to wrap.
  std::string line = "Setup";
  while (form.MeasureWithTestLabel(line).width < width) line += " files";
  return line;
}

// GoogleTest builds a new fixture for each test, so the window starts fresh there. Dialogs shown
// within one test share the same form.
class MessageWindowTest : public ::testing::Test {
 protected:
  // YesCaption lives outside the fixture. It is cleared before and after, so that a caption set in
  // one test cannot reach the next one.
  void SetUp() override { YesCaption.clear(); }
  void TearDown() override { YesCaption.clear(); }

  // Measured instead of fixed, because the height depends on the font found on the machine.
  int LineHeight() { return form.MeasureWithTestLabel("Xg").height; }

  // Shows a dialog, looks at it, and answers with the first button by Enter.
  int ShowAndLook(const std::string& text, TDialogKind kind, TDialogButtons buttons,
                  TLanguageCode language, Seen& seen, const std::string& screenshot = "") {
    // The steps run one after the other while MessageDialog blocks. Capturing seen and screenshot
    // by reference works because the call returns before either goes out of scope.
    std::vector<DialogScript::Step> steps = {[&](Tform2& f) { seen = Look(f); }};
    if (!screenshot.empty()) {
      steps.push_back([&](Tform2& f) { testing::SaveScreenshot(f, screenshot); });
    }
    // Without buttons there is nothing for Enter to press, so such a dialog is ended by the close
    // event a window manager would cause.
    steps.push_back(buttons == 0 ? DialogScript::Step([](Tform2& f) { Fl::handle(FL_CLOSE, &f); })
                                 : DialogScript::Step([](Tform2& f) { PressKey(f, FL_Enter); }));
    // The script has to exist before the dialog opens: MessageDialog does not return until
    // something inside its event loop answers it.
    DialogScript script(form, steps);
    const int result = ui.MessageDialog(text, kind, buttons, language);
    // Exactly one dialog may appear, and the whole list of steps must have run. Otherwise seen
    // could hold nothing but its defaults.
    EXPECT_EQ(script.DialogsSeen(), 1);
    EXPECT_TRUE(script.Finished());
    return result;
  }

  // Declared before ui, which is built on it. Members are destroyed in reverse, so the form also
  // outlives ui.
  Tform2 form;
  gui::FltkUserInterface ui{form};
};

// The three outcomes for the client width: 280 pixels, the longest line plus 70, or the limit of
// 500.
enum class Width { Reset, FitsLongestLine, Widest };
// Reset is a client height of 100 pixels; Grown follows from the number of text lines and the line
// height.
enum class Height { Reset, Grown };

// One dialog to show and what is expected of it. The text is a function of the form because some
// texts have to be measured in the window's font first.
struct LayoutCase {
  const char* name;
  std::function<std::string(Tform2&)> text;
  TDialogKind kind;
  TDialogButtons buttons;
  TLanguageCode language;
  // Empty leaves the caption that belongs to the language.
  std::string yesCaption;
  std::string caption;
  bool picture;
  Width width;
  Height height;
  // Blank lines the memo puts above the text. They fill it up to three displayed lines: two above
  // one line, one above two, none from three on.
  int emptyLinesOnTop;
  // From left to right, which is also the order of the names but1, but2 and so on.
  std::vector<std::string> buttonCaptions;
  std::vector<int> buttonLefts;  // left out where they follow a width the font decides
  std::string screenshot;
};

// The string is captured by value, so the function stays usable after the argument is gone.
std::function<std::string(Tform2&)> Fixed(std::string text) {
  return [text](Tform2&) { return text; };
}

// Measuring is put off until the case runs, so the table can be built without touching the form.
std::function<std::string(Tform2&)> OfWidth(int width) {
  return [width](Tform2& form) { return LineOfWidth(form, width); };
}

// The expected button positions centre a row of 70 pixel buttons with gaps of 8. Two buttons take
// 148 pixels, so at width 280 they start at (280 - 148) / 2 = 66 and 66 + 78 = 144. At width 500
// the same row starts at 176. Three take 226 and start at 27.
TEST_F(MessageWindowTest, SizesItselfToTheTextAndLaysOutTheButtonRow) {
  const std::vector<LayoutCase> cases = {
      {"one short line: two empty lines above it",
       Fixed("Hello"),
       dkInformation,
       dbOk,
       'e',
       "",
       "information",
       true,
       Width::Reset,
       Height::Reset,
       2,
       {"ok"},
       {105},
       "message-information"},
      {"two short lines: one empty line",
       Fixed("Line one\n\rLine two"),
       dkWarning,
       dbOk | dbCancel,
       'g',
       "",
       "Warnung",
       true,
       Width::Reset,
       Height::Reset,
       1,
       {"Abbrechen", "OK"},
       {66, 144},
       "message-warning"},
      {"a final line break leaves an empty line that counts",
       Fixed("Ends with a break\n\r"),
       dkError,
       dbOk,
       'g',
       "",
       "Fehler",
       true,
       Width::Reset,
       Height::Reset,
       1,
       {"OK"},
       {105},
       "message-error"},
      {"one line that wraps once at the widest: one empty line",
       OfWidth(560),
       dkConfirmation,
       dbYes | dbNo,
       'g',
       "",
       "Bestätigen",
       true,
       Width::Widest,
       Height::Reset,
       1,
       {"Nein", "Ja"},
       {176, 254},
       "message-confirmation"},
      {"a wider line widens the window to fit it",
       OfWidth(350),
       dkWarning,
       dbOk | dbCancel,
       'e',
       "",
       "warning",
       true,
       Width::FitsLongestLine,
       Height::Reset,
       2,
       {"cancel", "ok"},
       {},
       ""},
      {"many lines raise the window",
       Fixed("1\n\r2\n\r3\n\r4\n\r5\n\r6\n\r7\n\r8"),
       dkInstaller,
       dbCancel | dbYes | dbNo,
       'g',
       "",
       "VORDA-Control Installation",
       false,
       Width::Reset,
       Height::Grown,
       0,
       {"Abbrechen", "Nein", "Ja"},
       {27, 105, 183},
       "message-installer"},
      {"a long text wraps and grows until all of it shows",
       OfWidth(3000),
       dkInformation,
       dbOk,
       'e',
       "",
       "information",
       true,
       Width::Widest,
       Height::Grown,
       0,
       {"ok"},
       {215},
       "message-long"},
      {"YesCaption replaces the Yes caption",
       Fixed("Replace the file?"),
       dkConfirmation,
       dbYes | dbNo,
       'e',
       "Wiederholen",
       "confirmation",
       true,
       Width::Reset,
       Height::Reset,
       2,
       {"no", "Wiederholen"},
       {66, 144},
       ""},
      {"cancel and yes in English",
       Fixed("Go on?"),
       dkWarning,
       dbCancel | dbYes,
       'e',
       "",
       "warning",
       true,
       Width::Reset,
       Height::Reset,
       2,
       {"cancel", "yes"},
       {66, 144},
       ""},
  };
  // The cases run on one form, so each case after the first also shows that nothing is left over
  // from the dialog before it.
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigned in every round, also when empty, so that "Wiederholen" does not carry over into the
    // case that follows it.
    YesCaption = c.yesCaption;
    const std::string text = c.text(form);
    Seen seen;
    ShowAndLook(text, c.kind, c.buttons, c.language, seen, c.screenshot);

    EXPECT_EQ(seen.caption, c.caption);
    EXPECT_EQ(seen.picture, c.picture);
    EXPECT_EQ(seen.picPanelWidth, c.picture ? 60 : 10);
    EXPECT_FALSE(seen.progressBarShown);

    // Widest line before wrapping, measured the same way LineOfWidth measures.
    int longest = 0;
    for (const std::string& line : SplitMessageLines(text)) {
      longest = std::max(longest, form.MeasureWithTestLabel(line).width);
    }
    switch (c.width) {
      case Width::Reset:
        EXPECT_EQ(seen.clientWidth, 280);
        break;
      case Width::FitsLongestLine:
        // The bounds make sure the case really lies between the two fixed widths. A longest line
        // of 360 pixels, for example, gives 430.
        EXPECT_GT(seen.clientWidth, 280);
        EXPECT_LT(seen.clientWidth, 500);
        EXPECT_EQ(seen.clientWidth, longest + 70);
        break;
      case Width::Widest:
        EXPECT_EQ(seen.clientWidth, 500);
        break;
    }
    const int h = LineHeight();
    // What is left is the text alone, after wrapping. "Hello" shows 3 lines, 2 of them blank,
    // which leaves 1.
    const int textDisplayLines = seen.displayLines - c.emptyLinesOnTop;
    if (c.height == Height::Reset) {
      EXPECT_EQ(seen.clientHeight, 100);
    } else {
      // With eight text lines and a line height of 16, for example, this is (8 + 1) * 16 + 35 =
      // 179 pixels.
      EXPECT_EQ(seen.clientHeight, (textDisplayLines + 1) * h + 35);
    }
    // Everything the memo holds is on the screen.
    EXPECT_GE(seen.memoHeight, seen.displayLines * h);
    // A window sized to its longest line must not wrap that line.
    if (c.width == Width::FitsLongestLine) {
      EXPECT_EQ(textDisplayLines, 1);
    }

    // Starts with the blank lines, then appends the text. Since the text is split by
    // SplitMessageLines here too, this checks where the lines end up and not how the splitting
    // itself works.
    std::vector<std::string> expectedLines(static_cast<std::size_t>(c.emptyLinesOnTop));
    for (const std::string& line : SplitMessageLines(text)) expectedLines.push_back(line);
    EXPECT_EQ(seen.memoLines, expectedLines);
    EXPECT_GE(seen.displayLines, 3);

    EXPECT_EQ(seen.buttonCaptions, c.buttonCaptions);
    // An empty list means the positions are not checked, as for the width that depends on the
    // font.
    if (!c.buttonLefts.empty()) {
      EXPECT_EQ(seen.buttonLefts, c.buttonLefts);
    }
    // The names must run from but1 without a gap, up to the number of captions.
    std::vector<std::string> names;
    for (std::size_t k = 1; k <= c.buttonCaptions.size(); ++k)
      names.push_back("but" + std::to_string(k));
    EXPECT_EQ(seen.buttonNames, names);
    EXPECT_TRUE(seen.buttonSizesRight);
    EXPECT_TRUE(seen.focusOnFirstButton);

    // Afterwards the buttons are freed and the memo is empty.
    EXPECT_EQ(form.BottomPanel->children(), 0);
    EXPECT_TRUE(form.Memo1->Lines().empty());
    EXPECT_FALSE(form.shown());
  }
}

// The order matters: the large dialog comes first, so that a size left behind by it would show in
// the short one.
TEST_F(MessageWindowTest, EveryDialogStartsFromTheResetSize) {
  Seen wide, narrow;
  ShowAndLook(LineOfWidth(form, 3000), dkInformation, dbOk, 'g', wide);
  ShowAndLook("Short", dkInformation, dbOk, 'g', narrow);
  EXPECT_EQ(wide.clientWidth, 500);
  EXPECT_GT(wide.clientHeight, 100);
  EXPECT_EQ(narrow.clientWidth, 280);
  EXPECT_EQ(narrow.clientHeight, 100);
}

// The first dialog gives the form a caption and a picture. The second one, of kind 7, must leave
// both as they are.
TEST_F(MessageWindowTest, AnUnknownKindKeepsCaptionAndPicture) {
  Seen first, second;
  ShowAndLook("x", dkError, dbOk, 'g', first);
  ShowAndLook("x", static_cast<TDialogKind>(7), dbOk, 'g', second);
  EXPECT_EQ(second.caption, "Fehler");
  EXPECT_TRUE(second.picture);
}

// The loop covers the four kinds with a picture. That dkInstaller shows none is checked by its
// case in the layout table.
TEST_F(MessageWindowTest, EachPictureLoadsAndTheInstallerKindHasNone) {
  for (TDialogKind kind : {dkWarning, dkInformation, dkError, dkConfirmation}) {
    Seen seen;
    ShowAndLook("x", kind, dbOk, 'e', seen);
    EXPECT_TRUE(seen.picture) << static_cast<int>(kind);
  }
  form.SetPicture("disk");  // any case
  EXPECT_TRUE(form.HasPicture());
  // A picture is loaded at this point, so an unknown name has to clear it and not just fail to
  // load.
  form.SetPicture("NO SUCH PICTURE");
  EXPECT_FALSE(form.HasPicture());
  EXPECT_EQ(form.Image1->image(), nullptr);
}

// The steps to play against a dialog with these buttons, and the answer MessageDialog must return.
struct KeyCase {
  const char* name;
  TDialogButtons buttons;
  std::vector<DialogScript::Step> steps;
  int result;
};

TEST_F(MessageWindowTest, KeyboardAndWindowManagerEndTheDialog) {
  auto key = [](int k) { return DialogScript::Step([k](Tform2& f) { PressKey(f, k); }); };
  // Checked after Escape, which by default closes an FLTK window. The dialog must still be up and
  // modal, and the Enter that follows ends it.
  auto stillShowing = DialogScript::Step([](Tform2& f) {
    EXPECT_TRUE(f.shown());
    EXPECT_TRUE(f.RunningModal());
  });
  // Keeps just the pointer to the name, which is fine for the string literals passed here.
  auto focusOn = [](const char* name) {
    return DialogScript::Step(
        [name](Tform2& f) { EXPECT_EQ(Fl::focus(), f.FindButton(name)) << name; });
  };
  // Focus starts on but1, the leftmost button, and Tab moves it to the right. In Cancel, No, Yes,
  // two Tabs therefore lead from Cancel to Yes.
  const std::vector<KeyCase> cases = {
      {"Enter at once answers the leftmost button (No)",
       dbYes | dbNo,
       {focusOn("but1"), key(FL_Enter)},
       idNo},
      {"Tab moves to Yes, Enter presses it",
       dbYes | dbNo,
       {key(FL_Tab), focusOn("but2"), key(FL_Enter)},
       idYes},
      {"Tab twice in Cancel, No, Yes reaches Yes",
       dbCancel | dbYes | dbNo,
       {key(FL_Tab), key(FL_Tab), key(FL_Enter)},
       idYes},
      {"Escape does nothing", dbYes | dbNo, {key(FL_Escape), stillShowing, key(FL_Enter)}, idNo},
      {"Space presses the focused button too", dbOk | dbCancel, {key(' ')}, idCancel},
      {"closing through the window manager gives Cancel",
       dbYes | dbNo,
       {[](Tform2& f) { Fl::handle(FL_CLOSE, &f); }},
       idCancel},
      {"closing a dialog without buttons gives Cancel",
       0,
       {[](Tform2& f) { Fl::handle(FL_CLOSE, &f); }},
       idCancel},
      {"a click on Yes",
       dbYes | dbNo,
       {[](Tform2& f) { testing::Click(f, *f.FindButton("but2")); }},
       idYes},
      {"a click on OK", dbOk, {[](Tform2& f) { testing::Click(f, *f.FindButton("but1")); }}, idOk},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new script for each round, created before the dialog it has to answer.
    DialogScript script(form, c.steps);
    EXPECT_EQ(ui.MessageDialog("Question?", dkConfirmation, c.buttons, 'g'), c.result);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(script.DialogsSeen(), 1);
  }
}

// No DialogScript here: ShowProgress has to return by itself, with its window open and not modal.
TEST_F(MessageWindowTest, ProgressDisplayDoesNotBlock) {
  const auto started = std::chrono::steady_clock::now();
  ui.ShowProgress("Dateien werden kopiert...", 0, 'g');
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_TRUE(form.shown());
  EXPECT_FALSE(form.RunningModal());
  EXPECT_EQ(Fl::modal(), nullptr);
  EXPECT_STREQ(form.label(), "Kopieren");
  EXPECT_TRUE(form.HasPicture());
  EXPECT_EQ(form.w(), 280);
  EXPECT_EQ(form.h(), 100);
  EXPECT_EQ(form.ProgressBar1->h(), 15);
  EXPECT_TRUE(form.ProgressBar1->visible());
  // One blank line above the text, where a message box with a single line has two.
  EXPECT_EQ(form.Memo1->Lines(), (std::vector<std::string>{"", "Dateien werden kopiert..."}));
  EXPECT_FLOAT_EQ(form.ProgressBar1->value(), 0.0f);
  for (int percent : {10, 55, 100}) {
    ui.SetProgress(percent);
    ui.ProcessMessages();
    EXPECT_FLOAT_EQ(form.ProgressBar1->value(), static_cast<float>(percent));
  }
  ui.SetProgress(40);
  testing::SaveScreenshot(form, "progress");

  ui.HideProgress();
  EXPECT_FALSE(form.shown());
  EXPECT_TRUE(form.Memo1->Lines().empty());

  // A second display in the other language must replace both the caption and the text of the
  // first.
  ui.ShowProgress("copying", 5, 'e');
  EXPECT_STREQ(form.label(), "copy");
  EXPECT_EQ(form.Memo1->Lines(), (std::vector<std::string>{"", "copying"}));
  ui.HideProgress();
}

TEST_F(MessageWindowTest, TheHourglassHoldsForTheMessageWindowUntilReset) {
  // The form is not on screen yet, so the cursor has to be remembered and still be in force when
  // ShowProgress opens the window.
  ui.SetCursor(CursorShape::Hourglass);
  EXPECT_EQ(form.ShownCursor(), FL_CURSOR_WAIT);
  ui.ShowProgress("x", 0, 'g');  // shown after the cursor was set
  EXPECT_EQ(form.ShownCursor(), FL_CURSOR_WAIT);
  ui.HideProgress();
  ui.SetCursor(CursorShape::Default);
  EXPECT_EQ(form.ShownCursor(), FL_CURSOR_DEFAULT);
}

// Messages and progress share one form. The message arrives while the progress is still showing
// and has to replace its caption, text and bar. Enter then presses but1, which is No.
TEST_F(MessageWindowTest, AMessageTakesTheProgressWindowOver) {
  ui.ShowProgress("Dateien werden kopiert...", 30, 'g');
  Seen seen;
  EXPECT_EQ(ShowAndLook("Datei belegt", dkWarning, dbYes | dbNo, 'g', seen), idNo);
  EXPECT_EQ(seen.caption, "Warnung");
  EXPECT_FALSE(seen.progressBarShown);
  EXPECT_EQ(seen.memoLines, (std::vector<std::string>{"", "", "Datei belegt"}));
  // Not restored: the caller shows the progress again when it wants it.
  EXPECT_FALSE(form.shown());
  ui.ShowProgress("Dateien werden kopiert...", 30, 'g');
  EXPECT_EQ(form.Memo1->Lines(), (std::vector<std::string>{"", "Dateien werden kopiert..."}));
  ui.HideProgress();
}

// The hints a window manager reads for a caption-only title bar above other windows.
TEST_F(MessageWindowTest, AsksForACaptionOnlyTitleBarAndToStayOnTop) {
  ui.ShowProgress("x", 0, 'g');
  // The properties belong to the X window, which exists once the form is shown, so there is no
  // point in going on without it.
  ASSERT_TRUE(form.shown());
  auto property = [&](const char* name) { return testing::WindowProperty(form, name); };
  // The five values are flags, functions, decorations, input mode and status. Index 1 thus holds
  // the allowed functions and index 2 the decorations.
  const std::vector<unsigned long> motif = property("_MOTIF_WM_HINTS");
  // Stops the test here if the property is short, since the elements are read by index below.
  ASSERT_EQ(motif.size(), 5u);
  EXPECT_EQ(motif[1] & (1u << 5), 0u) << "no close function";
  EXPECT_EQ(motif[2] & (1u << 4), 0u) << "no window menu";
  EXPECT_NE(motif[2] & (1u << 3), 0u) << "a title";
  const std::vector<unsigned long> state = property("_NET_WM_STATE");
  // Compares the whole list, so a further state beside "above" would fail as well.
  EXPECT_EQ(state, std::vector<unsigned long>{testing::AtomNamed("_NET_WM_STATE_ABOVE")});
  ui.HideProgress();
}

TEST_F(MessageWindowTest, EveryShowingIsCentredAfresh) {
  int sx = 0, sy = 0, sw = 0, sh = 0;
  // The origin of the screen need not be 0, 0, so sx and sy go into the expected positions.
  Fl::screen_xywh(sx, sy, sw, sh, 0);
  ui.ShowProgress("x", 0, 'g');
  EXPECT_EQ(form.x(), sx + (sw - 280) / 2);
  EXPECT_EQ(form.y(), sy + (sh - 100) / 2);
  // If the position were kept, the next dialog would open at x = 3 and not in the centre.
  form.position(3, 4);  // the user moves it
  ui.HideProgress();
  Seen seen;
  int x = 0, y = 0;
  // The position is read while the dialog is up, because it is hidden by the time MessageDialog
  // returns.
  DialogScript script(form, {[&](Tform2& f) {
                               x = f.x();
                               y = f.y();
                             },
                             [](Tform2& f) { PressKey(f, FL_Enter); }});
  ui.MessageDialog(LineOfWidth(form, 3000), dkInformation, dbOk, 'g');
  EXPECT_EQ(x, sx + (sw - 500) / 2);
  // The exact height depends on the font. A dialog taller than 100 pixels must start higher than a
  // 100 pixel one: on a screen 768 high, 300 pixels start at 234 and 100 pixels at 334.
  EXPECT_GT(y, 0);
  EXPECT_LT(y, sy + (sh - 100) / 2);
}

}  // namespace
}  // namespace vorda
