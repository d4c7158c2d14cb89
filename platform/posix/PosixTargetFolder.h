// The target folder of the POSIX file system (see PosixFileSystem::OpenTargetFolder).
#pragma once

#include <memory>
#include <string>

#include "platform/FileSystem.h"

namespace vorda {

// Opens the folder at `path`; raises IoError(CannotOpen) when it cannot be opened.
std::unique_ptr<TargetFolder> OpenPosixTargetFolder(const std::string& path);

}  // namespace vorda
