#include "payload/PayloadEntry.h"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "payload/Product.h"
#include "payload/Windows1252.h"
#include "platform/Path.h"

namespace vorda {

// The uninstaller of this build is among the names a payload may not take.
static_assert(std::ranges::find(OwnFileNames, UninstallerName) != std::end(OwnFileNames));

namespace {

bool IsFolderSeparator(char c) {
  return c == '\\' || c == '/';
}

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsControl(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// How a name's bytes are read: a stored name's, or a path's as it is written to disk.
enum class Encoding { Windows1252, Utf8 };

// Windows opens a device for these whatever extension follows, and ignores blanks
// before the extension. The superscript digits one, two and three count too.
bool IsDeviceName(std::string_view component, Encoding encoding) {
  std::string_view base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  std::string upper;
  for (char c : base) upper += AsciiUpper(c);
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (upper == device) return true;
  }
  if (upper.size() < 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0)) {
    return false;
  }
  const std::string_view digit = std::string_view(upper).substr(3);
  if (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') return true;
  for (char superscript : {'\xB9', '\xB2', '\xB3'}) {
    // U+00B9, U+00B2, U+00B3: one byte in Windows-1252, C2 and that byte in UTF-8.
    const std::string written =
        encoding == Encoding::Utf8 ? std::string{'\xC2', superscript} : std::string{superscript};
    if (digit == written) return true;
  }
  return false;
}

// A component Windows would store under another name, or not as a file at all: it drops
// trailing dots and blanks, and reads ":" as the start of a stream.
bool IsWindowsComponent(std::string_view component, Encoding encoding) {
  if (component.back() == '.' || component.back() == ' ') return false;
  if (component.find(':') != std::string_view::npos) return false;
  return !IsDeviceName(component, encoding);
}

// Windows-1252 letters folded the way NTFS compares names: ASCII, the Latin-1 letters
// and the four pairs in 80-9F hex.
char FoldCase(char c) {
  auto byte = static_cast<unsigned char>(c);
  if (byte >= 'A' && byte <= 'Z') return static_cast<char>(byte + 0x20);
  if (byte >= 0xC0 && byte <= 0xDE && byte != 0xD7) return static_cast<char>(byte + 0x20);
  switch (byte) {
    case 0x8A:
    case 0x8C:
    case 0x8E:
      return static_cast<char>(byte + 0x10);
    case 0x9F:
      return '\xFF';
    default:
      return c;
  }
}

// Stored names as keys, compared as the file system compares them: "/" and "\" alike,
// and under the Windows rules without case.
struct NameKey {
  NameRules rules;

  char Fold(char c) const {
    if (IsFolderSeparator(c)) return '\\';
    return rules == NameRules::Windows ? FoldCase(c) : c;
  }
  std::size_t operator()(std::string_view name) const {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (char c : name) hash = (hash ^ static_cast<unsigned char>(Fold(c))) * 1099511628211ull;
    return static_cast<std::size_t>(hash);
  }
  bool operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (Fold(a[i]) != Fold(b[i])) return false;
    }
    return true;
  }
};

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

std::optional<std::string> PayloadEntryPath(std::string_view storedName, NameRules rules) {
  if (storedName.empty()) return std::nullopt;
  for (char c : storedName) {
    if (IsControl(c)) return std::nullopt;
  }
  if (IsFolderSeparator(storedName.front())) return std::nullopt;
  if (storedName.size() >= 2 && IsAsciiLetter(storedName[0]) && storedName[1] == ':') {
    return std::nullopt;
  }
  std::string path;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = storedName.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = storedName.size();
    std::string_view component = storedName.substr(start, end - start);
    if (component.empty() || component == "." || component == "..") return std::nullopt;
    if (rules == NameRules::Windows && !IsWindowsComponent(component, Encoding::Windows1252)) {
      return std::nullopt;
    }
    auto utf8 = Windows1252ToUtf8(component);
    if (!utf8) return std::nullopt;
    if (start > 0) path += PathSeparator;
    path += *utf8;
    if (end == storedName.size()) break;
    start = end + 1;
  }
  path.shrink_to_fit();  // a checked directory keeps thousands of these
  return path;
}

