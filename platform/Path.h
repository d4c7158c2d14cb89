// Path conventions of the platform the installer is built for. The rules of both platforms
// live in PosixPathRules and WindowsPathRules; NativePathRules names the one this build
// uses, and everything else builds paths through the helpers below.
#pragma once

#include <string>
#include <string_view>

#include "platform/PosixPathRules.h"
#include "platform/WindowsPathRules.h"

namespace vorda {

#ifdef _WIN32
using NativePathRules = WindowsPathRules;
#else
using NativePathRules = PosixPathRules;
#endif

inline constexpr char PathSeparator = NativePathRules::Separator;
inline constexpr std::string_view FileSystemRoot = NativePathRules::FileSystemRoot;

// folder + separator + name, as the installer builds every file path.
inline std::string JoinPath(std::string_view folder, std::string_view name) {
  return NativePathRules::JoinPath(folder, name);
}

inline bool EndsWithSeparator(std::string_view path) {
  return NativePathRules::EndsWithSeparator(path);
}

// Removes one trailing separator, as the installer does after every folder look-up.
inline void RemoveTrailingSeparator(std::string& path) {
  NativePathRules::RemoveTrailingSeparator(path);
}

// A path as the file system tells names apart.
inline std::string ComparablePath(std::string_view path) {
  return NativePathRules::ComparablePath(path);
}

// The last component of a path (no folder).
inline std::string FileNamePart(std::string_view path) {
  return NativePathRules::FileNamePart(path);
}

// The path without its last component and without a trailing separator, except that a
// root keeps it ("/" or "C:\").
inline std::string FolderPart(std::string_view path) {
  return NativePathRules::FolderPart(path);
}

}  // namespace vorda
