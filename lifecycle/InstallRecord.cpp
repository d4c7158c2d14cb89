/*
 * Turns an install record into text and back, and does the same for the journal one line at a
 * time. Both formats share their folder and file lines through FileLine and ParseListLine, so a
 * change there alters both. ParseInstallRecord checks the checksum over the whole text first and
 * then gives up the entire record at the first bad line, whereas ParseInstallJournal keeps what it
 * read before one. The writing functions validate nothing, so their callers must pass values that
 * the parsers accept.
 */
#include "lifecycle/InstallRecord.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "payload/Crc32.h"
#include "payload/PayloadArchive.h"
#include "payload/PayloadEntry.h"
#include "platform/Path.h"

namespace vorda {
namespace {

// Both lines are compared byte for byte on reading, so changing either makes the records or
// journals already on disk unreadable.
constexpr std::string_view FirstLine = "VORDA-Control install record 1";
constexpr std::string_view JournalFirstLine = "VORDA-Control install journal 1";

// The exact length matters as much as the digits: eight hex digits always fit the 32-bit values
// that from_chars later fills without a check of its result.
bool IsHex(std::string_view text, std::size_t length) {
  return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
         });
}

bool IsSha256(std::string_view text) {
  return IsHex(text, 64);
}

bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, the bytes of a UTF-8 umlaut are negative and would count as below 20
    // hex without this cast.
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// The dash holds the field's place: in "state unfinished - <sha256>" an empty version would leave
// two blanks in a row and no version that the parser accepts.
std::string VersionField(const std::string& version) {
  return version.empty() ? "-" : version;
}

// Splits "key rest" at the first blank.
std::pair<std::string_view, std::string_view> SplitKey(std::string_view line) {
  // Only the first blank counts, so repeated calls peel fields off the left and the last remainder
  // may hold blanks itself. A line without a blank is all key, with an empty value.
  auto blank = line.find(' ');
  if (blank == std::string_view::npos) return {line, {}};
  return {line.substr(0, blank), line.substr(blank + 1)};
}

// The path comes last because it may contain blanks: CRC 1234 hex, size 12 and a marked "a b.txt"
// give "file 00001234 12 marked a b.txt". If both flags were set, marked would win and obsolete
// would be lost on reading.
std::string FileLine(const RecordedFile& file) {
  return "file " + Hex8(file.crc) + ' ' + std::to_string(file.size) +
         (file.marked     ? " marked "
          : file.obsolete ? " obsolete "
                          : " plain ") +
         file.path;
}

// A "folder" or "file" line of the lists, which the record and the journal share; the
// fault, or nothing when the line was taken.
std::optional<std::string> ParseListLine(std::string_view key, std::string_view value,
                                         std::vector<std::string>& folders,
                                         std::vector<RecordedFile>& files) {
  if (key == "folder") {
    if (!IsPlainRelativePath(value)) return "a folder outside the target folder";
    folders.emplace_back(value);
    return std::nullopt;
  }
  // An unknown key is a fault rather than a line to skip, so a new kind of line makes the record
  // damaged for a parser that does not know it.
  if (key != "file") return "not understood";
  auto [crcText, rest] = SplitKey(value);
  auto [sizeText, rest2] = SplitKey(rest);
  auto [kind, path] = SplitKey(rest2);
  RecordedFile file;
  // Nineteen digits are at most 9,999,999,999,999,999,999, which fits 64 bits, while twenty might
  // not. With the digits checked here, the from_chars calls below cannot fail.
  if (!IsHex(crcText, 8) || sizeText.empty() || sizeText.size() > 19 ||
      !std::all_of(sizeText.begin(), sizeText.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      (kind != "plain" && kind != "marked" && kind != "obsolete")) {
    return "not a file line";
  }
  // Later work trusts these names to stay below the target folder, so the path is checked before
  // anything is added to the list.
  if (!IsPlainRelativePath(path)) return "a file outside the target folder";
  std::from_chars(crcText.data(), crcText.data() + crcText.size(), file.crc, 16);
  std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), file.size);
  file.marked = kind == "marked";
  file.obsolete = kind == "obsolete";
  file.path = path;
  files.push_back(std::move(file));
  return std::nullopt;
}

