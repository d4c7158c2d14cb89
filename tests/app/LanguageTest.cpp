// The chooser's logic without windows: a fake Form1 and the scripted message window.
#include "app/Language.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/ScriptedUserInterface.h"

namespace vorda {
namespace {

// Behaves as the window does: a selection made by program that changes the selection is
// reported to the handler before SelectIndex returns.
class FakeChooser : public LanguageChooserView {
 public:
  // Set after construction, since Language takes the view by reference in its constructor. It has
  // to be set before the first selection, because UserSelects calls through it without a check.
  Language* language = nullptr;
  // No language is selected at first, so choosing index 0 counts as a change too.
  int selected = -1;
  std::string buttonCaption = "install";
  bool buttonEnabled = false;
  bool hidden = false;
  bool terminated = false;
  int handlerRuns = 0;

  // A repeated index returns early, which ends the nesting when the handler itself selects.
  // English: UserSelects(0) runs the handler once, the switch to index 1 from inside it runs it a
  // second time, and selecting 1 again would do nothing.
  void UserSelects(int index) {
    if (index == selected) return;
    selected = index;
    ++handlerRuns;
    language->RadioGroup1Click();
  }

  int SelectedIndex() const override { return selected; }
  void SelectIndex(int index) override { UserSelects(index); }
  void SetInstallButton(const std::string& caption, bool enabled) override {
    buttonCaption = caption;
    buttonEnabled = enabled;
  }
  void HideChooser() override { hidden = true; }
  void Terminate() override { terminated = true; }
};

// Choosing English shows one message and falls back to German, so both cases must end in the same
// state. Only the message and the number of handler runs tell them apart.
TEST(LanguageTest, SelectionsEndWithGermanChosen) {
  struct Case {
    const char* name;
    int index;
    int messages;
    int handlerRuns;
  };
  for (const Case& c : {Case{.name = "Deutsch", .index = 1, .messages = 0, .handlerRuns = 1},
                        Case{.name = "English", .index = 0, .messages = 1, .handlerRuns = 2}}) {
    SCOPED_TRACE(c.name);
    FakeChooser view;
    testing::ScriptedUserInterface scripted;
    Language logic(view, scripted);
    view.language = &logic;
    // Queued beforehand, because the message appears while UserSelects is still running.
    if (c.messages > 0) scripted.Answer(idOk);
    view.UserSelects(c.index);
    EXPECT_EQ(logic.ChosenLanguage(), 'g');
    EXPECT_EQ(view.selected, 1);
    EXPECT_EQ(view.buttonCaption, "Installieren");
    EXPECT_TRUE(view.buttonEnabled);
    EXPECT_EQ(view.handlerRuns, c.handlerRuns);
    const auto messages = scripted.EventsOf(testing::UiEvent::Type::Message);
    ASSERT_EQ(static_cast<int>(messages.size()), c.messages);
    if (c.messages > 0) {
      EXPECT_EQ(messages[0].text,
                "Sorry!\n\r'VORDA-Control' is only available in german language at the moment!");
      EXPECT_EQ(messages[0].kind, dkConfirmation);
      EXPECT_EQ(messages[0].buttons, dbOk);
      EXPECT_EQ(messages[0].language, 'e');
    }
    EXPECT_TRUE(scripted.ScriptUsedUp());
  }
}

// The hook stands in for the installation. Whether it returns, throws a std::exception or throws a
// plain int, weiterButtonClick must not let the exception out and must still terminate; both
// failures are reported in an error message.
TEST(LanguageTest, InstallHandsOverTheLanguageAndTerminatesHoweverItEnds) {
  struct Case {
    const char* name;
    std::function<void()> install;
    bool reported;
  };
  const std::vector<Case> cases = {
      {"finished", [] {}, false},
      {"failed with an error", [] { throw std::runtime_error("disk full"); }, true},
      {"failed with something else", [] { throw 42; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeChooser view;
    testing::ScriptedUserInterface scripted;
    Language logic(view, scripted);
    view.language = &logic;
    view.UserSelects(1);
    TLanguageCode given = 0;
    // The checks inside the hook fix the order: the chooser is hidden before the installation
    // starts and terminated only after it ends.
    logic.SetInstallHook([&](TLanguageCode chosen) {
      given = chosen;
      EXPECT_TRUE(view.hidden);
      EXPECT_FALSE(view.terminated);
      c.install();
    });
    if (c.reported) scripted.Answer(idOk);
    logic.weiterButtonClick();
    EXPECT_EQ(given, 'g');
    EXPECT_TRUE(view.terminated);
    const auto messages = scripted.EventsOf(testing::UiEvent::Type::Message);
    EXPECT_EQ(messages.size(), c.reported ? 1u : 0u);
    if (!messages.empty()) {
      EXPECT_EQ(messages[0].kind, dkError);
    }
  }
}

}  // namespace
}  // namespace vorda
