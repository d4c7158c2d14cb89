#include "gui/fltk/Memo.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>
#include <FL/x.H>

#include "gui/fltk/WindowFont.h"

namespace vorda::gui {
namespace {

int TextWidth(const std::string& text, std::size_t from, std::size_t to) {
  return static_cast<int>(fl_width(text.data() + from, static_cast<int>(to - from)));
}

// The byte after the UTF-8 character that starts at `at`.
std::size_t NextCharacter(const std::string& text, std::size_t at) {
  int length = fl_utf8len1(text[at]);
  if (length < 1) length = 1;
  return std::min(text.size(), at + static_cast<std::size_t>(length));
}

}  // namespace

Memo::Memo(int x, int y, int width, int height) : Fl_Widget(x, y, width, height) {
  // The window's own colour, painted by the memo itself so new text never lands on old.
  box(FL_FLAT_BOX);
  color(FL_BACKGROUND_COLOR);
  labelfont(windowFont);
  labelsize(windowFontSize);
  clear_visible_focus();
}

void Memo::SetLines(std::vector<std::string> lines) {
  lines_ = std::move(lines);
  redraw();
}

void Memo::Clear() {
  SetLines({});
}

std::vector<std::string> Memo::WrapLine(const std::string& line, int width) {
  fl_open_display();
  fl_font(windowFont, windowFontSize);
  std::vector<std::string> display;
  std::size_t start = 0;
  while (start < line.size()) {
    // The longest run of whole characters from `start` that fits.
    std::size_t end = start;
    while (end < line.size()) {
      const std::size_t next = NextCharacter(line, end);
      if (TextWidth(line, start, next) > width) break;
      end = next;
    }
    if (end == line.size()) {
      display.push_back(line.substr(start));
      break;
    }
    std::size_t breakAt = line.rfind(' ', end);
    if (breakAt == std::string::npos || breakAt <= start) {
      // A word wider than the box breaks where the box ends, after at least one character.
      if (end == start) end = NextCharacter(line, start);
      display.push_back(line.substr(start, end - start));
      start = end;
      continue;
    }
    display.push_back(line.substr(start, breakAt - start));
    start = breakAt;
    while (start < line.size() && line[start] == ' ') ++start;
  }
  if (display.empty()) display.emplace_back();
  return display;
}

std::vector<std::string> Memo::DisplayLines() const {
  std::vector<std::string> all;
  for (const std::string& line : lines_) {
    for (std::string& piece : WrapLine(line, w())) all.push_back(std::move(piece));
  }
  return all;
}

void Memo::draw() {
  draw_box();
  fl_push_clip(x(), y(), w(), h());
  fl_font(windowFont, windowFontSize);
  fl_color(FL_FOREGROUND_COLOR);
  const int lineHeight = fl_height();
  int baseline = y() + lineHeight - fl_descent();
  for (const std::string& line : DisplayLines()) {
    if (baseline - lineHeight > y() + h()) break;
    fl_draw(line.data(), static_cast<int>(line.size()), x(), baseline);
    baseline += lineHeight;
  }
  fl_pop_clip();
}

}  // namespace vorda::gui
