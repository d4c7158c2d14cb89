#include "payload/PayloadArchive.h"

#include <algorithm>
#include <array>
#include <limits>

#include "payload/Crc32.h"
#include "payload/Product.h"
#include "payload/SignedImage.h"
#include "payload/Windows1252.h"

namespace vorda {
namespace {

// The closing bar lies among the 18 bytes before the file's last byte.
constexpr std::uint64_t ClosingBarSearch = 18;
// Code signing pads the file to a multiple of 8 bytes before its certificate table.
constexpr std::size_t LargestSigningPad = 7;

// Where FindDirectory found the trailer's end.
struct TrailerEnd {
  std::uint64_t closingBar = 0;
  std::uint64_t payloadEnd = 0;  // the file's length, or where a signature begins
};

// Reads single bytes going backwards through a file, a block at a time.
class BackwardReader {
 public:
  explicit BackwardReader(InputFile& file) : file_(file) {}

  std::uint8_t ByteAt(std::uint64_t offset) {
    if (offset < blockStart_ || offset >= blockStart_ + blockLength_) Load(offset);
    return block_[static_cast<std::size_t>(offset - blockStart_)];
  }

 private:
  void Load(std::uint64_t offset) {
    blockStart_ = offset >= block_.size() - 1 ? offset - (block_.size() - 1) : 0;
    file_.Seek(blockStart_);
    blockLength_ = ReadFully(file_, block_.data(), block_.size());
    if (offset >= blockStart_ + blockLength_) {
      // The file shrank under us: whatever lies past its end reads as no bar.
      block_[static_cast<std::size_t>(offset - blockStart_)] = 0;
      blockLength_ = static_cast<std::size_t>(offset - blockStart_ + 1);
    }
  }

