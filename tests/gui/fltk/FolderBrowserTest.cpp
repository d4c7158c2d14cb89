// The folder browser, answered from inside the test.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/fltk/FltkUserInterface.h"
#include "gui/fltk/FolderBrowser.h"
#include "gui/fltk/Form2.h"
#include "gui/fltk/WindowFont.h"
#include "install/DirectoryChecks.h"
#include "tests/gui/fltk/GuiDriver.h"
#include "tests/support/TempDir.h"

namespace vorda {
namespace {

template <typename Widget>
void FindAll(Fl_Group& group, std::vector<Widget*>& found) {
  // Goes depth first in the order of the children. The cast also matches derived classes, so a
  // search for Fl_Button finds an Fl_Return_Button too.
  for (int i = 0; i < group.children(); ++i) {
    if (auto* widget = dynamic_cast<Widget*>(group.child(i))) found.push_back(widget);
    // as_group() gives null for a widget that is not a group, which ends the descent.
    if (auto* inner = group.child(i)->as_group()) FindAll(*inner, found);
  }
}

template <typename Widget>
Widget* FindChild(Fl_Group& group) {
  // Same walk as FindAll, but it stops at the first match. Returns null when there is none, so
  // callers have to check where that can happen.
  for (int i = 0; i < group.children(); ++i) {
    if (auto* widget = dynamic_cast<Widget*>(group.child(i))) return widget;
    if (auto* inner = group.child(i)->as_group()) {
      if (Widget* found = FindChild<Widget>(*inner)) return found;
    }
  }
  return nullptr;
}

// The instruction above the list: the one box with a label.
std::string InstructionShown(Fl_Group& group) {
  // Looks at direct children only and passes over boxes without text, which may be there just for
  // the layout.
  for (int i = 0; i < group.children(); ++i) {
    auto* box = dynamic_cast<Fl_Box*>(group.child(i));
    if (box != nullptr && box->label() != nullptr && box->label()[0] != '\0') return box->label();
  }
  return "(no instruction)";
}

// Calls `answer` with the browser's window once it shows; closes it should nothing end it.
class BrowserScript {
 public:
  // The timer is set before BrowseForFolder is called and fires inside the event loop of that
  // call, which is how the test gets to act while the call blocks.
  explicit BrowserScript(std::function<void(Fl_Window&)> answer) : answer_(std::move(answer)) {
    Fl::add_timeout(0.05, Tick, this);
  }
  // A tick still waiting would otherwise run with a pointer to a destroyed script. Passing this
  // limits the removal to the timer of this object.
  ~BrowserScript() { Fl::remove_timeout(Tick, this); }
  std::string caption;
  std::string instruction;
  bool answered = false;
  // Counts the ticks on which the browser was showing. At 0.05 seconds apart, the limit of 100 is
  // about five seconds.
  int ticks = 0;

