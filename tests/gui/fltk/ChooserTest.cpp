// The language chooser on the real windows: Form1 wired to the chooser's logic and to the
// message window as the program wires them.
#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/Language.h"
#include "gui/fltk/FltkUserInterface.h"
#include "gui/fltk/Form1.h"
#include "gui/fltk/Form2.h"
#include "tests/gui/fltk/GuiDriver.h"

namespace vorda {
namespace {

using gui::Tform2;
using testing::DialogScript;

// Forms, interface and logic are built anew for each test, and the chooser is already on screen
// when the test body starts.
class ChooserTest : public ::testing::Test {
 protected:
  ChooserTest() {
    form1.OnRadioGroup1Click = [this] {
      // Counted before the call, because RadioGroup1Click can change the selection and so come
      // back in here before it returns.
      ++clicks;
      language.RadioGroup1Click();
    };
    form1.OnWeiterButtonClick = [this] { language.weiterButtonClick(); };
    form1.ShowCentred();
    // Lets FLTK handle events until the window is up, but for 20 rounds at most, so a window that
    // fails to appear does not hang the test.
    for (int i = 0; i < 20 && !form1.visible(); ++i) Fl::wait(0.01);
  }
  // Hides the windows while ui and language, which the callbacks reach through this, still exist.
  ~ChooserTest() override {
    form1.hide();
    form2.hide();
  }

  // The order of the members matters: ui is built on form2, and language on form1 and ui.
  gui::TForm1 form1;
  Tform2 form2;
  gui::FltkUserInterface ui{form2};
  Language language{form1, ui};
  int clicks = 0;
};

TEST_F(ChooserTest, StartsWithNothingChosenAndTheButtonDisabled) {
  EXPECT_STREQ(form1.label(), "VORDA-Control V0.95Demo Installation");
  EXPECT_EQ(form1.w(), 272);
  EXPECT_EQ(form1.h(), 124);
  // Index -1 and language 0 both stand for "nothing chosen yet".
  EXPECT_EQ(form1.SelectedIndex(), -1);
  EXPECT_STREQ(form1.weiterButton->label(), "install");
  EXPECT_FALSE(form1.weiterButton->active());
  EXPECT_EQ(language.ChosenLanguage(), 0);
  testing::SaveScreenshot(form1, "chooser");

  // A click on the disabled button does nothing.
  bool installed = false;
  language.SetInstallHook([&](TLanguageCode) { installed = true; });
  testing::Click(form1, *form1.weiterButton);
  EXPECT_FALSE(installed);
  EXPECT_TRUE(form1.shown());
  // Nor does Escape close the chooser.
  testing::PressKey(form1, FL_Escape);
  EXPECT_TRUE(form1.shown());
}

// Should a dialog appear after all, the script records the failure and answers it with Enter.
// Without that the click below would not return.
TEST_F(ChooserTest, ChoosingDeutschShowsNoMessage) {
  DialogScript noDialog(form2, {[](Tform2& f) {
                          ADD_FAILURE() << "unexpected dialog";
                          testing::PressKey(f, FL_Enter);
                        }});
  // Item 1 is Deutsch, item 0 is English.
  testing::Click(form1, *form1.RadioGroup1->Item(1));
  EXPECT_EQ(noDialog.DialogsSeen(), 0);
  EXPECT_EQ(form1.SelectedIndex(), 1);
  EXPECT_EQ(language.ChosenLanguage(), 'g');
  EXPECT_STREQ(form1.weiterButton->label(), "Installieren");
  EXPECT_TRUE(form1.weiterButton->active());
  EXPECT_EQ(clicks, 1);
  // The item already selected: nothing happens.
  testing::Click(form1, *form1.RadioGroup1->Item(1));
  EXPECT_EQ(clicks, 1);
  testing::SaveScreenshot(form1, "chooser-chosen");
}

// The click on English runs RadioGroup1Click, which blocks in the apology until Enter. Afterwards
// the selection is moved to Deutsch, and this calls the same handler a second time.
TEST_F(ChooserTest, ChoosingEnglishApologisesOnceInEnglishAndSwitchesToDeutsch) {
  std::string caption;
  std::vector<std::string> lines;
  std::string button;
  DialogScript apology(form2, {[&](Tform2& f) {
                                 caption = f.label();
                                 lines = f.Memo1->Lines();
                                 button = f.FindButton("but1")->Caption();
                                 // The apology has a single button, so there is nothing to decide.
                                 EXPECT_EQ(f.FindButton("but2"), nullptr);
                               },
                               [](Tform2& f) { testing::SaveScreenshot(f, "chooser-apology"); },
                               [](Tform2& f) { testing::PressKey(f, FL_Enter); }});
  testing::Click(form1, *form1.RadioGroup1->Item(0));
  EXPECT_EQ(apology.DialogsSeen(), 1);
  EXPECT_EQ(caption, "confirmation");
  EXPECT_EQ(button, "ok");
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "", "Sorry!",
                       "'VORDA-Control' is only available in german language at the moment!"}));
  EXPECT_EQ(form1.SelectedIndex(), 1);
  EXPECT_EQ(language.ChosenLanguage(), 'g');
  EXPECT_STREQ(form1.weiterButton->label(), "Installieren");
  EXPECT_TRUE(form1.weiterButton->active());
  EXPECT_EQ(clicks, 2);  // the user's click and the nested one for Deutsch
  // The focus went with the selection: Space on it now changes nothing.
  EXPECT_EQ(Fl::focus(), form1.RadioGroup1->Item(1));
  testing::PressKey(form1, ' ');
  EXPECT_EQ(apology.DialogsSeen(), 1);
  EXPECT_EQ(form1.SelectedIndex(), 1);
}

