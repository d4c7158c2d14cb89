// The dialog sequence on recorded widgets: what the driver asks of a toolkit's window, in
// which order, and what the window holds while a dialog shows and after it.
#include "dialog/DialogDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vorda {
namespace {

// A window that writes down every call and keeps the state a real one would. Text metrics:
// every character 6 pixels wide, every line 13 high.
class RecordedWidgets : public DialogWidgets {
 public:
  // What a modal showing sees, and the result it ends with.
  std::function<int(RecordedWidgets&, const std::string& focused)> answer =
      [](RecordedWidgets&, const std::string&) { return idCancel; };

  // Changes to the window in the order they came, each as a short word with its values. Queries
  // such as MeasureLine, MemoLines and IsShowing leave no entry, so the expected logs don't depend
  // on how often the driver asks.
  std::vector<std::string> log;
  int clientWidth = 0;
  int clientHeight = 0;
  int picPanelWidth = 0;
  int progressBarHeight = 0;
  std::string caption;
  std::string picture;
  std::vector<std::string> memoLines;
  // Keyed by name, so adding a name again replaces its button instead of making a second.
  std::map<std::string, ButtonPlacement> buttons;
  // -1 until the first SetProgress, which keeps "never set" apart from a real 0.
  int progress = -1;
  bool showing = false;

  // An empty line is 0 wide but still 13 high here.
  Size MeasureLine(const std::string& line) const override {
    return {6 * static_cast<int>(line.size()), 13};
  }
  // Rounds up: 3600 pixels of text in a width of 430 give (3600 + 429) / 430 = 9 lines. An empty
  // line still takes one. The width must be positive, as it is the divisor.
  int DisplayLineCount(const std::string& line, int width) const override {
    const int w = 6 * static_cast<int>(line.size());
    return w == 0 ? 1 : (w + width - 1) / width;
  }

  void SetClientSize(int width, int height) override {
    clientWidth = width;
    clientHeight = height;
    Write("size " + std::to_string(width) + "x" + std::to_string(height));
  }
  void SetPicPanelWidth(int width) override {
    picPanelWidth = width;
    Write("pic " + std::to_string(width));
  }
  void SetProgressBarHeight(int height) override {
    progressBarHeight = height;
    Write("bar " + std::to_string(height));
  }
  void SetCaption(const std::string& text) override {
    caption = text;
    Write("caption " + text);
  }
  void SetPicture(const std::string& name) override {
    picture = name;
    Write("picture " + name);
  }
  const std::vector<std::string>& MemoLines() const override { return memoLines; }
  void SetMemoLines(const std::vector<std::string>& lines) override {
    memoLines = lines;
    Write("memo " + std::to_string(lines.size()));
  }
  void AddButton(const ButtonPlacement& placement) override {
    buttons[placement.name] = placement;
    Write("add " + placement.name + " " + placement.caption);
  }
  // Writes an entry only if the button was there. Freeing an unknown name is harmless and leaves
  // no trace in the log.
  void FreeButton(const std::string& name) override {
    if (buttons.erase(name) != 0) Write("free " + name);
  }
  void SetProgress(int percent) override {
    progress = percent;
    Write("progress " + std::to_string(percent));
  }
  bool IsShowing() const override { return showing; }
  void CentreOnScreen() override { Write("centre"); }
  void ShowModeless() override {
    showing = true;
    Write("show");
  }
  void Hide() override {
    showing = false;
    Write("hide");
  }
  // Stands for the whole modal loop: the window counts as showing only while answer runs, and
  // answer's return value becomes the result. Checks made inside answer therefore see the window
  // as the user would, before the driver tidies up.
  int RunModal(const std::string& focused) override {
    EXPECT_FALSE(showing) << "a visible window cannot become modal";
    Write("modal " + focused);
    showing = true;
    const int result = answer(*this, focused);
    showing = false;
    return result;
  }

  // The map is ordered by name, so the row is sorted by left edge to give the captions as they are
  // read on the screen.
  std::vector<std::string> ButtonCaptions() const {
    std::vector<std::pair<int, std::string>> row;
    for (const auto& [name, placement] : buttons)
      row.emplace_back(placement.left, placement.caption);
    std::sort(row.begin(), row.end());
    std::vector<std::string> captions;
    for (const auto& [left, text] : row) captions.push_back(text);
    return captions;
  }

