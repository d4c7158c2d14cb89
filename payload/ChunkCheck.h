// Checks single chunks of a read payload directory the way the packer's `test` does:
// the checksum when the entry carries one, and a full expansion whose length must match
// the length the SZDD header declares, and the expanded size and CRC-32 the directory
// names, when it names them. Nothing is written anywhere.
#pragma once

#include <cstdint>
#include <string>

#include "payload/PayloadEntry.h"
#include "platform/FileSystem.h"

namespace vorda {

struct ChunkCheck {
  bool ok = true;
  std::string problem;               // empty when ok
  std::uint64_t expandedLength = 0;  // as the chunk declares it
};

// The length the chunk expands to: the SZDD header's, or the chunk's own size when it is
// stored unchanged.
std::uint64_t DeclaredLength(InputFile& installer, const PayloadEntry& entry);

// Whether the chunk holds its file as it is, without an SZDD header.
bool IsStored(InputFile& installer, const PayloadEntry& entry);

ChunkCheck CheckChunk(InputFile& installer, const PayloadEntry& entry);

}  // namespace vorda
