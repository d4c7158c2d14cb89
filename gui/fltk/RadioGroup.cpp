/*
 * Stacks radio buttons in a captioned frame and reports a new choice through the group's own
 * callback. Clicks reach it by ItemCallback(), arrow keys by handle() and SelectItem(). The
 * selection is not stored here: ItemIndex() reads it from the buttons each time, which is how
 * SelectItem() tells a change from a repeat.
 */
#include "gui/fltk/RadioGroup.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include "gui/fltk/WindowFont.h"

namespace vorda::gui {
namespace {

constexpr int itemLeft = 8;
constexpr int captionLeft = 8;
constexpr int captionPadding = 2;

}  // namespace

RadioGroup::RadioGroup(int x, int y, int width, int height, const char* caption,
                       const std::vector<std::string>& items)
    : Fl_Group(x, y, width, height) {
  copy_label(caption);
  labelfont(windowFont);
  labelsize(windowFontSize);
  box(FL_NO_BOX);
  // The caption sits in the frame's top edge, drawn by draw(), not above the group.
  align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
  // No child is resizable, so the items keep their size when the group is resized.
  resizable(nullptr);
  // The items share the room below the caption, one above the other.
  fl_open_display();
  fl_font(windowFont, windowFontSize);
  const int top = fl_height() + 3;
  const int count = static_cast<int>(items.size());
  // Zero items must not reach the division. With height 89, a font height of 13 and two items, top
  // is 16 and each item gets (89 - 16 - 6) / 2 = 33 pixels.
  const int itemHeight = count == 0 ? 0 : (height - top - 6) / count;
  for (int i = 0; i < count; ++i) {
    auto* item = new Fl_Round_Button(x + itemLeft, y + top + i * itemHeight, width / 2 - itemLeft,
                                     itemHeight);
    item->copy_label(items[static_cast<std::size_t>(i)].c_str());
    item->type(FL_RADIO_BUTTON);
    item->labelfont(windowFont);
    item->labelsize(windowFontSize);
    item->callback(ItemCallback, this);
    items_.push_back(item);
  }
  end();
}

int RadioGroup::ItemIndex() const {
  for (int i = 0; i < ItemCount(); ++i) {
    if (Item(i)->value() != 0) return i;
  }
  return -1;
}

void RadioGroup::SelectItem(int index) {
  if (index < 0 || index >= ItemCount() || index == ItemIndex()) return;
  // setonly() clears the sibling radio buttons but runs no callback, hence the explicit call after
  // it.
  Item(index)->setonly();
  do_callback();
}

int RadioGroup::FocusedItem() const {
  for (int i = 0; i < ItemCount(); ++i) {
    if (Fl::focus() == Item(i)) return i;
  }
  return -1;
}

int RadioGroup::handle(int event) {
  if (event == FL_KEYBOARD) {
    const int focused = FocusedItem();
    const int key = Fl::event_key();
    int step = 0;
    if (key == FL_Up || key == FL_Left) step = -1;
    if (key == FL_Down || key == FL_Right) step = 1;
    if (focused >= 0 && step != 0) {
      // Adding ItemCount() keeps the remainder from going negative: Up from item 0 of 2 gives (0 -
      // 1 + 2) % 2 = 1.
      const int next = (focused + step + ItemCount()) % ItemCount();
      Item(next)->take_focus();
      SelectItem(next);
      return 1;
    }
  }
  return Fl_Group::handle(event);
}

void RadioGroup::ItemCallback(Fl_Widget* /*item*/, void* data) {
  static_cast<RadioGroup*>(data)->do_callback();
}

void RadioGroup::draw() {
  fl_font(labelfont(), labelsize());
  const int captionHeight = fl_height();
  const int frameTop = y() + captionHeight / 2;
  if (damage() & ~FL_DAMAGE_CHILD) {
    fl_draw_box(FL_FLAT_BOX, x(), y(), w(), h(), color());
    fl_draw_box(FL_ENGRAVED_FRAME, x(), frameTop, w(), h() - (frameTop - y()), color());
    const char* caption = label() != nullptr ? label() : "";
    const int captionWidth = static_cast<int>(fl_width(caption));
    // Blanks the frame line behind the caption, so the frame must be drawn first. A 60-pixel
    // caption clears 64 pixels from x() + 6.
    fl_draw_box(FL_FLAT_BOX, x() + captionLeft - captionPadding, y(),
                captionWidth + 2 * captionPadding, captionHeight, color());
    fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
    fl_draw(caption, static_cast<int>(std::char_traits<char>::length(caption)), x() + captionLeft,
            y() + captionHeight - fl_descent());
    for (Fl_Round_Button* item : items_) draw_child(*item);
  } else {
    // Only children are damaged here, so the frame and caption stay as drawn.
    for (Fl_Round_Button* item : items_) update_child(*item);
  }
}

}  // namespace vorda::gui
