#include "tests/gui/fltk/GuiDriver.h"

// Before the X headers, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/gui/fltk/PngWriter.h"
#include "tests/support/TempDir.h"

namespace vorda::testing {
namespace {

constexpr double tickSeconds = 0.02;
constexpr int giveUpTicks = 250;  // five seconds

// What every GUI test process needs before its first window.
// - FLTK would keep its preferences under $HOME/.fltk; the programs keep them in memory.
//   The tests give it a home of their own, which must still be empty when they end (the
//   windows wrote nothing there), and remove it, so that a regression is seen and writes
//   nowhere that outlives them.
// - An X server resets when its last client leaves and refuses connections meanwhile;
//   with one test per process that happens between tests, so the connection is retried
//   for a while instead of letting FLTK give up at once.
class GuiTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    home_ = std::make_unique<TempDir>();
    if (const char* home = std::getenv("HOME")) saved_ = home;
    ::setenv("HOME", home_->Path().c_str(), 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (Display* display = XOpenDisplay(nullptr)) {
        fl_open_display(display);
        return;
      }
      ::usleep(50 * 1000);
    }
    FAIL() << "cannot connect to the X server";
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_->Path())) {
      left.push_back(entry.path().string());
    }
    EXPECT_TRUE(left.empty()) << "the windows wrote into the home folder: "
                              << ::testing::PrintToString(left);
    home_.reset();
  }

 private:
  std::unique_ptr<TempDir> home_;
  std::optional<std::string> saved_;
};

[[maybe_unused]] ::testing::Environment* const guiTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment);

}  // namespace

void PressKey(Fl_Window& window, int key) {
  static char text[2] = {};
  text[0] = key == FL_Enter ? '\r' : key == FL_Tab ? '\t' : key == FL_Escape ? '\033' : '\0';
  Fl::e_keysym = key;
  Fl::e_state = 0;
  Fl::e_text = text;
  Fl::e_length = text[0] == '\0' ? 0 : 1;
  Fl::handle(FL_KEYBOARD, &window);
}

void Click(Fl_Window& window, Fl_Widget& widget) {
  Fl::e_x = widget.x() + widget.w() / 2;
  Fl::e_y = widget.y() + widget.h() / 2;
  Fl::e_x_root = window.x() + Fl::e_x;
  Fl::e_y_root = window.y() + Fl::e_y;
  Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
  Fl::e_state = FL_BUTTON1;
  Fl::e_clicks = 0;
  Fl::e_is_click = 1;
  Fl::handle(FL_PUSH, &window);
  Fl::e_state = 0;
  Fl::handle(FL_RELEASE, &window);
}

void SaveScreenshot(Fl_Window& window, const std::string& name) {
  // Drawn off the screen, so windows of other tests on the same display cannot cover it.
  Fl_Image_Surface surface(window.w(), window.h());
  surface.set_current();
  surface.draw(&window);
  std::unique_ptr<Fl_RGB_Image> image(surface.image());
  Fl_Display_Device::display_device()->set_current();
  ASSERT_NE(image, nullptr) << "cannot draw the window " << name;
  ASSERT_EQ(image->d(), 3);
  const auto* pixels = reinterpret_cast<const unsigned char*>(image->data()[0]);
  const auto size = static_cast<std::size_t>(image->w()) * static_cast<std::size_t>(image->h()) * 3;
  const std::filesystem::path folder = VORDA_SCREENSHOT_DIR;
  std::filesystem::create_directories(folder);
  WritePng(folder / (name + ".png"), image->w(), image->h(),
           std::vector<unsigned char>(pixels, pixels + size));
}

std::vector<unsigned long> WindowProperty(Fl_Window& window, const char* name) {
  const Atom atom = XInternAtom(fl_display, name, False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(fl_display, fl_xid(&window), atom, 0, 16, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr) {
    // Format-32 properties come back as an array of longs.
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    values.assign(longs, longs + count);
    XFree(data);
  }
  return values;
}

unsigned long AtomNamed(const char* name) {
  return XInternAtom(fl_display, name, False);
}

DialogScript::DialogScript(gui::Tform2& form, std::vector<Step> steps)
    : form_(form), steps_(std::move(steps)) {
  Fl::add_timeout(tickSeconds, Tick, this);
}

DialogScript::~DialogScript() {
  Fl::remove_timeout(Tick, this);
}

void DialogScript::Tick(void* data) {
  auto* script = static_cast<DialogScript*>(data);
  gui::Tform2& form = script->form_;
  const bool modal = form.RunningModal() && form.shown();
  if (modal && !script->wasModal_) ++script->dialogsSeen_;
  script->wasModal_ = modal;
  if (modal && !script->Finished()) {
    script->idleTicks_ = 0;
    script->steps_[script->next_++](form);
  } else if (modal && ++script->idleTicks_ > giveUpTicks) {
    ADD_FAILURE() << "the dialog still shows after the script ended";
    Fl::handle(FL_CLOSE, &form);
  }
  Fl::repeat_timeout(tickSeconds, Tick, data);
}

DialogScript::Step PressAndNote(std::vector<std::string>& noted, std::string caption) {
  return [&noted, caption](gui::Tform2& form) {
    std::string text;
    for (const auto& line : form.Memo1->Lines()) text += line + "\n";
    noted.push_back(text);
    for (int k = 1; k <= 5; ++k) {
      if (auto* button = form.FindButton("but" + std::to_string(k))) {
        if (caption == button->label()) {
          Click(form, *button);
          return;
        }
      }
    }
    ADD_FAILURE() << "no button '" << caption << "' in: " << text;
    Fl::handle(FL_CLOSE, &form);
  };
}

}  // namespace vorda::testing
