#include "gui/fltk/Form1.h"

#include <FL/Fl.H>

#include "gui/fltk/WindowFont.h"

namespace vorda::gui {
namespace {

constexpr int clientWidth = 272;
constexpr int clientHeight = 124;

}  // namespace

TForm1::TForm1() : Fl_Double_Window(clientWidth, clientHeight) {
  copy_label("VORDA-Control V0.95Demo Installation");
  labelfont(windowFont);
  labelsize(windowFontSize);
  callback(WindowCallback, this);

  RadioGroup1 = new RadioGroup(16, 16, 241, 89, "Language / Sprache", {"English", "Deutsch"});
  RadioGroup1->callback(
      [](Fl_Widget*, void* data) {
        auto* form = static_cast<TForm1*>(data);
        if (form->OnRadioGroup1Click) form->OnRadioGroup1Click();
      },
      this);

  // A child of the form, in front of the right part of the radio group's box.
  weiterButton = new PushButton(144, 37, 97, 49);
  weiterButton->labelfont(windowFont);
  weiterButton->labelsize(windowFontSize);
  SetInstallButton("install", false);
  weiterButton->callback(
      [](Fl_Widget*, void* data) {
        auto* form = static_cast<TForm1*>(data);
        if (form->OnWeiterButtonClick) form->OnWeiterButtonClick();
      },
      this);
  end();
  // A single, non-sizable border.
  resizable(nullptr);
  size_range(clientWidth, clientHeight, clientWidth, clientHeight);
}

void TForm1::ShowCentred() {
  int screenX = 0, screenY = 0, screenWidth = 0, screenHeight = 0;
  Fl::screen_xywh(screenX, screenY, screenWidth, screenHeight, 0);
  position(screenX + (screenWidth - w()) / 2, screenY + (screenHeight - h()) / 2);
  show();
}

void TForm1::SelectIndex(int index) {
  RadioGroup1->SelectItem(index);
  if (index >= 0 && index < RadioGroup1->ItemCount()) RadioGroup1->Item(index)->take_focus();
}

void TForm1::SetInstallButton(const std::string& caption, bool enabled) {
  weiterButton->copy_label(caption.c_str());
  if (enabled) {
    weiterButton->activate();
  } else {
    weiterButton->deactivate();
  }
}

void TForm1::Terminate() {
  terminateRequested_ = true;
  // The event loop ends when no window shows any more.
  while (Fl_Window* window = Fl::first_window()) window->hide();
}

void TForm1::WindowCallback(Fl_Widget* /*widget*/, void* data) {
  // FLTK closes a window on Escape; the chooser does not.
  if ((Fl::event() == FL_SHORTCUT || Fl::event() == FL_KEYBOARD) && Fl::event_key() == FL_Escape) {
    return;
  }
  // Closed through the window manager: the program ends.
  static_cast<TForm1*>(data)->Terminate();
}

}  // namespace vorda::gui
