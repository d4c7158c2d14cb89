// The target folder of the Windows file system (see Win32FileSystem::OpenTargetFolder).
#pragma once

#include <memory>
#include <string>

#include "platform/FileSystem.h"

namespace vorda {

// Holds the folder at `path` for the run; raises IoError(CannotOpen) when it cannot be
// opened.
std::unique_ptr<TargetFolder> OpenWin32TargetFolder(const std::string& path);

}  // namespace vorda
