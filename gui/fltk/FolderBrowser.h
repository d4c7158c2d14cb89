// The Linux folder browser, of plain FLTK widgets: the folder's path, to read or to type,
// the folders in it, OK and Cancel; the window's title is the instruction. FLTK's own file
// chooser did the same, but brought its file browser, menus, icons and favourites with it,
// about 86 KB of a stub that is meant to stay small.
#pragma once

#include <optional>
#include <string>

namespace vorda::gui {

// Shows the browser at `start` and waits; the path in its field when OK was pressed,
// nothing when it was cancelled or closed.
std::optional<std::string> RunFolderBrowser(const std::string& start, const std::string& title);

}  // namespace vorda::gui
