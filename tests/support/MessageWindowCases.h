// The message window's layout, stated once for every toolkit: the cases, and what each must
// show. A toolkit's test shows every case in its real window, looks at the window while it
// is up, and hands what it saw to ExpectLayout.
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

}  // namespace vorda::testing
