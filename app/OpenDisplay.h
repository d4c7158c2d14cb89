// Opens the connection to the display before any window is made, so that a start without
// a display ends with our own words (how to install without windows) instead of the
// toolkit's. Kept apart from main: the toolkit's X11 header defines macros that clash
// with our names.
#pragma once

#include <string>

namespace vorda {

// True when the display is open. Without DISPLAY it returns false; when the display
// named there cannot be opened it prints `noDisplayText` and ends the program with
// `exitStatus`.
bool OpenDisplay(const std::string& noDisplayText, int exitStatus);

}  // namespace vorda
