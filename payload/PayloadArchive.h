// Finds and checks the payload directory of an installer file: the backward scan for the
// trailer, the entries read backwards, and the check at the door that every chunk lies
// between the stub and the trailer and every name stays inside the target folder. The
// installer's reader and the packer's tools share it, so both judge a file alike.
// Damage is reported as a fault text naming the entry; I/O failures raise IoError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dialog/Dialog.h"
#include "payload/PayloadEntry.h"
#include "platform/FileSystem.h"

namespace vorda {

struct PayloadArchive {
  PayloadDirectory directory;         // the entry texts as stored, entry 0 first
  std::uint64_t stubSize = 0;         // where the first chunk begins
  std::uint64_t trailerStart = 0;     // the offset of the opening "||"
  std::vector<PayloadEntry> entries;  // entries 1 to n, checked
};

// Reads and checks the directory of `file`; nothing, with `fault` set, when it is damaged.
std::optional<PayloadArchive> ReadPayloadArchive(InputFile& file, std::string& fault);

// Compares every chunk that carries a checksum with it; false, with `fault` naming the
// first bad entry, on a mismatch.
bool VerifyChunkChecksums(InputFile& file, const PayloadArchive& archive, std::string& fault);

// The damaged-installer message for the installer file named `fileName` (no folder).
std::string DamagedMessage(const std::string& fileName, TLanguageCode language);

}  // namespace vorda
