// The 14-byte header that opens every SZDD file: the magic, the compression mode, the
// last character of the original file name and the expanded length. Parsing checks the
// untrusted bytes once; the expander and the tools act only on a parsed Header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vorda::szdd {

inline constexpr std::size_t HeaderSize = 14;
inline constexpr std::array<std::uint8_t, 8> Magic = {0x53, 0x5A, 0x44, 0x44,
                                                      0x88, 0xF0, 0x27, 0x33};
inline constexpr std::uint8_t ModeA = 'A';

struct Header {
  char lastNameChar = 0;             // the character the compressed name replaced by "_"
  std::uint32_t expandedLength = 0;  // bytes the data expands to
};

enum class HeaderStatus {
  NotSzdd,  // the bytes do not begin with the whole magic: some other file
  Invalid,  // the magic is there but the header is cut short or its mode is not "A"
  Valid,
};

struct ParsedHeader {
  HeaderStatus status = HeaderStatus::NotSzdd;
  Header header;  // meaningful only when status is Valid
};

// Reads the header from the first bytes of a file (all of them, or at least HeaderSize).
ParsedHeader ParseHeader(std::span<const std::uint8_t> bytes);

// The 14 header bytes for an expanded length and a file name's last character.
std::array<std::uint8_t, HeaderSize> MakeHeader(const Header& header);

}  // namespace vorda::szdd