 private:
  void Write(std::string entry) { log.push_back(std::move(entry)); }
};

// The driver with nothing of a toolkit's own beside it.
class WindowOnlyInterface : public DialogDriver {
 public:
  using DialogDriver::DialogDriver;
  // These overrides have no effect of their own, so whatever a test observes comes from the
  // driver's calls to the widgets.
  void ProcessMessages() override {}
  void SetCursor(CursorShape) override {}
  std::optional<std::string> BrowseForFolder(const std::string&, const std::string&) override {
    return std::nullopt;
  }
};

class DialogDriverTest : public ::testing::Test {
 protected:
  // Declared before driver, which is constructed from it; the other order would hand over an
  // object that doesn't exist yet.
  RecordedWidgets widgets;
  WindowOnlyInterface driver{widgets};
};

TEST_F(DialogDriverTest, AMessageResetsLaysOutShowsModallyAndTidiesUp) {
  // These expectations run in the middle of MessageDialog. Afterwards the memo and the buttons are
  // gone and could no longer be checked.
  widgets.answer = [](RecordedWidgets& w, const std::string& focused) {
    EXPECT_EQ(focused, "but1");
    EXPECT_EQ(w.memoLines, (std::vector<std::string>{"", "", "Weiter?"}));
    EXPECT_EQ(w.ButtonCaptions(), (std::vector<std::string>{"Nein", "Ja"}));
    return idYes;
  };
  EXPECT_EQ(driver.MessageDialog("Weiter?", dkConfirmation, dbYes | dbNo, langGerman), idYes);
  // The sizes appear twice although they are equal, since the reset and the layout each write
  // them. The hide comes even for a window that isn't visible, and it must precede the modal call,
  // because RunModal rejects a showing window.
  EXPECT_EQ(widgets.log, (std::vector<std::string>{// the reset size, before anything is measured
                                                   "size 280x100", "pic 60", "bar 0", "memo 0",
                                                   // the layout
                                                   "size 280x100", "pic 60", "bar 0",
                                                   "caption Bestätigen", "picture CONFIRMATION",
                                                   "memo 3", "add but1 Nein", "add but2 Ja",
                                                   // shown afresh, centred, modally
                                                   "hide", "centre", "modal but1",
                                                   // tidied up
                                                   "memo 0", "free but1", "free but2"}));
  EXPECT_TRUE(widgets.buttons.empty());
  EXPECT_FALSE(widgets.showing);
}

TEST_F(DialogDriverTest, EveryMessageStartsFromTheResetSize) {
  std::vector<std::pair<int, int>> sizes;
  // Notes the size during each showing; two entries also prove that both messages were really
  // shown.
  widgets.answer = [&](RecordedWidgets& w, const std::string&) {
    sizes.emplace_back(w.clientWidth, w.clientHeight);
    return idOk;
  };
  driver.MessageDialog(std::string(600, 'x'), dkInformation, dbOk, langEnglish);
  driver.MessageDialog("short", dkInformation, dbOk, langEnglish);
  ASSERT_EQ(sizes.size(), 2u);
  // 600 characters are 3600 pixels wide, far more than the widest window allows, so the width
  // stops at 500 and the wrapped text pushes the height above 100.
  EXPECT_EQ(sizes[0].first, 500);
  EXPECT_GT(sizes[0].second, 100);
  // If the second message were laid out from the size the first one left, it would stay 500 wide.
  EXPECT_EQ(sizes[1], (std::pair<int, int>{280, 100}));
}

TEST_F(DialogDriverTest, TheYesCaptionStaysForEveryLaterYesButtonInBothLanguages) {
  std::vector<std::vector<std::string>> rows;
  // Collects the row of each message and always answers idNo, even where there is no such button;
  // only the captions matter here.
  widgets.answer = [&](RecordedWidgets& w, const std::string&) {
    rows.push_back(w.ButtonCaptions());
    return idNo;
  };
  driver.MessageDialog("?", dkConfirmation, dbYes | dbNo, langGerman);
  // Set once, between the first and the second message. The third has no Yes button and must not
  // use the caption up, and the fourth shows that changing the language doesn't bring the built-in
  // word back.
  driver.SetYesCaption("nochmal...");
  EXPECT_EQ(driver.YesCaption(), "nochmal...");
  driver.MessageDialog("?", dkInstaller, dbCancel | dbYes, langGerman);
  driver.MessageDialog("?", dkInformation, dbOk, langGerman);
  driver.MessageDialog("?", dkConfirmation, dbYes | dbNo, langEnglish);
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                      {"Nein", "Ja"}, {"Abbrechen", "nochmal..."}, {"OK"}, {"no", "nochmal..."}}));
}

TEST_F(DialogDriverTest, ADialogWithoutButtonsFocusesNoButton) {
  // A start value that is no button name, so an empty name seen later proves that answer ran and
  // was given one.
  std::string focusedSeen = "unset";
  widgets.answer = [&](RecordedWidgets&, const std::string& focused) {
    focusedSeen = focused;
    return idCancel;
  };
  // With no button to press, the result is still whatever the modal showing ended with.
  EXPECT_EQ(driver.MessageDialog("x", dkInformation, 0, langGerman), idCancel);
  EXPECT_EQ(focusedSeen, "");
}

