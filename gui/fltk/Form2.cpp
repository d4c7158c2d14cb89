/*
 * Builds a tree of panels once and afterwards moves, fills or hides its parts. A change of window
 * size, picture strip or bar height ends in Arrange(), which lays out the strips afresh from the
 * client size, picPanelWidth_ and progressBarHeight_. RunModal() turns the event loop while
 * runningModal_ is set; during that time ButtonCallback() or WindowCallback() stores modalResult_
 * and clears the flag, which lets RunModal() return.
 */
#include "gui/fltk/Form2.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include "gui/fltk/WindowFont.h"
#include "gui/fltk/WindowManagerHints.h"

namespace vorda::gui {
namespace {

using G = WindowGeometry;

constexpr int outerWidth = 278;
constexpr int outerHeight = 120;
constexpr int testLabelLeft = 80;
constexpr int testLabelTop = 40;

Fl_Group* Panel(int x, int y, int width, int height) {
  // A new Fl_Group becomes FLTK's current group: widgets created after it are its children until
  // end() is called on it, so every caller must close its panel.
  auto* panel = new Fl_Group(x, y, width, height);
  panel->box(FL_NO_BOX);  // panels have no bevel; the window's colour shows through
  // Children keep their offsets when a panel moves; Arrange() sizes every one of them.
  panel->resizable(nullptr);
  return panel;
}

}  // namespace

Tform2::Tform2() : Fl_Double_Window(outerWidth, outerHeight) {
  box(FL_FLAT_BOX);
  labelfont(windowFont);
  labelsize(windowFontSize);
  callback(WindowCallback, this);

  TopPanel = Panel(0, 0, outerWidth, outerHeight - G::bottomStripHeight);
  // Used only to measure text; it lies under MemoPanel and is never drawn.
  TestLabel = new Fl_Box(testLabelLeft, testLabelTop, 0, 0);
  TestLabel->box(FL_NO_BOX);
  TestLabel->labelfont(windowFont);
  TestLabel->labelsize(windowFontSize);
  TestLabel->hide();
  TopTopPanel = Panel(0, 0, 0, 0);
  TopTopPanel->end();
  PicPanel = Panel(0, 0, 0, 0);
  Image1 = new Fl_Box(0, 0, 0, 0);
  Image1->box(FL_NO_BOX);
  Image1->align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE);
  PicPanel->end();
  rightPanel = Panel(0, 0, 0, 0);
  rightPanel->end();
  MemoPanel = Panel(0, 0, 0, 0);
  Memo1 = new Memo(0, 0, 0, 0);
  ProgressBar1 = new Fl_Progress(0, 0, 0, 0);
  ProgressBar1->minimum(0);
  ProgressBar1->maximum(100);
  ProgressBar1->value(0);
  ProgressBar1->selection_color(FL_DARK_BLUE);
  ProgressBar1->clear_visible_focus();
  MemoPanel->end();
  TopPanel->end();
  BottomPanel = Panel(0, 0, 0, 0);
  BottomPanel->end();
  end();

  // A sizeable frame; the components follow the client area in Arrange().
  resizable(nullptr);
  // Without a resizable widget FLTK would fix the window at its present size; a minimum of 1 by 1
  // with no maximum keeps the frame sizeable.
  size_range(1, 1);
  Arrange();
}

Tform2::~Tform2() {
  // picture_ is destroyed before the base class deletes the child widgets, so Image1 must drop its
  // pointer to the image first.
  Image1->image(nullptr);
}

TextMetrics::Size Tform2::MeasureLine(const std::string& line) const {
  // Fonts can be measured only with the display open, and this may run before the window is first
  // shown. The width is rounded to the nearest pixel, 41.6 giving 42; an empty line has width 0
  // but still the font's full height.
  fl_open_display();
  TestLabel->copy_label(line.c_str());
  fl_font(TestLabel->labelfont(), TestLabel->labelsize());
  // Measured as plain text: no symbols, no shortcut marks, one line.
  const int width = static_cast<int>(fl_width(line.data(), static_cast<int>(line.size())) + 0.5);
  const int height = fl_height();
  TestLabel->size(width, height);
  return {TestLabel->w(), TestLabel->h()};
}

int Tform2::DisplayLineCount(const std::string& line, int width) const {
  return static_cast<int>(Memo::WrapLine(line, width).size());
}

void Tform2::SetClientSize(int width, int height) {
  // size() ends in the virtual resize() below, which calls Arrange().
  size(width, height);
}

void Tform2::SetPicPanelWidth(int width) {
  picPanelWidth_ = width;
  Arrange();
}

void Tform2::SetProgressBarHeight(int height) {
  progressBarHeight_ = height;
  Arrange();
}

void Tform2::SetCaption(const std::string& caption) {
  copy_label(caption.c_str());
  PublishLegacyWindowName(*this);
}

