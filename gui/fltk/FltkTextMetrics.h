// Text metrics of the real message window: line sizes from Form2's TestLabel in the
// window's font, display lines as Memo1 wraps them.
#pragma once

#include "dialog/MessageLayout.h"
#include "gui/fltk/Form2.h"

namespace vorda::gui {

class FltkTextMetrics : public TextMetrics {
 public:
  explicit FltkTextMetrics(Tform2& form) : form_(form) {}

  Size MeasureLine(const std::string& line) const override {
    return form_.MeasureWithTestLabel(line);
  }
  int DisplayLineCount(const std::string& line, int width) const override {
    return static_cast<int>(Memo::WrapLine(line, width).size());
  }

 private:
  Tform2& form_;
};

}  // namespace vorda::gui
