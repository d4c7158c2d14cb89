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
#include "tests/gui/fltk/GuiDriver.h"
#include "tests/support/MessageWindowCases.h"

namespace vorda {
namespace {

using gui::Tform2;
using testing::DialogScript;
using testing::PressKey;

// What a dialog looked like while it showed.
using Seen = testing::LayoutSeen;

Seen Look(Tform2& form) {
  Seen seen;
  seen.caption = form.label() != nullptr ? form.label() : "";
  seen.clientWidth = form.w();
  seen.clientHeight = form.h();
  seen.picPanelWidth = form.PicPanel->w();
  seen.picture = form.Image1->image() != nullptr;
  seen.progressBarShown = form.ProgressBar1->visible() != 0 && form.ProgressBar1->h() > 0;
  seen.memoLines = form.Memo1->Lines();
  seen.displayLines = static_cast<int>(form.Memo1->DisplayLines().size());
  seen.memoHeight = form.Memo1->h();
  for (int k = 1; k <= 5; ++k) {
    gui::DialogButton* button = form.FindButton("but" + std::to_string(k));
    if (button == nullptr) continue;
    seen.buttonNames.push_back(button->Name());
    seen.buttonCaptions.push_back(button->Caption());
    seen.buttonLefts.push_back(button->x() - form.BottomPanel->x());
    seen.buttonSizesRight = seen.buttonSizesRight && button->w() == 70 && button->h() == 21 &&
                            button->y() - form.BottomPanel->y() == 5;
  }
  seen.focusOnFirstButton = Fl::focus() != nullptr && Fl::focus() == form.FindButton("but1");
  return seen;
}

testing::MeasureWidth Measure(Tform2& form) {
  return [&form](const std::string& line) { return form.MeasureWithTestLabel(line).width; };
}

std::string LineOfWidth(Tform2& form, int width) {
  return testing::LineOfWidth(Measure(form), width);
}

class MessageWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { YesCaption.clear(); }
  void TearDown() override { YesCaption.clear(); }

  int LineHeight() { return form.MeasureWithTestLabel("Xg").height; }

  // Shows a dialog, looks at it, and answers with the first button by Enter.
  int ShowAndLook(const std::string& text, TDialogKind kind, TDialogButtons buttons,
                  TLanguageCode language, Seen& seen, const std::string& screenshot = "") {
    std::vector<DialogScript::Step> steps = {[&](Tform2& f) { seen = Look(f); }};
    if (!screenshot.empty()) {
      steps.push_back([&](Tform2& f) { testing::SaveScreenshot(f, screenshot); });
    }
    steps.push_back(buttons == 0 ? DialogScript::Step([](Tform2& f) { Fl::handle(FL_CLOSE, &f); })
                                 : DialogScript::Step([](Tform2& f) { PressKey(f, FL_Enter); }));
    DialogScript script(form, steps);
    const int result = ui.MessageDialog(text, kind, buttons, language);
    EXPECT_EQ(script.DialogsSeen(), 1);
    EXPECT_TRUE(script.Finished());
    return result;
  }

