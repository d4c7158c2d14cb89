// The message and progress window, on the real FLTK windows under X.
#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dialog/Dialog.h"
#include "gui/fltk/FltkUserInterface.h"
#include "gui/fltk/Form2.h"
#include "tests/gui/fltk/GuiDriver.h"
#include "tests/support/MessageWindowCases.h"

namespace vorda {
namespace {

using gui::Tform2;
using testing::DialogScript;
using testing::PressKey;

// What a dialog looked like while it showed.
using Seen = testing::LayoutSeen;

// Has to run while the dialog is up: once MessageDialog returns, the buttons are freed, the memo
// is empty and the window is hidden.
Seen Look(Tform2& form) {
  Seen seen;
  seen.caption = form.label() != nullptr ? form.label() : "";
  seen.clientWidth = form.w();
  seen.clientHeight = form.h();
  seen.picPanelWidth = form.PicPanel->w();
  seen.picture = form.Image1->image() != nullptr;
  // The visible flag alone is not enough here: a bar squeezed to zero height also counts as not
  // shown.
  seen.progressBarShown = form.ProgressBar1->visible() != 0 && form.ProgressBar1->h() > 0;
  seen.memoLines = form.Memo1->Lines();
  seen.displayLines = static_cast<int>(form.Memo1->DisplayLines().size());
  seen.memoHeight = form.Memo1->h();
  // The names run from but1 to but5 and missing ones are skipped, so entry i of the name, caption
  // and left lists describes the same button.
  for (int k = 1; k <= 5; ++k) {
    gui::DialogButton* button = form.FindButton("but" + std::to_string(k));
    if (button == nullptr) continue;
    seen.buttonNames.push_back(button->Name());
    seen.buttonCaptions.push_back(button->Caption());
    // FLTK places widgets relative to their window, so the panel's origin is subtracted to get the
    // offset inside the button row.
    seen.buttonLefts.push_back(button->x() - form.BottomPanel->x());
    // The flag is carried along with &&: one button that is not 70 by 21 pixels, 5 below the
    // panel's top, leaves it false whatever the later ones look like.
    seen.buttonSizesRight = seen.buttonSizesRight && button->w() == 70 && button->h() == 21 &&
                            button->y() - form.BottomPanel->y() == 5;
  }
  // Without the null test, no focus at all and a dialog without but1 would compare equal and count
  // as a focused first button.
  seen.focusOnFirstButton = Fl::focus() != nullptr && Fl::focus() == form.FindButton("but1");
  return seen;
}

// The returned function keeps a reference to the form, so it must not outlive it.
testing::MeasureWidth Measure(Tform2& form) {
  return [&form](const std::string& line) { return form.MeasureLine(line).width; };
}

std::string LineOfWidth(Tform2& form, int width) {
  return testing::LineOfWidth(Measure(form), width);
}

class MessageWindowTest : public ::testing::Test {
 protected:
  // Measures a capital together with a letter that reaches below the baseline.
  int LineHeight() { return form.MeasureLine("Xg").height; }

  // Shows a dialog, looks at it, and answers with the first button by Enter.
  int ShowAndLook(const std::string& text, TDialogKind kind, TDialogButtons buttons,
                  TLanguageCode language, Seen& seen, const std::string& screenshot = "") {
    // The steps capture locals and parameters by reference. That holds because they run inside the
    // MessageDialog call below, before this function returns.
    std::vector<DialogScript::Step> steps = {[&](Tform2& f) { seen = Look(f); }};
    if (!screenshot.empty()) {
      steps.push_back([&](Tform2& f) { testing::SaveScreenshot(f, screenshot); });
    }
    // A dialog without buttons has nothing for Enter to press, so it is ended by closing the
    // window.
    steps.push_back(buttons == 0 ? DialogScript::Step([](Tform2& f) { Fl::handle(FL_CLOSE, &f); })
                                 : DialogScript::Step([](Tform2& f) { PressKey(f, FL_Enter); }));
    // Must exist before MessageDialog is called, since that call returns only after a step has
    // ended the dialog.
    DialogScript script(form, steps);
    const int result = ui.MessageDialog(text, kind, buttons, language);
    // Together these two checks guard against a silent pass: if the steps had not run, seen would
    // still hold its initial values.
    EXPECT_EQ(script.DialogsSeen(), 1);
    EXPECT_TRUE(script.Finished());
    return result;
  }