TEST_F(DialogDriverTest, TheProgressDisplayAppendsToTheMemoAndDoesNotBlock) {
  driver.ShowProgress("Dateien werden kopiert...", 0, langGerman, ProgressKind::Copying);
  // Unlike a message, a progress display has a bar 15 high, sets the progress before it becomes
  // visible and ends with show instead of modal, so the call returns while the window stays open.
  EXPECT_EQ(widgets.log,
            (std::vector<std::string>{"size 280x100", "pic 60", "bar 15", "size 280x100", "pic 60",
                                      "bar 15", "caption Kopieren", "picture DISK", "memo 2",
                                      "progress 0", "centre", "show"}));
  // The single line is padded with one empty line above it.
  EXPECT_EQ(widgets.memoLines, (std::vector<std::string>{"", "Dateien werden kopiert..."}));
  driver.SetProgress(40);
  EXPECT_EQ(widgets.progress, 40);

  // Shown again while it shows: appended, and left where the user put it.
  widgets.log.clear();
  driver.ShowProgress("copying", 50, langEnglish, ProgressKind::Copying);
  EXPECT_EQ(widgets.caption, "copy");
  // No further padding is added: with the old lines kept, the memo already holds more than one
  // display line.
  EXPECT_EQ(widgets.memoLines,
            (std::vector<std::string>{"", "Dateien werden kopiert...", "copying"}));
  EXPECT_EQ(std::count(widgets.log.begin(), widgets.log.end(), "centre"), 0);

  driver.HideProgress();
  EXPECT_FALSE(widgets.showing);
  // HideProgress also clears the memo, so the next display doesn't append to old text.
  EXPECT_TRUE(widgets.memoLines.empty());
}

TEST_F(DialogDriverTest, TheProgressKindNamesTheWindow) {
  driver.ShowProgress("Dateien werden entfernt...", 0, langGerman, ProgressKind::Removing);
  EXPECT_EQ(widgets.caption, "Entfernen");
  // The window still shows from the German call, so the caption has to change on a visible window
  // too.
  driver.ShowProgress("Removing files...", 50, langEnglish, ProgressKind::Removing);
  EXPECT_EQ(widgets.caption, "remove");
  driver.HideProgress();
  driver.ShowProgress("copying", 0, langEnglish, ProgressKind::Copying);
  EXPECT_EQ(widgets.caption, "copy") << "no caption carries over from the removal";
}

TEST_F(DialogDriverTest, HideProgressFreesTheFirstFiveButtonsThereAre) {
  // The buttons are put into the window directly, with gaps at 2 and 4 and one beyond the fifth.
  for (int k : {1, 3, 5, 6}) {
    ButtonPlacement placement;
    placement.name = "but" + std::to_string(k);
    widgets.AddButton(placement);
  }
  widgets.log.clear();
  driver.HideProgress();
  // The missing but2 and but4 leave no entry and don't stop the search, so but5 is still freed.
  // The one button left is but6.
  EXPECT_EQ(widgets.log,
            (std::vector<std::string>{"hide", "memo 0", "free but1", "free but3", "free but5"}));
  EXPECT_EQ(widgets.buttons.size(), 1u);
}

TEST_F(DialogDriverTest, AMessageTakesTheProgressDisplayOverForGood) {
  driver.ShowProgress("Dateien werden kopiert...", 30, langGerman, ProgressKind::Copying);
  // While the message shows, the bar is gone and the memo holds only the message with its two
  // padding lines; the copying text has been cleared, not appended to.
  widgets.answer = [](RecordedWidgets& w, const std::string&) {
    EXPECT_EQ(w.progressBarHeight, 0);
    EXPECT_EQ(w.caption, "Warnung");
    EXPECT_EQ(w.memoLines, (std::vector<std::string>{"", "", "Datei belegt"}));
    return idNo;
  };
  EXPECT_EQ(driver.MessageDialog("Datei belegt", dkWarning, dbYes | dbNo, langGerman), idNo);
  EXPECT_FALSE(widgets.showing) << "the progress display is not restored";
  // The same call as at the start must give the same window again: an empty memo to begin with,
  // hence one padding line and not a fourth or fifth line after the message.
  driver.ShowProgress("Dateien werden kopiert...", 30, langGerman, ProgressKind::Copying);
  EXPECT_EQ(widgets.memoLines, (std::vector<std::string>{"", "Dateien werden kopiert..."}));
  EXPECT_EQ(widgets.log.back(), "show");
  // The message left the window hidden, so this showing takes the path of a first one, while a
  // display that still shows isn't centred.
  EXPECT_EQ(widgets.log[widgets.log.size() - 2], "centre") << "shown afresh, so centred";
}

}  // namespace
}  // namespace vorda
