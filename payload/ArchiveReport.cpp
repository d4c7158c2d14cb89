/*
 * Prints, for a terminal, what an installer file holds and whether its chunks are sound.
 * OpenArchiveReporting reads the directory first; the resulting archive then goes, with the same
 * open file, to one of the two print functions, which return to the file for the chunk of each
 * entry. Archive names, entry names and directory faults pass through TerminalText on their way
 * out, since they can carry control characters.
 */
#include "payload/ArchiveReport.h"

#include <algorithm>

#include "payload/ChunkCheck.h"
#include "platform/Path.h"

namespace vorda {
namespace {

std::string ShownName(const PayloadEntry& entry) {
  return TerminalText(entry.folder ? entry.path + PathSeparator : entry.path);
}

}  // namespace

std::string TerminalText(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    // In UTF-8 the C1 controls are the pairs C2 80 to C2 9F, so the lead byte alone decides
    // nothing: C2 9B becomes \xC2\x9B, while C2 A9 is printed unchanged.
    bool c1 = byte == 0xC2 && i + 1 < text.size() &&
              static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
              static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (c1) {
      out += "\\xC2";
      // Steps onto the second byte so that it is escaped below; left to the next round, it would
      // pass as an ordinary byte of 0x20 or more.
      byte = static_cast<unsigned char>(text[++i]);
    } else if (byte >= 0x20 && byte != 0x7F) {
      out += static_cast<char>(byte);
      continue;
    }
    out += "\\x";
    out += hex[byte >> 4];
    out += hex[byte & 0x0F];
  }
  return out;
}

std::optional<PayloadArchive> OpenArchiveReporting(InputFile& file, const std::string& name,
                                                   const char* program, std::FILE* errors) {
  std::string fault;
  auto archive = ReadPayloadArchive(file, fault);
  if (!archive) {
    std::fprintf(errors, "%s: %s: damaged: %s\n", program, TerminalText(name).c_str(),
                 TerminalText(fault).c_str());
  }
  return archive;
}

void PrintArchiveList(InputFile& file, const PayloadArchive& archive, const std::string& name,
                      std::FILE* out) {
  std::fprintf(out, "Archive:  %s\n", TerminalText(name).c_str());
  std::fprintf(out, "    Length      Packed  Method  Kind    Name\n");
  std::fprintf(out, "----------  ----------  ------  ------  ----\n");
  std::uint64_t length = 0;
  std::uint64_t packed = 0;
  for (const auto& entry : archive.entries) {
    auto expanded = DeclaredLength(file, entry);
    const char* kind = entry.folder ? "folder" : entry.marked ? "marked" : "file";
    // The listing proves nothing about the data: a chunk whose header is neither valid nor NotSzdd
    // shows as SZDD, with its packed size as the length.
    const char* method = entry.folder ? "" : IsStored(file, entry) ? "stored" : "SZDD";
    // The casts are needed because %llu takes exactly unsigned long long, and std::uint64_t is
    // another type on some platforms.
    std::fprintf(out, "%10llu  %10llu  %-6s  %-6s  %s\n", static_cast<unsigned long long>(expanded),
                 static_cast<unsigned long long>(entry.size), method, kind,
                 ShownName(entry).c_str());
    length += expanded;
    packed += entry.size;
  }
  std::fprintf(out, "----------  ----------                  -------\n");
  std::fprintf(out, "%10llu  %10llu                  %zu %s\n",
               static_cast<unsigned long long>(length), static_cast<unsigned long long>(packed),
               archive.entries.size(), archive.entries.size() == 1 ? "entry" : "entries");
}

bool PrintArchiveTest(InputFile& file, const PayloadArchive& archive, const std::string& name,
                      std::FILE* out) {
  std::fprintf(out, "Archive:  %s\n", TerminalText(name).c_str());
  std::fprintf(out, "    directory: %s\n",
               archive.directoryChecksum ? "checksum OK" : "no checksum");
  int bad = 0;
  for (const auto& entry : archive.entries) {
    auto check = CheckChunk(file, entry);
    std::string result = check.ok ? "OK" : "bad: " + check.problem;
    // Folders have no chunk to check, so the missing checksum is noted for files only.
    if (check.ok && !entry.folder && !entry.checksum) result += " (no checksum)";
    std::string shown = ShownName(entry);
    // Pad by characters, not bytes, so UTF-8 names line up.
    auto width = std::count_if(shown.begin(), shown.end(), [](char c) {
      // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter
      // counts once: ten characters in eleven bytes get 30 spaces.
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    if (width < 40) shown.append(static_cast<std::size_t>(40 - width), ' ');
    std::fprintf(out, "    testing: %s %s\n", shown.c_str(), result.c_str());
    // The loop goes on after a bad entry, so one run names them all.
    if (!check.ok) ++bad;
  }
  if (bad > 0) {
    std::fprintf(out, "%d %s detected in %s.\n", bad, bad == 1 ? "error" : "errors",
                 TerminalText(name).c_str());
    return false;
  }
  std::fprintf(out, "No errors detected in %s.\n", TerminalText(name).c_str());
  return true;
}

}  // namespace vorda