void Tform2::SetPicture(const std::string& name) {
  // The assignment to picture_ frees the old image, so Image1 lets go of it beforehand.
  Image1->image(nullptr);
  picture_ = name.empty() ? nullptr : Picture::Load(name);
  if (picture_) Image1->image(picture_->Image());
  Image1->redraw();
}

void Tform2::AddButton(const ButtonPlacement& placement) {
  // Placements count from the panel, FLTK's coordinates from the window: with BottomPanel at y 80,
  // a top of 8 becomes 88. The panel owns the button once it is added.
  auto* button = new DialogButton(
      BottomPanel->x() + placement.left, BottomPanel->y() + placement.top, placement.width,
      placement.height, placement.name, placement.caption, placement.result);
  button->callback(ButtonCallback, this);
  BottomPanel->add(button);
}

DialogButton* Tform2::FindButton(const std::string& name) const {
  for (int index = 0; index < BottomPanel->children(); ++index) {
    auto* button = dynamic_cast<DialogButton*>(BottomPanel->child(index));
    if (button != nullptr && button->Name() == name) return button;
  }
  return nullptr;
}

void Tform2::FreeButton(const std::string& name) {
  if (DialogButton* button = FindButton(name)) {
    // remove() only detaches the button, so it is deleted separately; an unknown name changes
    // nothing.
    BottomPanel->remove(button);
    delete button;
  }
}

void Tform2::SetProgress(int percent) {
  ProgressBar1->value(static_cast<float>(percent));
}

void Tform2::CentreOnScreen() {
  int screenX = 0, screenY = 0, screenWidth = 0, screenHeight = 0;
  Fl::screen_xywh(screenX, screenY, screenWidth, screenHeight, 0);
  position(screenX + (screenWidth - w()) / 2, screenY + (screenHeight - h()) / 2);
}

int Tform2::RunModal(const std::string& focused) {
  set_modal();
  // Preset, so that a window hidden without a button press also yields Cancel.
  modalResult_ = idCancel;
  runningModal_ = true;
  show();
  if (DialogButton* button = FindButton(focused)) button->take_focus();
  while (runningModal_ && shown()) Fl::wait();
  runningModal_ = false;
  hide();
  // Only a hidden window may lose its modal state, hence after hide(); the same window can then
  // show progress without blocking.
  clear_modal_states();
  return modalResult_;
}

void Tform2::ShowModeless() {
  show();
  Fl::flush();
}

void Tform2::SetShownCursor(Fl_Cursor shape) {
  cursor_ = shape;
  if (shown()) cursor(shape);
}

void Tform2::show() {
  // Asked before the base call, which makes shown() true. Hiding destroys the system window, so
  // the hints and cursor are applied again at each new showing.
  const bool wasShown = shown();
  Fl_Double_Window::show();
  if (!wasShown) {
    RequestCaptionOnlyTitleBar(*this);
    RequestAlwaysOnTop(*this);
    cursor(cursor_);
  }
  PublishLegacyWindowName(*this);
}

void Tform2::resize(int x, int y, int width, int height) {
  Fl_Double_Window::resize(x, y, width, height);
  Arrange();
}

void Tform2::Arrange() {
  const WindowStrips strips = ArrangeStrips(w(), h(), picPanelWidth_, progressBarHeight_);
  auto place = [](Fl_Widget* widget, const StripRect& rect) {
    widget->resize(rect.left, rect.top, rect.width, rect.height);
  };
  // Panels come before their contents: moving a group shifts its children, and the later calls
  // then give those their final place.
  place(BottomPanel, strips.bottomPanel);
  place(TopPanel, strips.topPanel);
  place(TopTopPanel, strips.topTopPanel);
  place(PicPanel, strips.picPanel);
  place(Image1, strips.picPanel);
  place(rightPanel, strips.rightPanel);
  place(MemoPanel, strips.memoPanel);
  place(ProgressBar1, strips.progressBar);
  if (progressBarHeight_ > 0) {
    ProgressBar1->show();
  } else {
    ProgressBar1->hide();
  }
  place(Memo1, strips.memo);
  TestLabel->position(testLabelLeft, testLabelTop);
  redraw();
}

void Tform2::WindowCallback(Fl_Widget* widget, void* data) {
  auto* form = static_cast<Tform2*>(data);
  // FLTK closes a window on Escape; this one ignores it.
  if ((Fl::event() == FL_SHORTCUT || Fl::event() == FL_KEYBOARD) && Fl::event_key() == FL_Escape) {
    return;
  }
  // Closed through the window manager: a modal dialog ends with Cancel.
  if (form->runningModal_) {
    form->modalResult_ = idCancel;
    form->runningModal_ = false;
  }
  widget->hide();
}

void Tform2::ButtonCallback(Fl_Widget* widget, void* data) {
  auto* form = static_cast<Tform2*>(data);
  // Clicks outside a modal showing have no loop to end and are ignored.
  if (!form->runningModal_) return;
  form->modalResult_ = static_cast<DialogButton*>(widget)->Result();
  form->runningModal_ = false;
}

}  // namespace vorda::gui
