// Text at the Windows API boundary: our strings are UTF-8, the W functions take UTF-16.
// Conversion never fails: bytes that are not UTF-8 become U+FFFD, as the system does.
#pragma once

#include <string>
#include <string_view>

namespace vorda::win32 {

std::wstring ToWide(std::string_view utf8);
std::string ToUtf8(std::wstring_view wide);

// The system's text for an error code of GetLastError, in UTF-8, without the line break.
std::string SystemErrorText(unsigned long error);

}  // namespace vorda::win32
