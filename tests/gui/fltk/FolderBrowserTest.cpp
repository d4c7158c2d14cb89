// The folder browser: FLTK's chooser in directory mode, answered from inside the test.
#include <FL/Fl.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "gui/fltk/FltkUserInterface.h"
#include "gui/fltk/Form2.h"
#include "tests/support/TempDir.h"

namespace vorda {
namespace {

template <typename Widget>
Widget* FindChild(Fl_Group& group) {
  for (int i = 0; i < group.children(); ++i) {
    if (auto* widget = dynamic_cast<Widget*>(group.child(i))) return widget;
    if (auto* inner = group.child(i)->as_group()) {
      if (Widget* found = FindChild<Widget>(*inner)) return found;
    }
  }
  return nullptr;
}

// Calls `answer` with the browser's window once it shows; closes it should nothing end it.
class BrowserScript {
 public:
  explicit BrowserScript(std::function<void(Fl_Window&)> answer) : answer_(std::move(answer)) {
    Fl::add_timeout(0.05, Tick, this);
  }
  ~BrowserScript() { Fl::remove_timeout(Tick, this); }
  std::string title;
  int ticks = 0;

 private:
  static void Tick(void* data) {
    auto* script = static_cast<BrowserScript*>(data);
    Fl_Window* browser = nullptr;
    for (Fl_Window* window = Fl::first_window(); window != nullptr;
         window = Fl::next_window(window)) {
      if (dynamic_cast<gui::Tform2*>(window) == nullptr && window->shown()) browser = window;
    }
    if (browser != nullptr) {
      if (++script->ticks > 100) {
        ADD_FAILURE() << "the browser did not close";
        browser->hide();
        return;
      }
      if (script->title.empty()) {
        script->title = browser->label() != nullptr ? browser->label() : "";
        script->answer_(*browser);
      }
    }
    Fl::repeat_timeout(0.05, Tick, data);
  }
  std::function<void(Fl_Window&)> answer_;
};

TEST(FolderBrowserTest, ReturnsTheChosenFolderOrNothing) {
  testing::TempDir temp;
  const std::filesystem::path target = temp.Path() / "Ziel";
  std::filesystem::create_directory(target);
  gui::Tform2 form;
  gui::FltkUserInterface ui(form);

  for (const std::string& typed : {target.string(), target.string() + "/"}) {
    SCOPED_TRACE("a folder typed and confirmed: " + typed);
    BrowserScript script([&](Fl_Window& window) {
      Fl_File_Input* input = FindChild<Fl_File_Input>(window);
      Fl_Return_Button* ok = FindChild<Fl_Return_Button>(window);
      ASSERT_NE(input, nullptr);
      ASSERT_NE(ok, nullptr);
      input->value(typed.c_str());
      ok->do_callback();
    });
    const std::optional<std::string> chosen =
        ui.BrowseForFolder(temp.Path().string(), "Bitte wählen Sie\n\rdas Zielverzeichnis");
    EXPECT_EQ(script.title, "Bitte wählen Sie\ndas Zielverzeichnis");
    EXPECT_EQ(chosen, target.string());
  }
  {
    SCOPED_TRACE("OK with no folder picked");
    BrowserScript script([](Fl_Window& window) {
      Fl_Return_Button* ok = FindChild<Fl_Return_Button>(window);
      ASSERT_NE(ok, nullptr);
      ok->do_callback();
    });
    EXPECT_EQ(ui.BrowseForFolder("/", "Folder?"), std::nullopt);
    EXPECT_EQ(script.title, "Folder?");
  }
  {
    SCOPED_TRACE("closed without a choice");
    BrowserScript script([](Fl_Window& window) { Fl::handle(FL_CLOSE, &window); });
    EXPECT_EQ(ui.BrowseForFolder(temp.Path().string(), "Folder?"), std::nullopt);
    EXPECT_EQ(script.title, "Folder?");
  }
}

}  // namespace
}  // namespace vorda
