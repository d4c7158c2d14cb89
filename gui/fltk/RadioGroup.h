// A framed group of radio buttons with a caption in its top edge, one item selected at a
// time. A change of selection, by the mouse, the space bar or the arrow keys, calls the
// group's callback; selecting the item already selected does not.
#pragma once

#include <FL/Fl_Group.H>
#include <FL/Fl_Round_Button.H>

#include <string>
#include <vector>

namespace vorda::gui {

class RadioGroup : public Fl_Group {
 public:
  RadioGroup(int x, int y, int width, int height, const char* caption,
             const std::vector<std::string>& items);

  int ItemIndex() const;  // -1 when nothing is selected
  // Selects an item and, when that changes the selection, reports it through the callback.
  void SelectItem(int index);
  Fl_Round_Button* Item(int index) const { return items_.at(static_cast<std::size_t>(index)); }
  int ItemCount() const { return static_cast<int>(items_.size()); }

  int handle(int event) override;

 protected:
  void draw() override;

 private:
  static void ItemCallback(Fl_Widget* widget, void* data);
  int FocusedItem() const;

  std::vector<Fl_Round_Button*> items_;
};

}  // namespace vorda::gui
