#include "payload/SignedImage.h"

#include <array>

namespace vorda {
namespace {

// Reads exactly `size` bytes at `offset`; false when the file ends first.
bool ReadAt(InputFile& file, std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
  file.Seek(offset);
  return ReadFully(file, buffer, size) == size;
}

std::uint32_t Little16(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t Little32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

constexpr std::uint64_t newHeaderPointer = 0x3c;
constexpr std::size_t coffHeaderSize = 20;
constexpr std::uint32_t pe32Magic = 0x10b;
constexpr std::uint32_t pe32PlusMagic = 0x20b;
constexpr std::uint32_t securityDirectory = 4;
// WIN_CERTIFICATE: a 4-byte length, a 2-byte revision and a 2-byte type before the data.
constexpr std::uint32_t certificateHeaderSize = 8;

}  // namespace

std::uint64_t PayloadEnd(InputFile& file) {
  const std::uint64_t length = file.Size();
  std::array<std::uint8_t, 4> word{};
  if (length < 64 || !ReadAt(file, 0, word.data(), 2) || word[0] != 'M' || word[1] != 'Z') {
    return length;
  }
  if (!ReadAt(file, newHeaderPointer, word.data(), 4)) return length;
  const std::uint64_t peHeader = Little32(word.data());

  std::array<std::uint8_t, 4 + coffHeaderSize + 2> head{};
  if (peHeader + head.size() > length || !ReadAt(file, peHeader, head.data(), head.size()) ||
      head[0] != 'P' || head[1] != 'E' || head[2] != 0 || head[3] != 0) {
    return length;
  }
  const std::uint32_t optionalSize = Little16(head.data() + 4 + 16);
  const std::uint32_t magic = Little16(head.data() + 4 + coffHeaderSize);
  std::uint32_t countOffset = 0;
  if (magic == pe32Magic) {
    countOffset = 92;
  } else if (magic == pe32PlusMagic) {
    countOffset = 108;
  } else {
    return length;
  }
  const std::uint32_t entryOffset = countOffset + 4 + securityDirectory * 8;
  if (entryOffset + 8 > optionalSize) return length;
  const std::uint64_t optional = peHeader + 4 + coffHeaderSize;
  if (!ReadAt(file, optional + countOffset, word.data(), 4) ||
      Little32(word.data()) <= securityDirectory) {
    return length;
  }
  std::array<std::uint8_t, 8> entry{};
  if (!ReadAt(file, optional + entryOffset, entry.data(), entry.size())) return length;
  // For this one directory the address is a file offset, not a memory address.
  const std::uint64_t tableStart = Little32(entry.data());
  const std::uint64_t tableSize = Little32(entry.data() + 4);
  if (tableSize < certificateHeaderSize || tableStart < optional + optionalSize ||
      tableStart + tableSize != length) {
    return length;
  }
  // The first certificate must fit the table; otherwise this is not a signature.
  if (!ReadAt(file, tableStart, word.data(), 4)) return length;
  const std::uint32_t firstLength = Little32(word.data());
  if (firstLength < certificateHeaderSize || firstLength > tableSize) return length;
  return tableStart;
}

}  // namespace vorda
