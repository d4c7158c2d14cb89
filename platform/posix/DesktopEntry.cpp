#include "platform/posix/DesktopEntry.h"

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

}  // namespace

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
    if (!program || program->empty() || program->front() != '/') return {};
    if (program->find('\0') != std::string::npos) return {};
    return *program;
  }
  return {};
}

}  // namespace vorda