bool IsPlainRelativePath(std::string_view path, NameRules rules) {
  if (path.empty() || std::ranges::any_of(path, IsControl)) return false;
  const bool windows = rules == NameRules::Windows;
  auto isSeparator = [windows](char c) { return c == '/' || (windows && c == '\\'); };
  std::size_t start = 0;
  for (;;) {
    std::size_t end = start;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    std::string_view component = path.substr(start, end - start);
    if (component.empty() || component == "." || component == "..") return false;
    if (windows && !IsWindowsComponent(component, Encoding::Utf8)) return false;
    if (end == path.size()) return true;
    start = end + 1;
  }
}

bool ComponentsFit(std::string_view path, NameRules rules) {
  std::size_t start = 0;
  for (;;) {
    std::size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view component = path.substr(start, end - start);
    bool fits = rules == NameRules::Windows ? WindowsPathRules::ComponentFits(component)
                                            : PosixPathRules::ComponentFits(component);
    if (!fits) return false;
    if (end == path.size()) return true;
    start = end + 1;
  }
}

std::string_view ComponentLengthUnit(NameRules rules) {
  return rules == NameRules::Windows ? "UTF-16 units" : "bytes in UTF-8";
}

bool IsReservedName(std::string_view storedName, NameRules rules) {
  if (storedName.find_first_of("\\/") != std::string_view::npos) return false;
  auto comparable = [rules](std::string_view name) {
    return rules == NameRules::Windows ? WindowsPathRules::ComparablePath(name)
                                       : PosixPathRules::ComparablePath(name);
  };
  const std::string name = comparable(storedName);
  return std::ranges::any_of(OwnFileNames,
                             [&](std::string_view own) { return comparable(own) == name; });
}

std::optional<LayoutFault> FindLayoutFault(const std::vector<PayloadEntry>& entries,
                                           NameRules rules) {
  // The value tells a folder (true) from a file; the keys point into `entries`.
  std::unordered_map<std::string_view, bool, NameKey, NameKey> seen(0, NameKey{rules},
                                                                    NameKey{rules});
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    std::string_view name = entry.storedName;
    auto separator = name.find_last_of("\\/");
    if (separator != std::string_view::npos) {
      auto parent = seen.find(name.substr(0, separator));
      if (parent == seen.end() || !parent->second) {
        return LayoutFault{i, "its folder has no folder entry before it"};
      }
    }
    auto [found, added] = seen.emplace(name, entry.folder);
    if (!added && found->second != entry.folder) {
      return LayoutFault{i, "a folder and a file have the same name"};
    }
  }
  // Each file is first written under its temporary name, beside it, so no folder made
  // before it may have that name (a folder made after it replaces the temporary file, which
  // is gone by then). The name is found as the installer finds it (TemporaryNameAmong): the
  // last character replaced by "_", or one more "_", then "_" added while a file of the
  // payload has that name. A stored name is Windows-1252, one byte a character.
  std::unordered_set<std::string_view, NameKey, NameKey> folders(0, NameKey{rules}, NameKey{rules});
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i].storedName;
    if (entries[i].folder) {
      folders.insert(name);
      continue;
    }
    if (name.empty()) continue;
    std::string temporary = name;
    if (temporary.back() == '_') {
      temporary += '_';
    } else {
      temporary.back() = '_';
    }
    for (auto file = seen.find(temporary); file != seen.end() && !file->second;
         file = seen.find(temporary)) {
      temporary += '_';
    }
    if (folders.contains(temporary)) {
      return LayoutFault{i, "a folder has the temporary name it is first written under"};
    }
  }
  return std::nullopt;
}

}  // namespace vorda
