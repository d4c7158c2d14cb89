#include "platform/posix/DesktopEntry.h"

#include <cstdint>
#include <optional>

namespace vorda {
namespace {

constexpr std::string_view MainGroup = "[Desktop Entry]";

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The escapes every string value of a desktop entry may hold. Others are left for the
// quoting rules of the Exec key.
std::string UnescapeValue(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c != '\\' || i + 1 == value.size()) {
      out += c;
      continue;
    }
    char next = value[i + 1];
    switch (next) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        out += c;
        out += next;
        break;
    }
    ++i;
  }
  return out;
}

// The first argument of an Exec command line: a quoted one with its escapes removed, or
// the text up to the first blank. Nothing for an unterminated quote.
std::optional<std::string> FirstArgument(std::string_view command) {
  if (command.empty() || command.front() != '"') {
    std::size_t end = command.find_first_of(" \t\n\r");
    return std::string(command.substr(0, end));
  }
  std::string argument;
  for (std::size_t i = 1; i < command.size(); ++i) {
    char c = command[i];
    if (c == '"') return argument;
    if (c == '\\' && i + 1 < command.size()) {
      char next = command[i + 1];
      if (next == '"' || next == '`' || next == '$' || next == '\\') {
        argument += next;
        ++i;
        continue;
      }
    }
    argument += c;
  }
  return std::nullopt;
}

// A literal percent sign is doubled in an Exec line; any other percent sign starts a field
// code, which has no place in the program's own path.
std::optional<std::string> WithoutPercentEscapes(const std::string& argument) {
  std::string out;
  for (std::size_t i = 0; i < argument.size(); ++i) {
    if (argument[i] != '%') {
      out += argument[i];
      continue;
    }
    if (i + 1 == argument.size() || argument[i + 1] != '%') return std::nullopt;
    out += '%';
    ++i;
  }
  return out;
}

// Tab, line feed and carriage return are written as escapes; any other control character
// has no escape and would make the file no desktop entry.
bool IsWritable(std::string_view value) {
  for (char c : value) {
    auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7f) return false;
  }
  return IsUtf8(value);
}

// The escapes of a string value: the backslash itself and the characters a line cannot
// hold. A leading blank is escaped too, since readers drop blanks after the equals sign.
std::string EscapeValue(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case ' ':
        out += i == 0 ? "\\s" : " ";
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

// One argument of an Exec line, always quoted: inside the quotes only the double quote,
// the backquote, the dollar sign and the backslash need a backslash, and a percent sign is
// doubled wherever it stands.
std::string QuoteArgument(std::string_view argument) {
  std::string out = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t point = 0;
    if (byte < 0x80) {
      ++i;
      continue;
    } else if ((byte & 0xe0) == 0xc0) {
      length = 2;
      point = byte & 0x1fu;
    } else if ((byte & 0xf0) == 0xe0) {
      length = 3;
      point = byte & 0x0fu;
    } else if ((byte & 0xf8) == 0xf0) {
      length = 4;
      point = byte & 0x07u;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      point = (point << 6) | (next & 0x3fu);
    }
    // Overlong forms, surrogates and values beyond Unicode are no UTF-8.
    static constexpr std::uint32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < Smallest[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) {
      return false;
    }
    i += length;
  }
  return true;
}

std::optional<std::string> DesktopEntryText(const ApplicationEntry& entry) {
  auto absolute = [](const std::string& path) { return !path.empty() && path.front() == '/'; };
  if (entry.name.empty() || !absolute(entry.program)) return std::nullopt;
  if (!entry.workingFolder.empty() && !absolute(entry.workingFolder)) return std::nullopt;
  if (!entry.icon.empty() && !absolute(entry.icon)) return std::nullopt;
  for (const std::string* value :
       {&entry.name, &entry.program, &entry.workingFolder, &entry.icon}) {
    if (!IsWritable(*value)) return std::nullopt;
  }
  std::string text = std::string(MainGroup) + "\nType=Application\nVersion=1.0\n";
  text += "Name=" + EscapeValue(entry.name) + "\n";
  text += "Exec=" + EscapeValue(QuoteArgument(entry.program)) + "\n";
  if (!entry.workingFolder.empty()) text += "Path=" + EscapeValue(entry.workingFolder) + "\n";
  if (!entry.icon.empty()) text += "Icon=" + EscapeValue(entry.icon) + "\n";
  text += "Terminal=false\n";
  return text;
}

std::string DesktopEntryProgram(std::string_view text) {
  bool inMainGroup = false;
  bool seenGroup = false;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = TrimRight(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // The main group must come first; a file that starts otherwise is no entry.
      if (!seenGroup && line != MainGroup) return {};
      seenGroup = true;
      inMainGroup = line == MainGroup;
      continue;
    }
    if (!seenGroup) return {};
    if (!inMainGroup) continue;

    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (TrimRight(line.substr(0, equals)) != "Exec") continue;

    std::optional<std::string> program =
        FirstArgument(UnescapeValue(TrimLeft(line.substr(equals + 1))));
    if (program) program = WithoutPercentEscapes(*program);
    if (!program || program->empty() || program->front() != '/') return {};
    if (program->find('\0') != std::string::npos) return {};
    return *program;
  }
  return {};
}

}  // namespace vorda