  // Declared before ui, which is built on it; members are destroyed in reverse, so the form also
  // outlives ui.
  Tform2 form;
  gui::FltkUserInterface ui{form};
};

TEST_F(MessageWindowTest, SizesItselfToTheTextAndLaysOutTheButtonRow) {
  // All cases share one form, so whatever a dialog leaves behind would show up in the next case.
  for (const testing::LayoutCase& c : testing::MessageLayoutCases()) {
    SCOPED_TRACE(c.name);
    ui.SetYesCaption(c.yesCaption);
    // The text is made with the form's own measuring, so the widths a case asks for fit the font
    // really in use.
    const std::string text = testing::LayoutText(c, Measure(form));
    Seen seen;
    ShowAndLook(text, c.kind, c.buttons, c.language, seen, c.screenshot);
    testing::ExpectLayout(c, text, seen, Measure(form), LineHeight());

    // Afterwards the buttons are freed and the memo is empty.
    EXPECT_EQ(form.BottomPanel->children(), 0);
    EXPECT_TRUE(form.Memo1->Lines().empty());
    EXPECT_FALSE(form.shown());
  }
}

// The order matters: the wide dialog comes first, so a window that merely kept its size would
// still be 500 wide for the short text. The 3000-pixel line is far beyond that width, so it has to
// wrap and make the window higher than 100.
TEST_F(MessageWindowTest, EveryDialogStartsFromTheResetSize) {
  Seen wide, narrow;
  ShowAndLook(LineOfWidth(form, 3000), dkInformation, dbOk, 'g', wide);
  ShowAndLook("Short", dkInformation, dbOk, 'g', narrow);
  EXPECT_EQ(wide.clientWidth, 500);
  EXPECT_GT(wide.clientHeight, 100);
  EXPECT_EQ(narrow.clientWidth, 280);
  EXPECT_EQ(narrow.clientHeight, 100);
}

// The German error dialog runs first to leave a caption and a picture behind. The value 7 then
// selects neither, so both must still be those of the first dialog.
TEST_F(MessageWindowTest, AnUnknownKindKeepsCaptionAndPicture) {
  Seen first, second;
  ShowAndLook("x", dkError, dbOk, 'g', first);
  ShowAndLook("x", static_cast<TDialogKind>(7), dbOk, 'g', second);
  EXPECT_EQ(second.caption, "Fehler");
  EXPECT_TRUE(second.picture);
}

TEST_F(MessageWindowTest, EachPictureLoadsAndTheInstallerKindHasNone) {
  for (TDialogKind kind : {dkWarning, dkInformation, dkError, dkConfirmation}) {
    Seen seen;
    ShowAndLook("x", kind, dbOk, 'e', seen);
    EXPECT_TRUE(seen.picture) << static_cast<int>(kind);
  }
  form.SetPicture("disk");  // any case
  EXPECT_TRUE(form.HasPicture());
  // Asked for while the disk picture is loaded, so this also shows that an unknown name removes
  // the previous picture instead of keeping it.
  form.SetPicture("NO SUCH PICTURE");
  EXPECT_FALSE(form.HasPicture());
  EXPECT_EQ(form.Image1->image(), nullptr);
}

// Space is passed as its plain character, the other keys as FLTK key constants. A value outside
// the four enumerators gives 0.
int FltkKey(testing::DialogKey key) {
  switch (key) {
    case testing::DialogKey::Enter:
      return FL_Enter;
    case testing::DialogKey::Tab:
      return FL_Tab;
    case testing::DialogKey::Escape:
      return FL_Escape;
    case testing::DialogKey::Space:
      return ' ';
  }
  return 0;
}

// A step of the shared keyboard table on FLTK's own events.
DialogScript::Step OnFltk(const testing::KeyStep& step) {
  using Action = testing::KeyStep::Action;
  // The lambdas copy the key or button name out of the step, because they run later, from inside
  // the dialog.
  switch (step.action) {
    case Action::Press:
      return [key = FltkKey(step.key)](Tform2& f) { PressKey(f, key); };
    case Action::ExpectFocusOn:
      return
          [name = step.button](Tform2& f) { EXPECT_EQ(Fl::focus(), f.FindButton(name)) << name; };
    case Action::ExpectStillShowing:
      return [](Tform2& f) {
        EXPECT_TRUE(f.shown());
        EXPECT_TRUE(f.RunningModal());
      };
    case Action::Close:
      return [](Tform2& f) { Fl::handle(FL_CLOSE, &f); };
    // The named button has to exist in the dialog being shown, because the pointer is
    // dereferenced.
    case Action::Click:
      return [name = step.button](Tform2& f) { testing::Click(f, *f.FindButton(name)); };
  }
  // Reached only for a value outside the enumerators; the result is an empty function, which
  // throws if called.
  return {};
}

TEST_F(MessageWindowTest, KeyboardAndWindowManagerEndTheDialog) {
  for (const testing::KeyCase& c : testing::MessageKeyCases()) {
    SCOPED_TRACE(c.name);
    std::vector<DialogScript::Step> steps;
    for (const testing::KeyStep& step : c.steps) steps.push_back(OnFltk(step));
    // Each case gets a script of its own on the same form, destroyed before the next case starts,
    // so steps and dialog counts do not mix.
    DialogScript script(form, steps);
    EXPECT_EQ(ui.MessageDialog("Question?", dkConfirmation, c.buttons, 'g'), c.result);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(script.DialogsSeen(), 1);
  }
}

TEST_F(MessageWindowTest, ProgressDisplayDoesNotBlock) {
  // Should ShowProgress wait in a loop of its own for an answer, the first event it takes
  // in runs this, which notes it and closes the window to let the test go on.
  struct Watch {
    Tform2* form;
    bool sawLoop = false;
  } watch{&form};
  // Captures nothing, so that it converts to the plain function pointer FLTK takes; the state
  // travels through the data pointer instead.
  const auto onEvent = [](void* data) {
    auto* w = static_cast<Watch*>(data);
    // Either sign is enough: FLTK's own modal window or the form's flag. An event handled without
    // a modal wait is not noted.
    if (Fl::modal() != nullptr || w->form->RunningModal()) {
      w->sawLoop = true;
      Fl::handle(FL_CLOSE, w->form);
    }
  };
  // With a delay of zero it is due at the first pass of an event loop. If ShowProgress returns
  // without such a pass, it simply stays pending.
  Fl::add_timeout(0.0, onEvent, &watch);
  ui.ShowProgress("Dateien werden kopiert...", 0, 'g', ProgressKind::Copying);
  // Needs the same callback and data as when it was added. Left in place, it would fire in
  // ProcessMessages below, and its pointer is valid only as long as watch is.
  Fl::remove_timeout(onEvent, &watch);
  EXPECT_FALSE(watch.sawLoop) << "ShowProgress waited modally";
  EXPECT_TRUE(form.shown());
  EXPECT_FALSE(form.RunningModal());
  EXPECT_EQ(Fl::modal(), nullptr);
  EXPECT_STREQ(form.label(), "Kopieren");
  EXPECT_TRUE(form.HasPicture());
  EXPECT_EQ(form.w(), 280);
  EXPECT_EQ(form.h(), 100);
  EXPECT_EQ(form.ProgressBar1->h(), 15);
  EXPECT_TRUE(form.ProgressBar1->visible());
  // The progress text stands below one empty line.
  EXPECT_EQ(form.Memo1->Lines(), (std::vector<std::string>{"", "Dateien werden kopiert..."}));
  EXPECT_FLOAT_EQ(form.ProgressBar1->value(), 0.0f);
  // The bar's value is the percentage itself, not a fraction: SetProgress(55) has to read back as
  // 55.0.
  for (int percent : {10, 55, 100}) {
    ui.SetProgress(percent);
    ui.ProcessMessages();
    EXPECT_FLOAT_EQ(form.ProgressBar1->value(), static_cast<float>(percent));
  }
  // Goes back from 100 so that the screenshot shows a partly filled bar.
  ui.SetProgress(40);
  testing::SaveScreenshot(form, "progress");

  ui.HideProgress();
  EXPECT_FALSE(form.shown());
  EXPECT_TRUE(form.Memo1->Lines().empty());

  // A second showing in the other language: the caption changes, and the memo holds nothing of the
  // first text.
  ui.ShowProgress("copying", 5, 'e', ProgressKind::Copying);
  EXPECT_STREQ(form.label(), "copy");
  EXPECT_EQ(form.Memo1->Lines(), (std::vector<std::string>{"", "copying"}));
  ui.HideProgress();
}

TEST_F(MessageWindowTest, TheRemovalNamesItsProgressWindow) {
  struct Case {
    const char* text;
    TLanguageCode language;
    const char* caption;
  } cases[] = {
      {"Dateien werden entfernt...", 'g', "Entfernen"},
      {"Removing files...", 'e', "remove"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    ui.ShowProgress(c.text, 0, c.language, ProgressKind::Removing);
    ui.SetProgress(60);
    ui.ProcessMessages();
    EXPECT_STREQ(form.label(), c.caption);
    EXPECT_TRUE(form.HasPicture());
    EXPECT_TRUE(form.ProgressBar1->visible());
    EXPECT_EQ(form.Memo1->Lines(), (std::vector<std::string>{"", c.text}));
    // Both cases would write the same file name, so just the German one is saved.
    if (c.language == 'g') testing::SaveScreenshot(form, "progress-remove");
    ui.HideProgress();
  }
}

TEST_F(MessageWindowTest, TheHourglassHoldsForTheMessageWindowUntilReset) {
  // No window shows yet, so the shape has to be remembered and still apply when ShowProgress
  // brings the window up.
  ui.SetCursor(CursorShape::Hourglass);
  EXPECT_EQ(form.ShownCursor(), FL_CURSOR_WAIT);
  ui.ShowProgress("x", 0, 'g', ProgressKind::Copying);  // shown after the cursor was set
  EXPECT_EQ(form.ShownCursor(), FL_CURSOR_WAIT);
  ui.HideProgress();
  ui.SetCursor(CursorShape::Default);
  EXPECT_EQ(form.ShownCursor(), FL_CURSOR_DEFAULT);
}

TEST_F(MessageWindowTest, AMessageTakesTheProgressWindowOver) {
  ui.ShowProgress("Dateien werden kopiert...", 30, 'g', ProgressKind::Copying);
  Seen seen;
  // ShowAndLook answers by Enter, which on this yes/no dialog means No.
  EXPECT_EQ(ShowAndLook("Datei belegt", dkWarning, dbYes | dbNo, 'g', seen), idNo);
  EXPECT_EQ(seen.caption, "Warnung");
  EXPECT_FALSE(seen.progressBarShown);
  // A message stands below two empty lines, the progress text below one. Nothing of the progress
  // text may remain.
  EXPECT_EQ(seen.memoLines, (std::vector<std::string>{"", "", "Datei belegt"}));
  // Not restored: the caller shows the progress again when it wants it.
  EXPECT_FALSE(form.shown());
  ui.ShowProgress("Dateien werden kopiert...", 30, 'g', ProgressKind::Copying);
  EXPECT_EQ(form.Memo1->Lines(), (std::vector<std::string>{"", "Dateien werden kopiert..."}));
  ui.HideProgress();
}

// The hints a window manager reads for a caption-only title bar above other windows.
TEST_F(MessageWindowTest, AsksForACaptionOnlyTitleBarAndToStayOnTop) {
  ui.ShowProgress("x", 0, 'g', ProgressKind::Copying);
  // The properties are read from the X window, which exists only once the form has been shown.
  ASSERT_TRUE(form.shown());
  auto property = [&](const char* name) { return testing::WindowProperty(form, name); };
  const std::vector<unsigned long> motif = property("_MOTIF_WM_HINTS");
  // The Motif hints are five numbers: flags, functions, decorations, input mode and status. The
  // size is asserted because entries 1 and 2 are read below.
  ASSERT_EQ(motif.size(), 5u);
  EXPECT_EQ(motif[1] & (1u << 5), 0u) << "no close function";
  EXPECT_EQ(motif[2] & (1u << 4), 0u) << "no window menu";
  EXPECT_NE(motif[2] & (1u << 3), 0u) << "a title";
  const std::vector<unsigned long> state = property("_NET_WM_STATE");
  // Compares the whole list, so any further state besides staying above would fail as well.
  EXPECT_EQ(state, std::vector<unsigned long>{testing::AtomNamed("_NET_WM_STATE_ABOVE")});
  ui.HideProgress();
}

TEST_F(MessageWindowTest, EveryShowingIsCentredAfresh) {
  int sx = 0, sy = 0, sw = 0, sh = 0;
  Fl::screen_xywh(sx, sy, sw, sh, 0);
  ui.ShowProgress("x", 0, 'g', ProgressKind::Copying);
  // On a screen 1280 wide that starts at 0, the 280-wide window belongs at 500 and the 500-wide
  // one below at 390.
  EXPECT_EQ(form.x(), sx + (sw - 280) / 2);
  EXPECT_EQ(form.y(), sy + (sh - 100) / 2);
  // Moves the window far from the centre, so a position kept from the first showing would be
  // noticed.
  form.position(3, 4);  // the user moves it
  ui.HideProgress();
  Seen seen;
  int x = 0, y = 0;
  // The position is read while the dialog is up and before the step that ends it.
  DialogScript script(form, {[&](Tform2& f) {
                               x = f.x();
                               y = f.y();
                             },
                             [](Tform2& f) { PressKey(f, FL_Enter); }});
  ui.MessageDialog(LineOfWidth(form, 3000), dkInformation, dbOk, 'g');
  EXPECT_EQ(x, sx + (sw - 500) / 2);
  EXPECT_GT(y, 0);
  // The long text makes the window higher than 100, so its centred top edge must lie above that of
  // the progress window.
  EXPECT_LT(y, sy + (sh - 100) / 2);
}

}  // namespace
}  // namespace vorda