 private:
  // Static because an FLTK timeout takes a plain function and a data pointer, which carries the
  // script.
  static void Tick(void* data) {
    auto* script = static_cast<BrowserScript*>(data);
    Fl_Window* browser = nullptr;
    for (Fl_Window* window = Fl::first_window(); window != nullptr;
         window = Fl::next_window(window)) {
      // The browser is recognised as a shown window that is not the message form. Tests using this
      // class must therefore not have another kind of window open.
      if (dynamic_cast<gui::Tform2*>(window) == nullptr && window->shown()) browser = window;
    }
    if (browser != nullptr) {
      // Hiding the browser lets the blocked call return, so the test fails and does not hang. No
      // new timeout is set on this path.
      if (++script->ticks > 100) {
        ADD_FAILURE() << "the browser did not close";
        browser->hide();
        return;
      }
      // The answer is given once. Later ticks just count towards the limit until the browser has
      // closed.
      if (!script->answered) {
        script->answered = true;
        script->caption = browser->label() != nullptr ? browser->label() : "";
        script->instruction = InstructionShown(*browser);
        script->answer_(*browser);
      }
    }
    // An FLTK timeout fires a single time, so it has to be set again for the next tick.
    Fl::repeat_timeout(0.05, Tick, data);
  }
  std::function<void(Fl_Window&)> answer_;
};

// The folders listed, in order, and the path in the field.
struct Shown {
  // Holds the ".." line too, where there is one.
  std::vector<std::string> folders;
  std::string path;
};

Shown WhatItShows(Fl_Window& window) {
  Shown shown;
  auto* list = FindChild<Fl_Hold_Browser>(window);
  auto* input = FindChild<Fl_Input>(window);
  // Reports the failure and returns an empty Shown, so the caller can go on to close the browser.
  if (list == nullptr || input == nullptr) {
    ADD_FAILURE() << "no list or no path field";
    return shown;
  }
  // Lines of an FLTK browser are numbered from 1, and size() is the last of them.
  for (int line = 1; line <= list->size(); ++line) shown.folders.emplace_back(list->text(line));
  shown.path = input->value();
  return shown;
}

// Clicks the line of `name`, twice for a double click.
void Click(Fl_Window& window, const std::string& name, bool twice) {
  auto* list = FindChild<Fl_Hold_Browser>(window);
  // Leaves just this helper; the calling test goes on.
  ASSERT_NE(list, nullptr);
  for (int line = 1; line <= list->size(); ++line) {
    if (name == list->text(line)) {
      // Selects the line and runs the callback directly, with no mouse event. event_clicks is 0
      // for a single click and 1 for a double one, and has to be set before the callback, which
      // can read it.
      list->value(line);
      Fl::event_clicks(twice ? 1 : 0);
      list->do_callback();
      return;
    }
  }
  ADD_FAILURE() << name << " is not listed";
}

TEST(FolderBrowserTest, ListsFoldersToPickAndToGoInto) {
  testing::TempDir temp;
  const std::filesystem::path root = temp.Path();
  std::filesystem::create_directories(root / "Ziel" / "Unter");
  std::filesystem::create_directory(root / "Andere");
  // A browser line starting with @ is by default read as a format code, @b being bold. The name
  // must be listed as it stands.
  std::filesystem::create_directory(root / "@b fett");
  std::filesystem::create_directory(root / ".versteckt");
  std::ofstream(root / "datei.txt") << "no folder";
  gui::Tform2 form;
  gui::FltkUserInterface ui(form);

  std::vector<Shown> seen;
  BrowserScript script([&](Fl_Window& window) {
    // Five snapshots are taken: at the start, with Ziel picked, inside Ziel, back in the root, and
    // with Unter picked.
    seen.push_back(WhatItShows(window));
    testing::SaveScreenshot(window, "folder-browser");
    Click(window, "Ziel", false);  // picked: into the field
    seen.push_back(WhatItShows(window));
    Click(window, "Ziel", true);  // a double click goes into it
    seen.push_back(WhatItShows(window));
    // A single click is enough for "..", while other folders are entered by a double click.
    Click(window, "..", false);  // and ".." back out
    seen.push_back(WhatItShows(window));
    Click(window, "Ziel", true);
    Click(window, "Unter", false);
    seen.push_back(WhatItShows(window));
    FindChild<Fl_Return_Button>(window)->do_callback();
  });
  const std::optional<std::string> chosen = ui.BrowseForFolder(root.string(), "Folder?");
  const std::string r = root.string();
  // The elements are read by index below, so a wrong count has to stop the test.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].folders, (std::vector<std::string>{"..", "@b fett", "Andere", "Ziel"}))
      << "no file and no hidden folder";
  EXPECT_EQ(seen[0].path, r);
  EXPECT_EQ(seen[1].path, r + "/Ziel");
  EXPECT_EQ(seen[2].folders, (std::vector<std::string>{"..", "Unter"}));
  // The same path as after the single click. What the double click changes is the list.
  EXPECT_EQ(seen[2].path, r + "/Ziel");
  EXPECT_EQ(seen[3].folders, seen[0].folders);
  EXPECT_EQ(seen[3].path, r);
  EXPECT_EQ(seen[4].path, r + "/Ziel/Unter");
  EXPECT_EQ(chosen, r + "/Ziel/Unter");
}

TEST(FolderBrowserTest, TheRootHasNoWayUp) {
  gui::Tform2 form;
  gui::FltkUserInterface ui(form);
  Shown shown;
  BrowserScript script([&](Fl_Window& window) {
    shown = WhatItShows(window);
    Fl::handle(FL_CLOSE, &window);
  });
  EXPECT_EQ(ui.BrowseForFolder("/", "Folder?"), std::nullopt);
  EXPECT_EQ(shown.path, "/");
  // front() must not be called on an empty list.
  ASSERT_FALSE(shown.folders.empty());
  EXPECT_NE(shown.folders.front(), "..");
  // Relies on the machine having /tmp.
  EXPECT_NE(std::find(shown.folders.begin(), shown.folders.end(), "tmp"), shown.folders.end());
}

TEST(FolderBrowserTest, ReturnsTheChosenFolderOrNothing) {
  testing::TempDir temp;
  const std::filesystem::path target = temp.Path() / "Ziel";
  std::filesystem::create_directory(target);
  gui::Tform2 form;
  gui::FltkUserInterface ui(form);

  // A trailing slash makes no difference: both spellings must give the folder without it.
  for (const std::string& typed : {target.string(), target.string() + "/"}) {
    SCOPED_TRACE("a folder typed and confirmed: " + typed);
    BrowserScript script([&](Fl_Window& window) {
      Fl_Input* input = FindChild<Fl_Input>(window);
      Fl_Return_Button* ok = FindChild<Fl_Return_Button>(window);
      // A failed ASSERT leaves just the lambda. The tick limit of BrowserScript then closes the
      // browser, so BrowseForFolder still returns.
      ASSERT_NE(input, nullptr);
      ASSERT_NE(ok, nullptr);
      input->value(typed.c_str());
      ok->do_callback();
    });
    const std::optional<std::string> chosen =
        ui.BrowseForFolder(temp.Path().string(), "Bitte wählen Sie\n\rdas Zielverzeichnis");
    // The "\n\r" of the message texts must arrive in the label as a plain "\n".
    EXPECT_EQ(script.instruction, "Bitte wählen Sie\ndas Zielverzeichnis");
    EXPECT_EQ(chosen, target.string());
  }
  {
    SCOPED_TRACE("OK with no folder picked");
    BrowserScript script([](Fl_Window& window) {
      Fl_Return_Button* ok = FindChild<Fl_Return_Button>(window);
      ASSERT_NE(ok, nullptr);
      ok->do_callback();
    });
    // Browsing starts at "/" and nothing is picked or typed, so OK gives no folder. The browser
    // has to close by itself, or the tick limit would report a failure.
    EXPECT_EQ(ui.BrowseForFolder("/", "Folder?"), std::nullopt);
    EXPECT_EQ(script.instruction, "Folder?");
  }
  {
    SCOPED_TRACE("closed without a choice");
    BrowserScript script([](Fl_Window& window) { Fl::handle(FL_CLOSE, &window); });
    EXPECT_EQ(ui.BrowseForFolder(temp.Path().string(), "Folder?"), std::nullopt);
    EXPECT_EQ(script.instruction, "Folder?");
  }
}

// $HOME for one case; unset for nothing.
class ScopedHome {
 public:
  explicit ScopedHome(const std::optional<std::string>& home) {
    // The value is copied at once, because the pointer from getenv may become invalid when the
    // environment changes.
    if (const char* saved = std::getenv("HOME")) saved_ = saved;
    if (home) {
      ::setenv("HOME", home->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  // Puts back the earlier state, including "not set", so the cases do not affect what runs after
  // them.
  ~ScopedHome() {
    if (saved_) {
      ::setenv("HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  // A copy would restore HOME a second time, possibly in the middle of another case.
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

 private:
  // Empty when HOME was not set to begin with.
  std::optional<std::string> saved_;
};

TEST(FolderBrowserTest, ShowsTheInstructionInsideInTheRunsLanguage) {
  // What the interface shows before the browser opens, as the browser takes its language from
  // that.
  enum class Before { Nothing, Message, Progress };
  struct Case {
    const char* name;
    Before before;
    TLanguageCode language;  // of what was shown before, and of the instruction
    const char* caption;
    std::vector<std::string> buttons;
    const char* screenshot;
  } cases[] = {
      {"German message before",
       Before::Message,
       langGerman,
       "Ordner suchen",
       {"OK", "Abbrechen"},
       "folder-browser-de"},
      {"English message before",
       Before::Message,
       langEnglish,
       "Browse for Folder",
       {"OK", "Cancel"},
       "folder-browser-en"},
      {"English progress after a German message",
       Before::Progress,
       langEnglish,
       "Browse for Folder",
       {"OK", "Cancel"},
       nullptr},
      {"nothing shown yet: the run's default",
       Before::Nothing,
       langGerman,
       "Ordner suchen",
       {"OK", "Abbrechen"},
       nullptr},
  };
  testing::TempDir temp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gui::Tform2 form;
    gui::FltkUserInterface ui(form);
    if (c.before != Before::Nothing) {
      testing::DialogScript script(form, {[](gui::Tform2& f) { testing::PressKey(f, FL_Enter); }});
      // In the progress case the message is German and the progress English. An English browser
      // then shows that the latest display decides, not the first.
      const TLanguageCode message = c.before == Before::Progress ? langGerman : c.language;
      ui.MessageDialog("Welches Verzeichnis?", dkInstaller, dbOk, message);
    }
    if (c.before == Before::Progress) {
      ui.ShowProgress("Copying files...", 10, c.language, ProgressKind::Copying);
      ui.HideProgress();
    }
    const std::string title = BrowseTitle(c.language);
    const std::vector<std::string> lines = SplitMessageLines(title);
    // Both lines are used by index below.
    ASSERT_EQ(lines.size(), 2u);
    std::vector<std::string> buttons;
    int instructionBottom = 0;
    int instructionHeight = 0;
    int pathTop = 0;
    // The measurements are taken while the browser is open, since its widgets may be gone once
    // BrowseForFolder returns.
    BrowserScript script([&](Fl_Window& window) {
      std::vector<Fl_Button*> found;
      FindAll(window, found);
      // The labels come in the order of the children, and the cases expect OK before the cancel
      // button.
      for (Fl_Button* button : found) buttons.emplace_back(button->label());
      std::vector<Fl_Box*> boxes;
      FindAll(window, boxes);
      for (Fl_Box* box : boxes) {
        if (box->label() == nullptr || box->label()[0] == '\0') continue;
        instructionBottom = box->y() + box->h();
        instructionHeight = box->h();
      }
      pathTop = FindChild<Fl_Input>(window)->y();
      if (c.screenshot != nullptr) testing::SaveScreenshot(window, c.screenshot);
      Fl::handle(FL_CLOSE, &window);
    });
    EXPECT_EQ(ui.BrowseForFolder(temp.Path().string(), title), std::nullopt);
    EXPECT_EQ(script.caption, c.caption);
    EXPECT_EQ(script.instruction, lines[0] + "\n" + lines[1]) << "both lines, inside";
    EXPECT_EQ(buttons, c.buttons);
    // y grows downwards, so the instruction has to end at or above the top of the path field.
    EXPECT_LE(instructionBottom, pathTop) << "above the path field and the list";
    EXPECT_GE(instructionHeight, 2 * gui::windowFontSize) << "room for both lines";
  }
}

TEST(FolderBrowserTest, TypedPathsCountFromTheHomeFolder) {
  testing::TempDir temp;
  // This folder is not created: a typed path may name one that does not exist yet.
  const std::string home = (temp.Path() / "Heim").string();
  // "~" and "~/" stand for the home folder, and a relative path is joined to it. "~Programme" is
  // an ordinary relative name. An absolute path needs no home. Where the home is unset or itself
  // relative, the other forms give no folder.
  struct Case {
    const char* typed;
    std::optional<std::string> home;
    std::optional<std::string> chosen;  // nothing: the browser stays open on OK
  } cases[] = {
      {"~/Programme", home, home + "/Programme"},
      {"~", home, home},
      {"~/", home, home},
      {"Programme/VORDA", home, home + "/Programme/VORDA"},
      {"Programme", home + "/", home + "/Programme"},
      {"~Programme", home, home + "/~Programme"},
      {"/opt/VORDA", home, "/opt/VORDA"},
      {"/opt/VORDA/", home, "/opt/VORDA"},
      {"/opt/VORDA", std::nullopt, "/opt/VORDA"},
      {"~/Programme", std::nullopt, std::nullopt},
      {"Programme", std::string("relative/home"), std::nullopt},
  };
  gui::Tform2 form;
  gui::FltkUserInterface ui(form);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " with HOME " + c.home.value_or("unset"));
    // Set before the browser opens, and restored at the end of the round, after the checks.
    ScopedHome scopedHome(c.home);
    bool openAfterOk = false;
    BrowserScript script([&](Fl_Window& window) {
      Fl_Input* input = FindChild<Fl_Input>(window);
      ASSERT_NE(input, nullptr);
      input->value(c.typed);
      FindChild<Fl_Return_Button>(window)->do_callback();
      // Read right after the callback: OK hides the browser if it accepted the path. If not, the
      // close event ends it here, as it would otherwise stay open until the tick limit.
      openAfterOk = window.shown() != 0;
      if (openAfterOk) Fl::handle(FL_CLOSE, &window);
    });
    EXPECT_EQ(ui.BrowseForFolder(temp.Path().string(), "Folder?"), c.chosen);
    // The browser stays open exactly when no folder came out of the typed path.
    EXPECT_EQ(openAfterOk, !c.chosen.has_value());
  }
}

// Calls the path function directly, without a window. Repeated slashes are merged, so
// "~//Programme" at "/home/u//" gives "/home/u/Programme", and a home of "/" does not lead to a
// double slash. "/" itself keeps its slash, and "./" is left in the path.
TEST(FolderBrowserTest, TypedPathAtTheEdges) {
  struct Case {
    const char* typed;
    const char* home;
    std::optional<std::string> folder;
  } cases[] = {
      {"", "/home/u", std::nullopt},
      {"Programme", "/", "/Programme"},
      {"~", "/", "/"},
      {"~//Programme", "/home/u//", "/home/u/Programme"},
      {"./Programme", "/home/u", "/home/u/./Programme"},
      {"../Programme", "", std::nullopt},
      {"/", "", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " at home " + c.home);
    EXPECT_EQ(gui::FolderFromTypedPath(c.typed, c.home), c.folder);
  }
}

}  // namespace
}  // namespace vorda