  Tform2 form;
  gui::FltkUserInterface ui{form};
};

TEST_F(MessageWindowTest, SizesItselfToTheTextAndLaysOutTheButtonRow) {
  for (const testing::LayoutCase& c : testing::MessageLayoutCases()) {
    SCOPED_TRACE(c.name);
    YesCaption = c.yesCaption;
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

TEST_F(MessageWindowTest, EveryDialogStartsFromTheResetSize) {
  Seen wide, narrow;
  ShowAndLook(LineOfWidth(form, 3000), dkInformation, dbOk, 'g', wide);
  ShowAndLook("Short", dkInformation, dbOk, 'g', narrow);
  EXPECT_EQ(wide.clientWidth, 500);
  EXPECT_GT(wide.clientHeight, 100);
  EXPECT_EQ(narrow.clientWidth, 280);
  EXPECT_EQ(narrow.clientHeight, 100);
}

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
  form.SetPicture("NO SUCH PICTURE");
  EXPECT_FALSE(form.HasPicture());
  EXPECT_EQ(form.Image1->image(), nullptr);
}

struct KeyCase {
  const char* name;
  TDialogButtons buttons;
  std::vector<DialogScript::Step> steps;
  int result;
};

TEST_F(MessageWindowTest, KeyboardAndWindowManagerEndTheDialog) {
  auto key = [](int k) { return DialogScript::Step([k](Tform2& f) { PressKey(f, k); }); };
  auto stillShowing = DialogScript::Step([](Tform2& f) {
    EXPECT_TRUE(f.shown());
    EXPECT_TRUE(f.RunningModal());
  });
  auto focusOn = [](const char* name) {
    return DialogScript::Step(
        [name](Tform2& f) { EXPECT_EQ(Fl::focus(), f.FindButton(name)) << name; });
  };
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
    DialogScript script(form, c.steps);
    EXPECT_EQ(ui.MessageDialog("Question?", dkConfirmation, c.buttons, 'g'), c.result);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(script.DialogsSeen(), 1);
  }
}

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

  ui.ShowProgress("copying", 5, 'e');
  EXPECT_STREQ(form.label(), "copy");
  EXPECT_EQ(form.Memo1->Lines(), (std::vector<std::string>{"", "copying"}));
  ui.HideProgress();
}

TEST_F(MessageWindowTest, TheHourglassHoldsForTheMessageWindowUntilReset) {
  ui.SetCursor(CursorShape::Hourglass);
  EXPECT_EQ(form.ShownCursor(), FL_CURSOR_WAIT);
  ui.ShowProgress("x", 0, 'g');  // shown after the cursor was set
  EXPECT_EQ(form.ShownCursor(), FL_CURSOR_WAIT);
  ui.HideProgress();
  ui.SetCursor(CursorShape::Default);
  EXPECT_EQ(form.ShownCursor(), FL_CURSOR_DEFAULT);
}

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
  ASSERT_TRUE(form.shown());
  auto property = [&](const char* name) { return testing::WindowProperty(form, name); };
  const std::vector<unsigned long> motif = property("_MOTIF_WM_HINTS");
  ASSERT_EQ(motif.size(), 5u);
  EXPECT_EQ(motif[1] & (1u << 5), 0u) << "no close function";
  EXPECT_EQ(motif[2] & (1u << 4), 0u) << "no window menu";
  EXPECT_NE(motif[2] & (1u << 3), 0u) << "a title";
  const std::vector<unsigned long> state = property("_NET_WM_STATE");
  EXPECT_EQ(state, std::vector<unsigned long>{testing::AtomNamed("_NET_WM_STATE_ABOVE")});
  ui.HideProgress();
}

TEST_F(MessageWindowTest, EveryShowingIsCentredAfresh) {
  int sx = 0, sy = 0, sw = 0, sh = 0;
  Fl::screen_xywh(sx, sy, sw, sh, 0);
  ui.ShowProgress("x", 0, 'g');
  EXPECT_EQ(form.x(), sx + (sw - 280) / 2);
  EXPECT_EQ(form.y(), sy + (sh - 100) / 2);
  form.position(3, 4);  // the user moves it
  ui.HideProgress();
  Seen seen;
  int x = 0, y = 0;
  DialogScript script(form, {[&](Tform2& f) {
                               x = f.x();
                               y = f.y();
                             },
                             [](Tform2& f) { PressKey(f, FL_Enter); }});
  ui.MessageDialog(LineOfWidth(form, 3000), dkInformation, dbOk, 'g');
  EXPECT_EQ(x, sx + (sw - 500) / 2);
  EXPECT_GT(y, 0);
  EXPECT_LT(y, sy + (sh - 100) / 2);
}

}  // namespace
}  // namespace vorda
