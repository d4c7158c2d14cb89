// Memo1 of the message window: a read-only, borderless, word-wrapping text box in the
// window's colour that takes no keyboard focus. It wraps exactly as it counts display
// lines, so the window can size itself to what the user will see.
#pragma once

#include <FL/Fl_Widget.H>

#include <string>
#include <vector>

namespace vorda::gui {

class Memo : public Fl_Widget {
 public:
  Memo(int x, int y, int width, int height);

  const std::vector<std::string>& Lines() const { return lines_; }
  void SetLines(std::vector<std::string> lines);
  void Clear();

  // How a line breaks into display lines at `width` pixels in the window's font: at
  // spaces where it can, inside a word that is wider than the box. An empty line is one
  // empty display line.
  static std::vector<std::string> WrapLine(const std::string& line, int width);
  // All display lines at the memo's present width.
  std::vector<std::string> DisplayLines() const;

 protected:
  void draw() override;

 private:
  std::vector<std::string> lines_;
};

}  // namespace vorda::gui