// A journal line: the CRC-32 of the rest of the line, a blank, then a list line.
std::string SealedLine(const std::string& line) {
  // The seal does not cover the line's own LF; a line cut off just before it is recognised by the
  // missing LF instead.
  return Hex8(CrcOf(line)) + ' ' + line + '\n';
}

}  // namespace

std::string FormatInstallRecord(const InstallRecord& record) {
  std::string text(FirstLine);
  text += '\n';
  text += "version " + VersionField(record.productVersion) + '\n';
  text += "installer-sha256 " + record.installerSha256 + '\n';
  text += std::string("language ") + (IsGerman(record.language) ? "de" : "en") + '\n';
  text += "target " + record.target + '\n';
  text += std::string("target-made ") + (record.targetMade ? "yes" : "no") + '\n';
  if (record.unfinished) {
    text += "state unfinished " + VersionField(record.pendingVersion) + ' ' + record.pendingSha256 +
            '\n';
  } else {
    text += "state complete\n";
  }
  for (const auto& item : record.outside) text += "outside " + item + '\n';
  for (const auto& folder : record.folders) text += "folder " + folder + '\n';
  for (const auto& file : record.files) text += FileLine(file) + '\n';
  // The CRC is taken before this line is appended, so it covers every earlier line with its LF,
  // the same bytes the parser takes as the body.
  text += "checksum " + Hex8(CrcOf(text)) + '\n';
  return text;
}

std::optional<InstallRecord> ParseInstallRecord(std::string_view text, std::string& fault) {
  if (text.size() > MaximumRecordSize) {
    fault = "the record is larger than any installation writes";
    return std::nullopt;
  }
  // The checksum line is the last; everything before it is what it covers.
  if (text.empty() || text.back() != '\n') {
    fault = "the record does not end with a whole line";
    return std::nullopt;
  }
  // The search starts before the final LF, so it finds the one ending the line above: in "a\nb\n"
  // it finds position 1, making the body "a\n" and the last line "b". For a text of one LF the
  // subtraction wraps round and the whole text is searched; the last line then comes out empty and
  // is refused below.
  auto lastStart = text.rfind('\n', text.size() - 2);
  lastStart = lastStart == std::string_view::npos ? 0 : lastStart + 1;
  std::string_view body = text.substr(0, lastStart);
  std::string_view last = text.substr(lastStart, text.size() - 1 - lastStart);
  auto [checksumKey, checksumValue] = SplitKey(last);
  if (checksumKey != "checksum" || !IsHex(checksumValue, 8)) {
    fault = "the record has no checksum line at its end";
    return std::nullopt;
  }
  std::uint32_t expected = 0;
  std::from_chars(checksumValue.data(), checksumValue.data() + checksumValue.size(), expected, 16);
  if (CrcOf(body) != expected) {
    fault = "the record's checksum does not match";
    return std::nullopt;
  }

  InstallRecord record;
  std::size_t lineNumber = 0;
  // The fixed lines come first and in order; the lists may be empty.
  constexpr std::string_view order[] = {"version", "installer-sha256", "language",
                                        "target",  "target-made",      "state"};
  // Counts the fixed lines taken so far and so indexes the one due next. Until it reaches six, a
  // missing, swapped or repeated line is a fault.
  std::size_t fixed = 0;
  std::size_t pos = 0;
  auto bad = [&](const std::string& what) {
    fault = "line " + std::to_string(lineNumber) + ": " + what;
    return std::nullopt;
  };
  while (pos < body.size()) {
    // The body is empty or ends with LF, so this search always finds one and the step past it
    // stays within the body.
    auto end = body.find('\n', pos);
    std::string_view line = body.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    if (lineNumber == 1) {
      if (line != FirstLine) return bad("not an install record of this installer");
      continue;
    }
    auto [key, value] = SplitKey(line);
    if (fixed < std::size(order)) {
      if (key != order[fixed]) return bad("expected \"" + std::string(order[fixed]) + "\"");
      ++fixed;
      if (key == "version") {
        if (value != "-" && !IsProductVersion(value)) return bad("not a version");
        record.productVersion = value == "-" ? std::string() : std::string(value);
      } else if (key == "installer-sha256") {
        if (!IsSha256(value)) return bad("not a SHA-256");
        record.installerSha256 = value;
      } else if (key == "language") {
        if (value != "de" && value != "en") return bad("not a language");
        record.language = value == "de" ? langGerman : langEnglish;
      } else if (key == "target") {
        if (value.empty() || HasControlCharacter(value)) return bad("not a folder");
        record.target = value;
      } else if (key == "target-made") {
        if (value != "yes" && value != "no") return bad("neither yes nor no");
        record.targetMade = value == "yes";
      } else {
        auto [state, pending] = SplitKey(value);
        // A finished record leaves the pending fields empty; "complete" followed by anything more
        // falls through and is refused as no state.
        if (state == "complete" && pending.empty()) continue;
        auto [version, sha] = SplitKey(pending);
        if (state != "unfinished" || (version != "-" && !IsProductVersion(version)) ||
            !IsSha256(sha)) {
          return bad("not a state");
        }
        record.unfinished = true;
        record.pendingVersion = version == "-" ? std::string() : std::string(version);
        record.pendingSha256 = sha;
      }
      continue;
    }
    // From here on the three kinds of list line may come in any order, and a repeated entry is
    // kept twice.
    if (key == "outside") {
      if (value.empty() || HasControlCharacter(value)) return bad("not an item");
      record.outside.emplace_back(value);
    } else if (auto wrong = ParseListLine(key, value, record.folders, record.files)) {
      return bad(*wrong);
    }
  }
  if (fixed < std::size(order)) {
    ++lineNumber;
    return bad("the record ends early");
  }
  return record;
}

