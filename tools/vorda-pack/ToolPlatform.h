// The few operating system services vorda-pack needs beyond the platform seams: its own
// arguments and folder, whether a stream is a terminal, and the platform's file system.
// Each platform implements them in its own file (ToolPlatformPosix.cpp,
// ToolPlatformWin32.cpp). None of them fails loudly: a missing answer is an empty one.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace vorda::pack {

// The command-line arguments after the program name, in UTF-8.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// The folder that holds the running vorda-pack; empty when the system does not say.
std::filesystem::path OwnFolder();

bool IsTerminal(std::FILE* stream);

std::unique_ptr<FileSystem> NewFileSystem();

}  // namespace vorda::pack
