// The few operating system services vorda-pack needs beyond the platform seams: its own
// arguments and folder, whether a stream is a terminal, and the platform's file system.
// Each platform implements them in its own file (ToolPlatformPosix.cpp,
// ToolPlatformWin32.cpp). None of them fails loudly: a missing answer is an empty one.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

namespace vorda::pack {

// Our strings hold UTF-8; a path made from or turned into a plain string would use the
// system's narrow code page on Windows instead.
inline std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string Utf8Of(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// With "/" between the parts on every system.
inline std::string GenericUtf8Of(const std::filesystem::path& path) {
  std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// The command-line arguments after the program name, in UTF-8.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// The folder that holds the running vorda-pack; empty when the system does not say.
std::filesystem::path OwnFolder();

bool IsTerminal(std::FILE* stream);

std::unique_ptr<FileSystem> NewFileSystem();

// From here on an interrupt (SIGINT, SIGTERM, SIGHUP; Ctrl+C or Ctrl+Break on Windows)
// only requests the payload installation's cancel (payload/CancelRequest.h), which it
// takes up at its next safe point, instead of ending the process at once.
void CancelOnInterrupts();

}  // namespace vorda::pack
