// What every platform's path rules share once the separator is known: joining a folder and
// a name, and the one trailing separator the installer removes after every folder look-up.
// PosixPathRules and WindowsPathRules build on it.
#pragma once

#include <string>
#include <string_view>

namespace vorda {

template <char SeparatorCharacter>
struct SeparatorRules {
  static constexpr char Separator = SeparatorCharacter;

  // folder + separator + name, as the installer builds every file path. A folder that is a
  // lone separator (the POSIX root) already ends in one.
  static std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (folder.size() != 1 || folder[0] != Separator) path += Separator;
    path += name;
    return path;
  }

  static bool EndsWithSeparator(std::string_view path) {
    return !path.empty() && path.back() == Separator;
  }

  // Removes one trailing separator. A lone separator is a root and stays: an empty path
  // would name no folder at all.
  static void RemoveTrailingSeparator(std::string& path) {
    if (path.size() > 1 && EndsWithSeparator(path)) path.pop_back();
  }
};

}  // namespace vorda
