#include "payload/PayloadEntry.h"

#include <limits>

#include "payload/Windows1252.h"
#include "platform/Path.h"

namespace vorda {
namespace {

bool IsFolderSeparator(char c) {
  return c == '\\' || c == '/';
}

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::string EntryName(const std::string& entry) {
  auto semicolon = entry.find(';');
  if (semicolon == std::string::npos) return {};
  return entry.substr(0, semicolon);
}

std::int64_t EntrySize(const std::string& entry) {
  auto semicolon = entry.find(';');
  std::size_t pos = semicolon == std::string::npos ? 0 : semicolon + 1;
  while (pos < entry.size() && entry[pos] == ' ') ++pos;
  constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (; pos < entry.size() && entry[pos] >= '0' && entry[pos] <= '9'; ++pos) {
    int digit = entry[pos] - '0';
    // A number too large for any file saturates; the chunk check rejects it.
    if (value > (limit - digit) / 10) return limit;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::string> PayloadEntryPath(std::string_view storedName) {
  if (storedName.empty() || storedName.find('\0') != std::string_view::npos) return std::nullopt;
  if (IsFolderSeparator(storedName.front())) return std::nullopt;
  if (storedName.size() >= 2 && IsAsciiLetter(storedName[0]) && storedName[1] == ':') {
    return std::nullopt;
  }
  auto utf8 = Windows1252ToUtf8(storedName);
  if (!utf8) return std::nullopt;

  std::string path;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = start;
    while (end < utf8->size() && !IsFolderSeparator((*utf8)[end])) ++end;
    std::string_view component(utf8->data() + start, end - start);
    if (component.empty() || component == "." || component == "..") return std::nullopt;
    if (!path.empty()) path += PathSeparator;
    path += component;
    if (end == utf8->size()) break;
    start = end + 1;
  }
  return path;
}

}  // namespace vorda
