// Asks the X window manager for what the message window needs: a title bar that shows
// the caption only (no close box, no system menu) and a place above other windows.
// Window managers that ignore the hints show their usual frame; nothing fails.
// Call after the window is shown: FLTK makes a new X window at every showing.
#pragma once

#include <FL/Fl_Window.H>

namespace vorda::gui {

void RequestCaptionOnlyTitleBar(Fl_Window& window);
void RequestAlwaysOnTop(Fl_Window& window);

// FLTK hands the UTF-8 caption to WM_NAME as if it were Latin-1, so a window manager that
// reads only WM_NAME shows "BestÃ¤tigen". This sets WM_NAME again in the encodings X
// defines for it (Latin-1 where that suffices, compound text otherwise). Call after every
// showing and every change of the caption.
void PublishLegacyWindowName(Fl_Window& window);

}  // namespace vorda::gui
