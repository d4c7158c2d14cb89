/*
 * Converts between Windows-1252 bytes and UTF-8 by way of one code point at a time. The bytes 80
 * to 9F hex take theirs from a single table, read by index in one direction and searched in the
 * other; every other byte equals its code point. The two exact conversions give up at the first
 * character they cannot map, while the printable one writes an escape and goes on.
 */
#include "payload/Windows1252.h"

#include <array>
#include <cstdint>

namespace vorda {
namespace {

// Code points of the bytes 80 to 9F hex; 0 marks a byte without a character.
constexpr std::array<char32_t, 32> HighControlRange = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};

char32_t CodePointOf(std::uint8_t byte) {
  if (byte >= 0x80 && byte < 0xA0) return HighControlRange[byte - 0x80u];
  return byte;
}

// Three bytes are enough because no code point passed here exceeds 2122 hex; 20AC, for example,
// becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one UTF-8 character at `pos`; nothing for a malformed or overlong sequence.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& pos) {
  auto lead = static_cast<std::uint8_t>(text[pos++]);
  if (lead < 0x80) return lead;
  int length = 0;
  char32_t c = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 1;
    c = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 2;
    c = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 3;
    c = lead & 0x07u;
  } else {
    return std::nullopt;
  }
  for (int i = 0; i < length; ++i) {
    if (pos >= text.size()) return std::nullopt;
    auto next = static_cast<std::uint8_t>(text[pos++]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3Fu);
  }
  // Indexed by the number of following bytes: C0 80 decodes to 0, which is below 80 hex, and is
  // refused as overlong.
  static constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
  if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  return c;
}

}  // namespace

std::optional<std::string> Windows1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char byte : text) {
    char32_t c = CodePointOf(static_cast<std::uint8_t>(byte));
    // Byte 00 also maps to 0 but is a valid character, so the byte itself tells it from an
    // unassigned one.
    if (c == 0 && byte != '\0') return std::nullopt;
    AppendUtf8(out, c);
  }
  return out;
}

std::string Windows1252ToPrintable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char byte : text) {
    auto value = static_cast<std::uint8_t>(byte);
    char32_t c = CodePointOf(value);
    if (c < 0x20 || c == 0x7F) {  // the unassigned bytes map to 0
      static constexpr char hex[] = "0123456789ABCDEF";
      out += "\\x";
      out += hex[value >> 4];
      out += hex[value & 0x0F];
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

std::optional<std::string> Utf8ToWindows1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto c = DecodeUtf8(text, pos);
    if (!c) return std::nullopt;
    // Code points 80 to 9F hex are left out, as those bytes mean other characters here: U+0080 is
    // not in the table and fails below instead of turning into the euro sign.
    if (*c < 0x80 || (*c >= 0xA0 && *c <= 0xFF)) {
      out += static_cast<char>(*c);
      continue;
    }
    bool found = false;
    for (std::size_t i = 0; i < HighControlRange.size(); ++i) {
      if (HighControlRange[i] != 0 && HighControlRange[i] == *c) {
        // The table index gives the byte back: 20AC at index 0 becomes 80 hex, 0178 at index 31
        // becomes 9F.
        out += static_cast<char>(0x80 + i);
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
  }
  return out;
}

}  // namespace vorda
