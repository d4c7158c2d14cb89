/*
 * Converts between UTF-8 and UTF-16 and turns system error codes into UTF-8 text. Both conversions
 * ask Windows for the length first, then fill a string of that size; empty or oversized input
 * gives an empty string.
 */
#include "platform/win32/WideText.h"

#include <limits>

#include "platform/win32/WindowsApi.h"

namespace vorda::win32 {

std::wstring ToWide(std::string_view utf8) {
  if (utf8.empty()) return {};
  if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
  int length = static_cast<int>(utf8.size());
  // With an explicit length no terminator is counted: the two UTF-8 bytes of "é" give needed = 1.
  int needed = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), needed);
  return wide;
}

std::string ToUtf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  if (wide.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
  int length = static_cast<int>(wide.size());
  int needed = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string utf8(static_cast<std::size_t>(needed), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), needed, nullptr, nullptr);
  return utf8;
}

std::string SystemErrorText(unsigned long error) {
  wchar_t* buffer = nullptr;
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text;
  if (length > 0 && buffer != nullptr) text.assign(buffer, length);
  // FORMAT_MESSAGE_ALLOCATE_BUFFER had the system allocate the text, which the caller must free
  // with LocalFree.
  if (buffer != nullptr) ::LocalFree(buffer);
  // System messages usually end in a line break, which would split the line they are put into.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  // Where no message was found, code 123456 gives "error 123456".
  if (text.empty()) return "error " + std::to_string(error);
  return ToUtf8(text);
}

}  // namespace vorda::win32