  InputFile& file_;
  std::array<std::uint8_t, 4096> block_{};
  std::uint64_t blockStart_ = 0;
  std::size_t blockLength_ = 0;
};

std::string Describe(std::size_t index, const std::string& entry, const std::string& what) {
  return "entry " + std::to_string(index) + " '" + Windows1252ToPrintable(entry) + "': " + what;
}

bool IsUpperHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Exactly 8 hex digits; upper-case only when `upper` says so.
bool ParseHex8(std::string_view text, bool upper, std::uint32_t& value) {
  if (text.size() != 8) return false;
  value = 0;
  for (char c : text) {
    if (!(upper ? IsUpperHexDigit(c) : IsHexDigit(c))) return false;
    const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return true;
}

// The optional ";" and 8 hex digits after an entry's size, and after them the optional
// expanded file: ";", its size in decimal (no leading zero, at most 19 digits) and ";" with
// its CRC-32 in 8 upper-case hex digits. Other text after the size is ignored, as plain
// readers of the directory do; a malformed checksum or expanded file is damage.
bool ParseChecksum(const std::string& entry, std::optional<std::uint32_t>& checksum,
                   std::optional<ExpandedFile>& expanded) {
  auto semicolon = entry.find(';');
  if (semicolon == std::string::npos) return true;
  std::size_t pos = semicolon + 1;
  while (pos < entry.size() && entry[pos] == ' ') ++pos;
  while (pos < entry.size() && entry[pos] >= '0' && entry[pos] <= '9') ++pos;
  if (pos == entry.size() || entry[pos] != ';') return true;
  std::string_view field = std::string_view(entry).substr(pos + 1);
  std::uint32_t crc = 0;
  if (!ParseHex8(field.substr(0, 8), false, crc)) return false;
  checksum = crc;
  if (field.size() == 8) return true;
  if (field[8] != ';') return false;
  field.remove_prefix(9);
  const std::size_t digits = field.find(';');
  if (digits == std::string_view::npos || digits == 0 || digits > 19 ||
      (field[0] == '0' && digits > 1)) {
    return false;
  }
  ExpandedFile file;
  for (char c : field.substr(0, digits)) {
    if (c < '0' || c > '9') return false;
    file.size = file.size * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (!ParseHex8(field.substr(digits + 1), true, file.crc)) return false;
  expanded = file;
  return true;
}

bool FindDirectory(InputFile& file, PayloadArchive& archive, TrailerEnd& trailerEnd,
                   std::string& fault) {
  const std::uint64_t length = PayloadEnd(file);  // before any signature
  trailerEnd.payloadEnd = length;
  BackwardReader reader(file);

  std::optional<std::uint64_t> closingBar;
  for (std::uint64_t k = 0; k < ClosingBarSearch && k + 2 <= length; ++k) {
    std::uint64_t offset = length - 2 - k;
    if (reader.ByteAt(offset) == '|') {
      closingBar = offset;
      break;
    }
  }
  if (!closingBar) {
    fault = "no closing \"|\" among the 18 bytes before the last byte";
    return false;
  }
  trailerEnd.closingBar = *closingBar;

  // `end` is one past the last byte of the entry being collected.
  std::uint64_t end = *closingBar;
  // Collected backwards in one buffer; each entry is then stored at its exact size.
  std::string entry;
  entry.reserve(MaximumEntryLength);
  for (;;) {
    entry.clear();
    std::uint64_t pos = end;
    for (;;) {
      if (pos == 0) {
        fault = "no \"||\" before the directory";
        return false;
      }
      --pos;
      std::uint8_t byte = reader.ByteAt(pos);
      if (byte == '|') break;
      if (entry.size() == MaximumEntryLength || *closingBar - pos > MaximumTrailerLength) {
        fault = "no \"||\" within reach of the file's end";
        return false;
      }
      entry += static_cast<char>(byte);
    }
    if (archive.directory.size() > MaximumPayloadEntries) {
      fault = "more than " + std::to_string(MaximumPayloadEntries) + " entries";
      return false;
    }
    archive.directory.emplace_back(entry.rbegin(), entry.rend());
    if (pos == 0) {
      fault = "no \"||\" before the directory";
      return false;
    }
    if (reader.ByteAt(pos - 1) == '|') {
      archive.trailerStart = pos - 1;
      return true;
    }
    end = pos;
  }
}

// The stub entry: a name, ";", the stub's length in decimal and, in a checked directory,
// ";" and the directory's checksum. Nothing else may follow the length: no packer wrote
// anything there, and it is what a damaged checksum field would turn into.
// `checksumField` is where the checksum's digits begin.
bool CheckStubEntry(PayloadArchive& archive, std::size_t& checksumField, std::string& fault) {
  const std::string& text = archive.directory.front();
  auto semicolon = text.find(';');
  std::size_t pos = semicolon == std::string::npos ? text.size() : semicolon + 1;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  const std::size_t digits = pos;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
  if (pos == digits) {
    fault = Describe(0, text, "the stub entry gives no length");
    return false;
  }
  if (pos < text.size()) {
    std::string_view field(text.data() + pos + 1, text.size() - pos - 1);
    std::string_view version;
    if (auto last = field.rfind(';'); last != std::string_view::npos) {
      version = field.substr(0, last);
      field = field.substr(last + 1);
    }
    if (text[pos] != ';' || field.size() != 8 ||
        !std::all_of(field.begin(), field.end(), IsUpperHexDigit) ||
        (version.data() != nullptr && !IsProductVersion(version))) {
      fault = Describe(0, text, "the stub entry holds more than a name and a length");
      return false;
    }
    archive.productVersion = std::string(version);
    checksumField = text.size() - field.size();
    archive.directoryChecksum =
        static_cast<std::uint32_t>(std::stoul(std::string(field), nullptr, 16));
  }
  auto stubSize = EntrySize(text);
  if (stubSize < 0 || static_cast<std::uint64_t>(stubSize) > archive.trailerStart) {
    fault = Describe(0, text, "the stub reaches past the directory");
    return false;
  }
  archive.stubSize = static_cast<std::uint64_t>(stubSize);
  return true;
}

// The checksum of a checked directory covers its text up to the checksum field; what
// follows the closing bar must be what the packer wrote there.
bool CheckDirectoryChecksum(InputFile& file, const PayloadArchive& archive,
                            std::size_t checksumField, const TrailerEnd& trailerEnd,
                            std::string& fault) {
  const auto& directory = archive.directory;
  Crc32 crc;
  auto add = [&crc](std::string_view text) {
    crc.Update({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  };
  add("||");
  for (std::size_t i = directory.size() - 1; i > 0; --i) {
    add(directory[i]);
    add("|");
  }
  add(std::string_view(directory.front()).substr(0, checksumField));
  if (crc.Value() != *archive.directoryChecksum) {
    fault = "the directory's checksum does not match";
    return false;
  }

  std::array<std::uint8_t, ClosingBarSearch + 1> tail{};
  const auto tailLength =
      static_cast<std::size_t>(trailerEnd.payloadEnd - trailerEnd.closingBar - 1);
  file.Seek(trailerEnd.closingBar + 1);
  const std::size_t have = ReadFully(file, tail.data(), tailLength);
  bool expected = have == tailLength && tailLength >= 2 && tail[0] == '\r' && tail[1] == '\n' &&
                  tailLength - 2 <= LargestSigningPad &&
                  std::all_of(tail.begin() + 2, tail.begin() + tailLength,
                              [](std::uint8_t byte) { return byte == 0; });
  if (!expected) {
    fault = "unexpected bytes after the directory";
    return false;
  }
  return true;
}

bool CheckEntries(PayloadArchive& archive, NameRules rules, std::string& fault) {
  const auto& directory = archive.directory;
  const bool checked = archive.directoryChecksum.has_value();
  std::uint64_t offset = archive.stubSize;
  archive.entries.reserve(directory.size() - 1);
  for (std::size_t i = 1; i < directory.size(); ++i) {
    const auto& text = directory[i];
    PayloadEntry entry;
    auto size = EntrySize(text);
    entry.size = static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0));
    entry.folder = entry.size == 0;
    std::string name = EntryName(text);
    if (!entry.folder && !name.empty() && name.front() == '?') {
      entry.marked = true;
      name.erase(0, 1);
    }
    auto path = PayloadEntryPath(name, rules);
    if (!path) {
      fault = Describe(i, text,
                       "the name is empty, leads outside the target folder or "
                       "holds a character without meaning");
      return false;
    }
    if (!ComponentsFit(*path, rules)) {
      fault = Describe(i, text,
                       "a folder or file name in it is longer than the file system takes (255 " +
                           std::string(ComponentLengthUnit(rules)) + ")");
      return false;
    }
    // The installation writes its own files there; a payload file of the name would be
    // overwritten by them, or replace them.
    if (IsReservedName(name, rules)) {
      fault = Describe(i, text, "the name is one the installation gives its own files");
      return false;
    }
    entry.storedName = std::move(name);
    entry.path = std::move(*path);
    if (!entry.folder) {
      if (!ParseChecksum(text, entry.checksum, entry.expanded)) {
        fault = Describe(i, text,
                         "the checksum is not 8 hexadecimal digits, or what follows it is not "
                         "an expanded size and checksum");
        return false;
      }
      if (!checked && entry.expanded) {
        fault = Describe(i, text, "an expanded size and checksum in an unchecked directory");
        return false;
      }
      if (checked && !entry.checksum) {
        fault = Describe(i, text, "a file without a checksum in a checked directory");
        return false;
      }
      if (entry.size > archive.trailerStart - offset) {
        fault = Describe(i, text, "the chunk reaches past the start of the directory");
        return false;
      }
      entry.offset = offset;
      offset += entry.size;
    } else {
      entry.offset = offset;
    }
    archive.entries.push_back(std::move(entry));
  }
  if (checked && offset != archive.trailerStart) {
    fault = "the chunks end before the directory begins";
    return false;
  }
  if (auto layout = FindLayoutFault(archive.entries, rules)) {
    fault = Describe(layout->index + 1, directory[layout->index + 1], layout->problem);
    return false;
  }
  return true;
}

}  // namespace

bool IsProductVersion(std::string_view text) {
  return !text.empty() && text.size() <= 32 && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
           c == '-' || c == '+' || c == '_';
  });
}

std::optional<PayloadArchive> ReadPayloadArchive(InputFile& file, std::string& fault,
                                                 NameRules rules) {
  PayloadArchive archive;
  TrailerEnd trailerEnd;
  std::size_t checksumField = 0;
  if (!FindDirectory(file, archive, trailerEnd, fault) ||
      !CheckStubEntry(archive, checksumField, fault)) {
    return std::nullopt;
  }
  if (archive.directoryChecksum &&
      !CheckDirectoryChecksum(file, archive, checksumField, trailerEnd, fault)) {
    return std::nullopt;
  }
  if (!CheckEntries(archive, rules, fault)) return std::nullopt;
  return archive;
}

bool VerifyChunkChecksums(InputFile& file, const PayloadArchive& archive, std::string& fault) {
  // The chunks lie back to back: they are read in one pass of large blocks, each block's
  // bytes counted to the chunks they belong to, where a read per chunk would cost two
  // system calls for every file. A seek happens only where a chunk does not begin at the
  // position the reading has reached.
  constexpr std::size_t BlockSize = 1024 * 1024;
  std::vector<std::uint8_t> block(BlockSize);
  std::uint64_t blockStart = 0;
  std::size_t blockSize = 0;
  bool sought = false;
  for (std::size_t i = 0; i < archive.entries.size(); ++i) {
    const auto& entry = archive.entries[i];
    if (entry.folder || !entry.checksum) continue;
    Crc32 crc;
    std::uint64_t position = entry.offset;
    std::uint64_t left = entry.size;
    while (left > 0) {
      if (position < blockStart || position >= blockStart + blockSize) {
        if (!sought || position != blockStart + blockSize) file.Seek(position);
        sought = true;
        blockStart = position;
        blockSize = file.Read(block.data(), block.size());
        if (blockSize == 0) {
          fault = Describe(i + 1, archive.directory[i + 1], "the chunk is cut short");
          return false;
        }
      }
      const auto from = static_cast<std::size_t>(position - blockStart);
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left, blockSize - from));
      crc.Update({block.data() + from, count});
      position += count;
      left -= count;
    }
    if (crc.Value() != *entry.checksum) {
      fault = Describe(i + 1, archive.directory[i + 1], "the chunk's checksum does not match");
      return false;
    }
  }
  return true;
}

std::string DamagedMessage(const std::string& fileName, TLanguageCode language) {
  std::string product(ProductName);
  std::string web(WebAddress);
  if (IsGerman(language)) {
    return "'" + fileName + "' ist beschädigt !" + "\n\r\n\r" + "Bitte laden Sie unter '" + web +
           "' die" + "\n\r" + "neueste Version von '" + product + "'!";
  }
  return "'" + fileName + "' is damaged !" + "\n\r\n\r" + "Please go to '" + web + "'" + "\n\r" +
         "and obtain the latest version of '" + product + "' ! ";
}

}  // namespace vorda
