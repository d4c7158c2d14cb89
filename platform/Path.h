// Path conventions of the platform the installer is built for. This is the one place
// that knows the separator; everything else builds paths through these helpers.
#pragma once

#include <string>
#include <string_view>

namespace vorda {

#ifdef _WIN32
inline constexpr char PathSeparator = '\\';
inline constexpr std::string_view FileSystemRoot = "c:\\";
#else
inline constexpr char PathSeparator = '/';
inline constexpr std::string_view FileSystemRoot = "/";
#endif

// folder + separator + name, as the installer builds every file path. A folder that is a
// lone separator (the POSIX root) already ends in one.
inline std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (folder.size() != 1 || folder[0] != PathSeparator) path += PathSeparator;
  path += name;
  return path;
}

inline bool EndsWithSeparator(std::string_view path) {
  return !path.empty() && path.back() == PathSeparator;
}

// Removes one trailing separator, as the installer does after every folder look-up. A lone
// separator is the POSIX root and stays: an empty path would name no folder at all.
inline void RemoveTrailingSeparator(std::string& path) {
  if (path.size() > 1 && EndsWithSeparator(path)) path.pop_back();
}

// A path as the file system tells names apart: Windows ignores the case of (ASCII)
// letters, POSIX does not.
inline std::string ComparablePath(std::string_view path) {
  std::string key(path);
#ifdef _WIN32
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
#endif
  return key;
}

// The last component of a path (no folder).
inline std::string FileNamePart(std::string_view path) {
  auto slash = path.find_last_of(PathSeparator);
#ifdef _WIN32
  auto other = path.find_last_of("/:");
  if (other != std::string_view::npos && (slash == std::string_view::npos || other > slash)) {
    slash = other;
  }
#endif
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The path without its last component and without a trailing separator, except that a
// root keeps it ("/" or "C:\").
inline std::string FolderPart(std::string_view path) {
  auto slash = path.find_last_of(PathSeparator);
  if (slash == std::string_view::npos) return {};
  std::string folder(path.substr(0, slash));
#ifdef _WIN32
  if (folder.size() == 2 && folder[1] == ':') folder += PathSeparator;
#else
  if (folder.empty()) folder = "/";
#endif
  return folder;
}

}  // namespace vorda
