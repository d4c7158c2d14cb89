// The path rules of POSIX systems: "/" between folders, one root "/", names told apart
// byte by byte. Compiled on every platform, so its tests run everywhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/SeparatorRules.h"

namespace vorda {

struct PosixPathRules : SeparatorRules<'/'> {
  static constexpr std::string_view FileSystemRoot = "/";
  // What a program file's name ends with: nothing.
  static constexpr std::string_view ProgramSuffix = "";

  // The longest name of one folder or file the file systems take (NAME_MAX): 255 bytes, of
  // the UTF-8 that is written.
  static constexpr std::size_t MaximumComponentLength = 255;

  static bool ComponentFits(std::string_view component) {
    return component.size() <= MaximumComponentLength;
  }

  // A path as the file system tells names apart: exactly as written.
  static std::string ComparablePath(std::string_view path) { return std::string(path); }

  // The last component of a path (no folder).
  static std::string FileNamePart(std::string_view path) {
    auto slash = path.find_last_of(Separator);
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
  }

  // The path without its last component and without a trailing separator, except that the
  // root keeps it ("/").
  static std::string FolderPart(std::string_view path) {
    auto slash = path.find_last_of(Separator);
    if (slash == std::string_view::npos) return {};
    std::string folder(path.substr(0, slash));
    if (folder.empty()) folder = FileSystemRoot;
    return folder;
  }
};

}  // namespace vorda
