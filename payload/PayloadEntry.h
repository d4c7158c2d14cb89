// A payload entry as the directory stores it (a text "name;size") and as the archive check
// hands it on: where its chunk lies in the installer file and the relative path it is
// installed to. A PayloadEntry is built only by that check, so a value of this type names
// a safe path and a chunk inside the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/Path.h"

namespace vorda {

// The entry texts as stored (Windows-1252), entry 0 (the stub entry) first.
using PayloadDirectory = std::vector<std::string>;

// The text before the first ";" (empty when there is none).
std::string EntryName(const std::string& entry);

// The text after the first ";" read as a decimal number: leading spaces skipped, the
// digits up to the first non-digit, 0 without digits.
std::int64_t EntrySize(const std::string& entry);

// What a file entry's chunk expands to, when the packer wrote it into a checked directory:
// what an installed file must hold to be left as it is on an update.
struct ExpandedFile {
  std::uint64_t size = 0;
  std::uint32_t crc = 0;  // CRC-32 of the expanded file
  bool operator==(const ExpandedFile&) const = default;
};

struct PayloadEntry {
  std::string storedName;  // the name as in the directory (Windows-1252), marking removed
  std::string path;        // UTF-8 path relative to the target folder, platform separators
  bool folder = false;
  bool marked = false;  // a file entry whose name began with "?"
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::optional<std::uint32_t> checksum;  // CRC-32 of the chunk, when the packer wrote one
  std::optional<ExpandedFile> expanded;   // only in a checked directory
};

// Which file system's naming rules a name must obey. Both sets are known on every
// platform, so a packer can refuse what either installer would, and tests can try both.
enum class NameRules { Posix, Windows };

// The rules of the file system the paths go to.
inline constexpr NameRules NativeNameRules =
    std::is_same_v<NativePathRules, WindowsPathRules> ? NameRules::Windows : NameRules::Posix;

// The relative UTF-8 path with the platform's separators for a stored entry name
// (Windows-1252, "\" between folders), or nothing when the name could reach outside the
// target folder or cannot be converted: empty, absolute, a drive letter, an empty, "." or
// ".." component, a control character (00-1F, 7F hex), or a byte the code page does not
// assign. "/" separates folders too, as it does on Windows. The Windows rules also refuse
// what Windows would read as something else: a device name (CON, PRN, AUX, NUL, CONIN$,
// CONOUT$, COM1-9, LPT1-9, with or without an extension), a component ending in a dot or
// a blank, and ":" (a stream).
std::optional<std::string> PayloadEntryPath(std::string_view storedName,
                                            NameRules rules = NativeNameRules);

// Whether `path` (UTF-8, with the rules' separators, as a record keeps it) is a plain
// relative path below a folder, by the same rules a stored name is held to: no root,
// drive or stream, no empty, "." or ".." component, no control character, and under the
// Windows rules no device name and no component ending in a dot or a blank.
bool IsPlainRelativePath(std::string_view path, NameRules rules = NativeNameRules);

// Whether every folder and file name in `path` (UTF-8, as PayloadEntryPath gives it) is
// one the rules' file systems can take: up to 255 bytes of UTF-8 on POSIX, up to 255 UTF-16
// units on Windows.
bool ComponentsFit(std::string_view path, NameRules rules = NativeNameRules);

// What ComponentsFit measures a name in, for a message: "bytes in UTF-8" or "UTF-16 units".
std::string_view ComponentLengthUnit(NameRules rules);

// Whether `storedName` (as in the directory, without the mark of a marked file) lies at the
// top of the payload and is one of the names an installation gives its own files there
// (OwnFileNames), compared as the rules' file system compares names: Windows ignores case.
bool IsReservedName(std::string_view storedName, NameRules rules = NativeNameRules);

// An entry that cannot be installed where it stands in the directory.
struct LayoutFault {
  std::size_t index = 0;  // into the entries given
  std::string problem;
};

// Folders are made one level at a time, so every entry's folder needs a folder entry
// before it, no name may be both a folder and a file, and no folder before a file may have
// the temporary name that file is first written under (see TemporaryName). Names are compared as
// the rules' file system compares them (Windows ignores case). Nothing when all can install.
std::optional<LayoutFault> FindLayoutFault(const std::vector<PayloadEntry>& entries,
                                           NameRules rules = NativeNameRules);

}  // namespace vorda
