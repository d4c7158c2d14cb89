// The install engine's shared state for one run of the installer.
#pragma once

#include <memory>

#include "dialog/Dialog.h"
#include "platform/FileSystem.h"

namespace vorda {

// The language of the running installation; set first thing by RunInstallation.
extern TLanguageCode InstallLanguage;

// Set by the existing-data check, never reset: marked payload entries are then left as
// they are.
extern bool KeepMarkedFiles;

// The running installer's own file, opened read-only by the directory reader and by the
// payload installation in turn.
extern std::unique_ptr<InputFile> InstallerFile;

// Back to the state at program start (for tests that run several installations).
void ResetInstallState();

}  // namespace vorda
