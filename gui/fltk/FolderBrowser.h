// The Linux folder browser, of plain FLTK widgets: the instruction above the rest, the
// folder's path, to read or to type, the folders in it, OK and Cancel in the run's
// language. FLTK's own file chooser did the same, but brought its file browser, menus,
// icons and favourites with it, about 86 KB of a stub that is meant to stay small.
#pragma once

#include <optional>
#include <string>

#include "dialog/Dialog.h"

namespace vorda::gui {

// Shows the browser at `start` with `instruction` (plain line breaks) above the list and
// waits. Returns the folder in its path field, made absolute by FolderFromTypedPath against
// the home folder ($HOME when absolute), when OK was pressed; nothing when it was cancelled
// or closed. OK on a relative path while no home folder is known keeps the browser open.
std::optional<std::string> RunFolderBrowser(const std::string& start,
                                            const std::string& instruction, TLanguageCode language);

// The folder a typed path names, as a shell's user would read it: "~" alone or before a
// "/" is `home`, and any other relative path counts from `home` (not from the installer's
// current folder, which the user neither sees nor chose); an absolute path stays as typed.
// Nothing for an empty path, and for a relative one when `home` is empty. "~name" is a
// folder of that name, not another user's home.
std::optional<std::string> FolderFromTypedPath(const std::string& typed, const std::string& home);

}  // namespace vorda::gui
