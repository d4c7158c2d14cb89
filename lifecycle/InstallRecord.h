// The record an installation leaves in its target folder (install-record.txt): which
// product version and installer made it, in which language, for which folder, and every
// folder and file the installations into that folder made, each file with its size and
// CRC-32. Uninstall, verify and the next update act only on what it lists, and only when
// it is whole: it carries a checksum of its own, every name must be a plain relative path
// inside the folder, and any line that is not understood makes the whole record damaged.
//
// The text is UTF-8, one item per LF-ended line, in this order:
//   VORDA-Control install record 1
//   version 2.0                     (the product version; "-" when the installer named none)
//   installer-sha256 <64 hex digits>
//   language de|en
//   target <the folder as installed>
//   target-made yes|no              (whether an installation made the folder itself)
//   state complete | state unfinished <version> <sha256>   (an update that stopped halfway)
//   outside <what was made outside the folder>              (any number)
//   folder <relative path>                                  (any number, parents first)
//   file <CRC-32, 8 hex> <size> plain|marked|obsolete <relative path> (any number)
//   checksum <CRC-32 of every line above, 8 hex>
// Relative paths use the platform's separator; names hold no control characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialog/Dialog.h"

namespace vorda {

struct RecordedFile {
  std::string path;  // relative to the target folder
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  bool marked = false;  // the product's data: kept on updates, removed only on request
  // A file an earlier version installed, which an update no longer shipped but kept
  // because the user had changed it: still removed when it is found unchanged, but no
  // difference of the installation.
  bool obsolete = false;
};

struct InstallRecord {
  std::string productVersion;  // empty when the installer named none
  std::string installerSha256;
  TLanguageCode language = langGerman;
  std::string target;
  bool targetMade = false;
  // An update that began and did not finish: the record still describes the installation
  // before it, and names the update.
  bool unfinished = false;
  std::string pendingVersion;
  std::string pendingSha256;
  std::vector<std::string> outside;  // e.g. "uninstall-entry HKCU\...\Uninstall\VORDA-Control"
  std::vector<std::string> folders;
  std::vector<RecordedFile> files;
};

// The bound on a record's size: far above any real payload's (10,000 entries).
inline constexpr std::uint64_t MaximumRecordSize = 8 * 1024 * 1024;

std::string FormatInstallRecord(const InstallRecord& record);

// Nothing, with `fault` saying what is wrong, for a record that is damaged.
std::optional<InstallRecord> ParseInstallRecord(std::string_view text, std::string& fault);

// What an installation placed while it ran, in the order it placed it: the journal beside
// its unfinished record, which a run that stops halfway leaves behind. Each line is sealed
// by a CRC-32 of its own and handed to the system as soon as its file or folder is in
// place, so a run killed at any point leaves every whole line, and at most a torn last
// one, which is not read:
//   VORDA-Control install journal 1
//   <CRC-32 of the rest of the line, 8 hex> folder <relative path>
//   <CRC-32 of the rest of the line, 8 hex> file <CRC-32> <size> plain|marked <relative path>
//   <CRC-32 of the rest of the line, 8 hex> temporary <relative path>
// A "temporary" line comes before a file's temporary file is made: a run killed while it
// is there leaves its name.
struct InstallJournal {
  std::vector<std::string> folders;
  std::vector<RecordedFile> files;
  std::vector<std::string> temporaries;
};

std::string JournalStart();
std::string JournalFolderLine(const std::string& path);
std::string JournalFileLine(const RecordedFile& file);
std::string JournalTemporaryLine(const std::string& path);
// The lines up to the first that is not whole, sealed and understood.
InstallJournal ParseInstallJournal(std::string_view text);

// The prefix of an `outside` item naming the entry in the list of installed programs.
inline constexpr std::string_view UninstallEntryItem = "uninstall-entry ";

}  // namespace vorda