std::string JournalStart() {
  return std::string(JournalFirstLine) + '\n';
}

std::string JournalFolderLine(const std::string& path) {
  return SealedLine("folder " + path);
}

std::string JournalFileLine(const RecordedFile& file) {
  return SealedLine(FileLine(file));
}

std::string JournalTemporaryLine(const std::string& path) {
  return SealedLine("temporary " + path);
}

InstallJournal ParseInstallJournal(std::string_view text) {
  InstallJournal journal;
  std::string_view first = std::string_view(JournalFirstLine);
  // The size is compared before the character after the heading is read, which would otherwise lie
  // past the end. An empty or foreign text gives an empty journal and no fault.
  if (!text.starts_with(first) || text.size() == first.size() || text[first.size()] != '\n') {
    return journal;
  }
  std::size_t pos = first.size() + 1;
  for (;;) {
    auto end = text.find('\n', pos);
    if (end == std::string_view::npos) break;  // a torn last line
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Eight hex digits, a blank and at least one character make ten; checking the size first keeps
    // the accesses below inside the line.
    if (line.size() < 10 || !IsHex(line.substr(0, 8), 8) || line[8] != ' ') break;
    std::string_view body = line.substr(9);
    std::uint32_t seal = 0;
    std::from_chars(line.data(), line.data() + 8, seal, 16);
    // Reading stops here instead of skipping the line, so the result is always an unbroken run
    // from the journal's start.
    if (CrcOf(body) != seal) break;
    auto [key, value] = SplitKey(body);
    // This key is handled here and not in ParseListLine, so a "temporary" line in an install
    // record is still refused as not understood.
    if (key == "temporary") {
      if (!IsPlainRelativePath(value)) break;
      journal.temporaries.emplace_back(value);
    } else if (ParseListLine(key, value, journal.folders, journal.files)) {
      break;
    }
  }
  return journal;
}

}  // namespace vorda
