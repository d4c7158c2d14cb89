// Finds and checks the payload directory of an installer file: the backward scan for the
// trailer, the entries read backwards, and the check at the door: the directory's own
// checksum when it carries one, every chunk between the stub and the trailer, every name
// safe and inside the target folder, and a layout that can be installed in order. The
// installer's reader and the packer's tools share it, so both judge a file alike.
// Damage is reported as a fault text naming the entry (control characters shown as
// \xNN, so it can go to a terminal); I/O failures raise IoError.
//
// A checked directory carries the CRC-32 of its text as the last field of the stub entry,
// "setup.exe;S;XXXXXXXX" (8 upper-case hex digits), which plain readers skip with the rest
// of the stub entry; the product version may stand in front of it, "setup.exe;S;2.1;XXXXXXXX". It
// covers the trailer from the opening "||" up to and including the
// ";" in front of it; after the closing "|" come CR LF and nothing else but the zero bytes
// code signing may pad with. Once a directory is checked, every file entry must carry
// its chunk's checksum and the chunks must fill the space up to the trailer exactly.
//
// A file entry of a checked directory may name what its chunk expands to after the chunk's
// checksum, "name;size;CRC;expanded size;expanded CRC" (decimal, 8 upper-case hex digits),
// so that an update can tell an installed file that already holds it without expanding the
// chunk. Plain readers skip it with the rest of the entry after the size; in a directory
// without its own checksum it is damage, as nothing would cover it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialog/Dialog.h"
#include "payload/PayloadEntry.h"
#include "platform/FileSystem.h"

namespace vorda {

// Bounds of what the reader takes in, so that no trailer, however made, costs more than
// a few tens of megabytes to read: no entry comes near them in a real installer.
inline constexpr std::uint64_t MaximumTrailerLength = 16 * 1024 * 1024;
inline constexpr std::size_t MaximumEntryLength = 532;       // one entry's text, in bytes
inline constexpr std::size_t MaximumPayloadEntries = 10000;  // entries 1 to n

// A product version as the stub entry carries it: 1 to 32 characters of letters, digits,
// ".", "-", "+" and "_".
bool IsProductVersion(std::string_view text);

struct PayloadArchive {
  PayloadDirectory directory;                      // the entry texts as stored, entry 0 first
  std::string productVersion;                      // empty when the directory names none
  std::uint64_t stubSize = 0;                      // where the first chunk begins
  std::uint64_t trailerStart = 0;                  // the offset of the opening "||"
  std::optional<std::uint32_t> directoryChecksum;  // present (and matching) when checked
  std::vector<PayloadEntry> entries;               // entries 1 to n, checked
  // Every chunk that carries a checksum was read and matched it (VerifyChunkChecksums).
  bool chunksChecked = false;
};

// Reads and checks the directory of `file`; nothing, with `fault` set, when it is damaged.
// `rules` decide which names count as damage.
std::optional<PayloadArchive> ReadPayloadArchive(InputFile& file, std::string& fault,
                                                 NameRules rules = NativeNameRules);

// Compares every chunk that carries a checksum with it; false, with `fault` naming the
// first bad entry, on a mismatch.
bool VerifyChunkChecksums(InputFile& file, const PayloadArchive& archive, std::string& fault);

// The damaged-installer message for the installer file named `fileName` (no folder).
std::string DamagedMessage(const std::string& fileName, TLanguageCode language);

}  // namespace vorda