TEST_F(ChooserTest, ArrowKeysSelectTheOtherItem) {
  // Gives item 1 the focus without clicking it, so Up has somewhere to start from.
  form1.RadioGroup1->Item(1)->take_focus();
  DialogScript apology(form2, {[](Tform2& f) { testing::PressKey(f, FL_Enter); }});
  testing::PressKey(form1, FL_Up);
  // The apology is the sign that English got selected, since the selection has already moved on to
  // Deutsch when PressKey returns.
  EXPECT_EQ(apology.DialogsSeen(), 1);
  EXPECT_EQ(form1.SelectedIndex(), 1);
  EXPECT_STREQ(form1.weiterButton->label(), "Installieren");
}

TEST_F(ChooserTest, TheInstallButtonHidesTheChooserRunsTheInstallationAndEnds) {
  testing::Click(form1, *form1.RadioGroup1->Item(1));
  TLanguageCode given = 0;
  bool chooserHidden = false;
  language.SetInstallHook([&](TLanguageCode chosen) {
    given = chosen;
    // Looked at inside the hook, because the chooser must be gone before the installation starts
    // and not just after it.
    chooserHidden = !form1.shown();
  });
  testing::Click(form1, *form1.weiterButton);
  EXPECT_EQ(given, 'g');
  EXPECT_TRUE(chooserHidden);
  EXPECT_TRUE(form1.TerminateRequested());
  // FLTK's main loop ends when no window is shown any more, so none may be left.
  EXPECT_EQ(Fl::first_window(), nullptr);
}

TEST_F(ChooserTest, EnterAndSpacePressTheFocusedInstallButton) {
  for (int key : {FL_Enter, FL_KP_Enter, static_cast<int>(' ')}) {
    SCOPED_TRACE(key);
    // The press ends the chooser, so each key needs a new one with its own Language. The message
    // interface is shared with the fixture.
    gui::TForm1 chooser;
    Language chooserLanguage{chooser, ui};
    chooser.OnRadioGroup1Click = [&] { chooserLanguage.RadioGroup1Click(); };
    chooser.OnWeiterButtonClick = [&] { chooserLanguage.weiterButtonClick(); };
    TLanguageCode given = 0;
    chooserLanguage.SetInstallHook([&](TLanguageCode chosen) { given = chosen; });
    chooser.ShowCentred();
    for (int i = 0; i < 20 && !chooser.visible(); ++i) Fl::wait(0.01);
    testing::Click(chooser, *chooser.RadioGroup1->Item(1));
    // The button is disabled until a language is chosen, so the click has to come first. If it
    // does not take the focus, the key would go to another widget.
    ASSERT_NE(chooser.weiterButton->take_focus(), 0);
    testing::PressKey(chooser, key);
    EXPECT_EQ(given, 'g');
    EXPECT_TRUE(chooser.TerminateRequested());
  }
}

TEST_F(ChooserTest, AnErrorFromTheInstallationIsShownAndTheProgramEnds) {
  testing::Click(form1, *form1.RadioGroup1->Item(1));
  // The hook throws with its progress display still open, as a copy that fails halfway would. The
  // error message then has to take that window over and close it.
  language.SetInstallHook([&](TLanguageCode chosen) {
    ui.ShowProgress("Dateien werden kopiert...", 10, chosen, ProgressKind::Copying);
    throw std::runtime_error("write /target/VORDA.exe: disk full");
  });
  std::string caption;
  std::vector<std::string> lines;
  // Must be in place before the click, which does not return until the error message is answered.
  DialogScript report(form2, {[&](Tform2& f) {
                                caption = f.label();
                                lines = f.Memo1->Lines();
                              },
                              [](Tform2& f) { testing::PressKey(f, FL_Enter); }});
  testing::Click(form1, *form1.weiterButton);
  EXPECT_EQ(report.DialogsSeen(), 1);
  EXPECT_EQ(caption, "Fehler");
  EXPECT_EQ(lines, (std::vector<std::string>{"", "", "write /target/VORDA.exe: disk full"}));
  EXPECT_TRUE(form1.TerminateRequested());
  EXPECT_FALSE(form2.shown());  // the progress display does not stay
  EXPECT_EQ(Fl::first_window(), nullptr);
}

TEST_F(ChooserTest, ClosingTheChooserEndsTheProgram) {
  // The event FLTK delivers when the window manager closes a window.
  Fl::handle(FL_CLOSE, &form1);
  EXPECT_TRUE(form1.TerminateRequested());
  EXPECT_EQ(Fl::first_window(), nullptr);
}

}  // namespace
}  // namespace vorda
