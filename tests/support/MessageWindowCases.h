// The message window's layout and keyboard, stated once for every toolkit: the cases, and
// what each must show or answer. A toolkit's test shows every layout case in its real window,
// looks at the window while it is up, and hands what it saw to ExpectLayout; it carries out
// every keyboard case's steps on its own events while the dialog shows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dialog/Dialog.h"

namespace vorda::testing {

enum class LayoutWidth { Reset, FitsLongestLine, Widest };

struct LayoutCase {
  const char* name;
  std::string text;  // shown as it is, unless lineWidth is set
  int lineWidth;     // when not 0: one line of short words at least this many pixels wide
  TDialogKind kind;
  TDialogButtons buttons;
  TLanguageCode language;
  std::string yesCaption;
  std::string caption;
  bool picture;
  LayoutWidth width;
  bool grown;  // taller than the reset height
  int emptyLinesOnTop;
  std::vector<std::string> buttonCaptions;
  std::vector<int> buttonLefts;  // left out where they follow a width the font decides
  std::string screenshot;        // a file name without extension, or nothing
};

// What a test saw of the window, in client coordinates.
struct LayoutSeen {
  std::string caption;
  int clientWidth = 0;
  int clientHeight = 0;
  int picPanelWidth = 0;
  bool picture = false;
  bool progressBarShown = false;
  std::vector<std::string> memoLines;
  int displayLines = 0;
  int memoHeight = 0;
  std::vector<std::string> buttonNames;
  std::vector<std::string> buttonCaptions;
  std::vector<int> buttonLefts;
  bool buttonSizesRight = true;  // 70 x 21, 5 pixels below the bottom panel's top
  bool focusOnFirstButton = false;
};

// The width of a line in the window's font.
using MeasureWidth = std::function<int(const std::string&)>;

const std::vector<LayoutCase>& MessageLayoutCases();

// A line of short words at least `width` pixels wide.
std::string LineOfWidth(const MeasureWidth& measure, int width);

// The text a case shows in a window whose font `measure` measures.
std::string LayoutText(const LayoutCase& layout, const MeasureWidth& measure);

void ExpectLayout(const LayoutCase& layout, const std::string& text, const LayoutSeen& seen,
                  const MeasureWidth& measure, int lineHeight);

enum class DialogKey { Enter, Tab, Escape, Space };

// One thing a user (or the test's own check) does while the dialog shows.
struct KeyStep {
  enum class Action {
    Press,               // a key, as the keyboard delivers it to the focused control
    ExpectFocusOn,       // the test fails unless `button` has the keyboard focus
    ExpectStillShowing,  // the test fails unless the dialog still shows modally
    Close,               // the window manager (or Alt+F4) closes the window
    Click,               // a mouse click on `button`
  };
  Action action;
  DialogKey key = DialogKey::Enter;
  std::string button;  // "but1", ...
};

KeyStep Press(DialogKey key);
KeyStep ExpectFocusOn(std::string button);
KeyStep ExpectStillShowing();
KeyStep CloseWindow();
KeyStep ClickOn(std::string button);

// A question "Question?" of kind dkConfirmation in German with these buttons, answered by
// the steps; `result` is what MessageDialog must return.
struct KeyCase {
  const char* name;
  TDialogButtons buttons;
  std::vector<KeyStep> steps;
  int result;
};

const std::vector<KeyCase>& MessageKeyCases();

}  // namespace vorda::testing
