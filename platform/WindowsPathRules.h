// The path rules of Windows: "\" between folders, drive letters, names that differ only in
// the case of ASCII letters taken for the same file. Compiled on every platform, so its
// tests run on Linux too.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/SeparatorRules.h"

namespace vorda {

struct WindowsPathRules : SeparatorRules<'\\'> {
  static constexpr std::string_view FileSystemRoot = "c:\\";
  // What a program file's name ends with.
  static constexpr std::string_view ProgramSuffix = ".exe";

  // The longest name of one folder or file NTFS, FAT and exFAT take: 255 UTF-16 units.
  static constexpr std::size_t MaximumComponentLength = 255;

  // `component` is UTF-8: every character takes one UTF-16 unit, but for those beyond
  // U+FFFF (a four-byte sequence), which take two.
  static bool ComponentFits(std::string_view component) {
    std::size_t units = 0;
    for (char c : component) {
      auto byte = static_cast<unsigned char>(c);
      if ((byte & 0xC0) != 0x80) ++units;
      if (byte >= 0xF0) ++units;
    }
    return units <= MaximumComponentLength;
  }

  // A path as the file system tells names apart: Windows ignores the case of (ASCII)
  // letters; letters outside ASCII are left as they are.
  static std::string ComparablePath(std::string_view path) {
    std::string key(path);
    for (char& c : key) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
  }

  // The last component of a path (no folder); "/" and a drive's ":" end a folder too.
  static std::string FileNamePart(std::string_view path) {
    auto slash = path.find_last_of(Separator);
    auto other = path.find_last_of("/:");
    if (other != std::string_view::npos && (slash == std::string_view::npos || other > slash)) {
      slash = other;
    }
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
  }

  // The path without its last component and without a trailing separator, except that a
  // drive root keeps it ("C:\").
  static std::string FolderPart(std::string_view path) {
    auto slash = path.find_last_of(Separator);
    if (slash == std::string_view::npos) return {};
    std::string folder(path.substr(0, slash));
    if (folder.size() == 2 && folder[1] == ':') folder += Separator;
    return folder;
  }
};

}  // namespace vorda
