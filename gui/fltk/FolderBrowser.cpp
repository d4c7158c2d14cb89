#include "gui/fltk/FolderBrowser.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "gui/fltk/PushButton.h"
#include "gui/fltk/WindowFont.h"
#include "gui/fltk/WindowManagerHints.h"
#include "platform/Path.h"

namespace vorda::gui {
namespace {

constexpr const char* Up = "..";

// The message window's measures, so that both windows look alike.
constexpr int margin = 10;
constexpr int gap = 6;
constexpr int clientWidth = 340;
constexpr int pathHeight = 21;
constexpr int listHeight = 230;
constexpr int buttonWidth = 70;
constexpr int buttonHeight = 21;
constexpr int buttonGap = 8;

// The folders in `folder`, by name; hidden ones left out, as a file manager shows them.
std::vector<std::string> SubFolders(const std::string& folder) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), &::closedir);
  if (!listing) return names;
  const int fd = ::dirfd(listing.get());
  while (const dirent* entry = ::readdir(listing.get())) {
    if (entry->d_name[0] == '.') continue;
    struct stat info {};
    // A link to a folder is listed: the user may pick where it leads.
    if (::fstatat(fd, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode)) {
      names.emplace_back(entry->d_name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The folder above `folder`, which has no trailing slash; the root is its own.
std::string Parent(const std::string& folder) {
  const std::size_t slash = folder.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

// The user's home folder, as the rest of the installer takes it: $HOME when absolute. A
// relative value would depend on the current folder again.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  return home;
}

// FLTK reads "@" as the start of a symbol in labels; "@@" shows one "@".
std::string PlainLabel(const std::string& text) {
  std::string label;
  for (char c : text) {
    label += c;
    if (c == '@') label += '@';
  }
  return label;
}

class FolderBrowserWindow : public Fl_Double_Window {
 public:
  FolderBrowserWindow(const std::string& instruction, TLanguageCode language)
      : Fl_Double_Window(clientWidth, 0),
        instructionLabel_(PlainLabel(instruction)),
        instruction_(margin, margin, clientWidth - 2 * margin, InstructionHeight()),
        path_(margin, instruction_.y() + instruction_.h() + gap, clientWidth - 2 * margin,
              pathHeight),
        folders_(margin, path_.y() + path_.h() + gap, clientWidth - 2 * margin, listHeight),
        buttons_(0, folders_.y() + folders_.h() + margin, clientWidth, buttonHeight),
        // Takes up the row's growth, so the buttons keep their size at the right.
        spring_(0, buttons_.y(), 1, buttonHeight),
        ok_(clientWidth - margin - 2 * buttonWidth - buttonGap, buttons_.y(), buttonWidth,
            buttonHeight, "OK"),
        cancel_(clientWidth - margin - buttonWidth, buttons_.y(), buttonWidth, buttonHeight,
                ByLanguage(language, "Abbrechen", "Cancel")) {
    buttons_.end();
    buttons_.resizable(spring_);
    end();
    size(clientWidth, buttons_.y() + buttons_.h() + margin);
    // The window manager's caption for this kind of window, as the system's own browser
    // has it; the instruction itself goes inside, where its line break shows.
    label(ByLanguage(language, "Ordner suchen", "Browse for Folder"));
    labelfont(windowFont);
    labelsize(windowFontSize);
    instruction_.label(instructionLabel_.c_str());
    instruction_.align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
    instruction_.labelfont(windowFont);
    instruction_.labelsize(windowFontSize);
    path_.textfont(windowFont);
    path_.textsize(windowFontSize);
    folders_.textfont(windowFont);
    folders_.textsize(windowFontSize);
    for (Fl_Button* button : {static_cast<Fl_Button*>(&ok_), static_cast<Fl_Button*>(&cancel_)}) {
      button->labelfont(windowFont);
      button->labelsize(windowFontSize);
    }
    set_modal();
    resizable(folders_);
    size_range(w(), h());
    // Every click and every move of the selection, also onto the line already selected,
    // so that a double click on it can go into the folder.
    folders_.when(FL_WHEN_CHANGED | FL_WHEN_NOT_CHANGED);
    // Names are shown as they are: no "@" formatting, no columns at tabs.
    folders_.format_char(0);
    folders_.column_char(0);
    folders_.callback(FolderPicked, this);
    ok_.callback(Confirm, this);
    cancel_.callback(Dismiss, this);
    callback(Dismiss, this);  // the window's close button and Escape
  }

  void Open(const std::string& folder) {
    const std::size_t last = folder.find_last_not_of('/');
    current_ = last == std::string::npos ? "/" : folder.substr(0, last + 1);
    path_.value(current_.c_str());
    folders_.clear();
    if (current_ != "/") folders_.add(Up);
    for (const std::string& name : SubFolders(current_)) folders_.add(name.c_str());
    folders_.topline(1);
  }

  const std::optional<std::string>& Chosen() const { return chosen_; }

 private:
  // The instruction's height as it wraps in the window's width, one line at the least.
  int InstructionHeight() {
    fl_open_display();
    fl_font(windowFont, windowFontSize);
    int width = clientWidth - 2 * margin;
    int height = 0;
    fl_measure(instructionLabel_.c_str(), width, height);
    return std::max(height, fl_height());
  }

  // One click picks a folder into the field; a double click, or a click on "..", goes
  // into it.
  static void FolderPicked(Fl_Widget*, void* data) {
    auto* self = static_cast<FolderBrowserWindow*>(data);
    const int line = self->folders_.value();
    if (line == 0) return;
    const std::string name = self->folders_.text(line);
    if (name == Up) {
      self->Open(Parent(self->current_));
      return;
    }
    const std::string folder = JoinPath(self->current_, name);
    if (Fl::event() != FL_KEYBOARD && Fl::event_clicks() != 0) {
      Fl::event_clicks(0);
      self->Open(folder);
      return;
    }
    self->path_.value(folder.c_str());
  }

  static void Confirm(Fl_Widget*, void* data) {
    auto* self = static_cast<FolderBrowserWindow*>(data);
    std::optional<std::string> folder = FolderFromTypedPath(self->path_.value(), HomeFolder());
    // An empty field chooses nothing; a relative path without a home to count from stays
    // in the field for the user to make absolute.
    if (!folder && self->path_.size() != 0) {
      self->path_.take_focus();
      return;
    }
    self->chosen_ = std::move(folder);
    self->hide();
  }

  static void Dismiss(Fl_Widget*, void* data) {
    auto* self = static_cast<FolderBrowserWindow*>(data);
    self->chosen_.reset();
    self->hide();
  }

  std::string instructionLabel_;
  Fl_Box instruction_;
  Fl_Input path_;
  Fl_Hold_Browser folders_;
  Fl_Group buttons_;
  Fl_Box spring_;
  Fl_Return_Button ok_;
  PushButton cancel_;
  std::string current_;
  std::optional<std::string> chosen_;
};

}  // namespace

std::optional<std::string> FolderFromTypedPath(const std::string& typed, const std::string& home) {
  if (typed.empty()) return std::nullopt;
  if (typed.front() == '/') return typed;
  if (home.empty()) return std::nullopt;
  std::string base = home;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string rest = typed;
  if (rest == "~" || rest.starts_with("~/")) rest.erase(0, 1);
  const std::size_t start = rest.find_first_not_of('/');
  if (start == std::string::npos) return base;
  return JoinPath(base, std::string_view(rest).substr(start));
}

std::optional<std::string> RunFolderBrowser(const std::string& start,
                                            const std::string& instruction,
                                            TLanguageCode language) {
  FolderBrowserWindow window(instruction, language);
  window.Open(start);
  window.position((Fl::w() - window.w()) / 2, (Fl::h() - window.h()) / 2);
  window.show();
  PublishLegacyWindowName(window);
  while (window.shown() != 0) Fl::wait();
  return window.Chosen();
}

}  // namespace vorda::gui
