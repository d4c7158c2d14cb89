// How a run ended, as scripts, deployment tools and readers of the log see it: the exit
// statuses of the installer and its uninstaller, the same for the windows and the command
// line, and the name the log's last line gives each outcome.
#pragma once

#include "install/InstallSequence.h"
#include "lifecycle/Uninstall.h"

namespace vorda {

// The exit statuses of the installer, the same for the windows and the command line.
inline constexpr int exitInstalled = 0;  // also: check, list, help or version fine
inline constexpr int exitUsage = 1;
inline constexpr int exitDamaged = 2;
inline constexpr int exitRefused = 3;
inline constexpr int exitNoSpace = 4;
inline constexpr int exitCannotWrite = 5;
inline constexpr int exitFolderBusy = 6;
inline constexpr int exitDifferences = 7;   // verify: the installation differs or its record
                                            // cannot be trusted; uninstall: nothing removed
inline constexpr int exitNotInstalled = 8;  // no installation in that folder
inline constexpr int exitCancelled = 9;     // ended by a signal (Ctrl+C) at a safe point

// The exit status that stands for an installation's or an uninstall's outcome.
int ExitStatusOf(InstallOutcome outcome);
int ExitStatusOf(UninstallOutcome outcome);

// "installed", "damaged", ... and "removed", "not installed", ... as the log names them.
const char* OutcomeName(InstallOutcome outcome);
const char* OutcomeName(UninstallOutcome outcome);

}  // namespace vorda
