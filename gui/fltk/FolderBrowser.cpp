#include "gui/fltk/FolderBrowser.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/Path.h"

namespace vorda::gui {
namespace {

constexpr const char* Up = "..";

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

class FolderBrowserWindow : public Fl_Double_Window {
 public:
  explicit FolderBrowserWindow(const std::string& title)
      : Fl_Double_Window(420, 360),
        path_(10, 10, 400, 25),
        folders_(10, 45, 400, 265),
        ok_(230, 320, 85, 30, "OK"),
        cancel_(325, 320, 85, 30, "Cancel") {
    copy_label(title.c_str());
    end();
    set_modal();
    resizable(folders_);
    // Every click and every move of the selection, also onto the line already selected,
    // so that a double click on it can go into the folder.
    folders_.when(FL_WHEN_CHANGED | FL_WHEN_NOT_CHANGED);
    // Names are shown as they are: no "@" formatting, no columns at tabs.
    folders_.format_char(0);
    folders_.column_char(0);
    folders_.callback(FolderPicked, this);
    ok_.callback(Close, this);
    cancel_.callback(Close, this);
    callback(Close, this);  // the window's close button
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

  std::optional<std::string> Chosen() const {
    if (!chosen_) return std::nullopt;
    return std::string(path_.value());
  }

 private:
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

  static void Close(Fl_Widget* widget, void* data) {
    auto* self = static_cast<FolderBrowserWindow*>(data);
    self->chosen_ = widget == &self->ok_;
    self->hide();
  }

  Fl_Input path_;
  Fl_Hold_Browser folders_;
  Fl_Return_Button ok_;
  Fl_Button cancel_;
  std::string current_;
  bool chosen_ = false;
};

}  // namespace

std::optional<std::string> RunFolderBrowser(const std::string& start, const std::string& title) {
  FolderBrowserWindow window(title);
  window.Open(start);
  window.position((Fl::w() - window.w()) / 2, (Fl::h() - window.h()) / 2);
  window.show();
  while (window.shown() != 0) Fl::wait();
  return window.Chosen();
}

}  // namespace vorda::gui
