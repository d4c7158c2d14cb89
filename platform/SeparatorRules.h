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

  // folder + separator + name, as the installer builds every file path.
  static std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    path += Separator;
    path += name;
    return path;
  }

  static bool EndsWithSeparator(std::string_view path) {
    return !path.empty() && path.back() == Separator;
  }

  // Removes one trailing separator.
  static void RemoveTrailingSeparator(std::string& path) {
    if (EndsWithSeparator(path)) path.pop_back();
  }
};

}  // namespace vorda
