// Freedesktop desktop entries as the product's shortcut: reading the program an entry
// starts, and writing the entry that starts a program. The text read comes from a file
// anyone may have written: it is parsed once here, and anything that is not a well-formed
// entry gives the empty text. Writing quotes and escapes every value, so a path with
// blanks, quotes, dollars or percent signs starts exactly that path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorda {

// The program path of the Exec key in the "Desktop Entry" group, unescaped, unquoted and
// without arguments; empty when the text is no desktop entry, has no Exec key, or the
// program is not an absolute path.
std::string DesktopEntryProgram(std::string_view text);

// Whether the text is well-formed UTF-8, as every value of a desktop entry must be.
bool IsUtf8(std::string_view text);

// What a menu needs to start an installed program.
struct ApplicationEntry {
  std::string name;           // the menu's label
  std::string program;        // absolute path, started without arguments
  std::string workingFolder;  // absolute path, or empty for none
  std::string icon;           // absolute path of an image file, or empty for none
};

// The text of a desktop entry of type Application; nothing when a value cannot be written
// in one (not UTF-8, a control character other than tab, line feed or carriage return, a
// relative program or folder, an empty name).
std::optional<std::string> DesktopEntryText(const ApplicationEntry& entry);

}  // namespace vorda
