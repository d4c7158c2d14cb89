// The tests write paths with "/"; these helpers give them the platform's form, so the same
// expectations hold where the separator is "\". Conversions to and from std::filesystem go
// through UTF-8 explicitly, as the installer's own paths do on every platform.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Path.h"

namespace vorda::testing {

// "a/b/c" with the platform's separator.
inline std::string NativePath(std::string_view slashed) {
  std::string path(slashed);
  std::replace(path.begin(), path.end(), '/', PathSeparator);
  return path;
}

// target + "/Bilder/back.bmp"_native
inline std::string operator""_native(const char* slashed, std::size_t size) {
  return NativePath({slashed, size});
}

inline std::filesystem::path FsPath(std::string_view utf8) {
  return std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

inline std::string Utf8(const std::filesystem::path& path) {
  auto text = path.u8string();
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}

// A path in UTF-8 with "/" between its parts, to compare with paths written in a test.
inline std::string SlashedUtf8(const std::filesystem::path& path) {
  auto text = path.generic_u8string();
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}

// The root folder as the installer holds it once a trailing separator is removed: "/" on
// POSIX (a lone separator stays), "c:" on Windows.
inline std::string RootBase() {
  std::string root(FileSystemRoot);
  RemoveTrailingSeparator(root);
  return root;
}

}  // namespace vorda::testing
