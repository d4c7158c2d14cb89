// Conversion between the Windows-1252 code page of payload directory texts and the UTF-8
// the file system and the windows use. Conversions that cannot be done exactly report
// nothing instead of guessing: five bytes of the code page have no character, and most
// of Unicode has no byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorda {

// Nothing when `text` holds one of the five unassigned bytes (81, 8D, 8F, 90, 9D hex).
std::optional<std::string> Windows1252ToUtf8(std::string_view text);

// `text` as UTF-8 that is safe to show on a terminal: control characters (00-1F, 7F hex)
// and the unassigned bytes appear as \xNN, so a damaged name cannot move the cursor or
// rewrite what was shown before it.
std::string Windows1252ToPrintable(std::string_view text);

// Nothing when `text` is not valid UTF-8 or holds a character the code page lacks.
std::optional<std::string> Utf8ToWindows1252(std::string_view text);

}  // namespace vorda
