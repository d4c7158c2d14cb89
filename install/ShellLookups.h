// The look-ups of standard folders and shortcuts, and the search for an earlier
// installation through the product's start-menu shortcut. The folder look-ups give their
// folder followed by the separator, or the empty text; errors of the system seam pass out
// of them, while FindPreviousInstallation swallows every failure.
#pragma once

#include <string>

#include "platform/Environment.h"

namespace vorda {

std::string ProgramFilesFolder(Environment& environment);
std::string ProgramsFolder(Environment& environment);

// The target of a shortcut file, or empty.
std::string ResolveShortcut(const std::string& linkPath, Environment& environment);

// The path of the product program an earlier installation left behind, found through the
// product's shortcut in the programs folder; empty when there is none or anything fails.
std::string FindPreviousInstallation(Environment& environment);

}  // namespace vorda
