// Reads the program a freedesktop desktop entry starts, so that a desktop entry can serve
// as the product's shortcut. The text comes from a file anyone may have written: it is
// parsed once here, and anything that is not a well-formed entry gives the empty text.
#pragma once

#include <string>
#include <string_view>

namespace vorda {

// The program path of the Exec key in the "Desktop Entry" group, unescaped, unquoted and
// without arguments; empty when the text is no desktop entry, has no Exec key, or the
// program is not an absolute path.
std::string DesktopEntryProgram(std::string_view text);

}  // namespace vorda
