// One whole installation, from the welcome message to starting the installed program:
// welcome, licence agreement, target folder, creating it, reading the payload directory,
// installing the payload, starting the product. Every refusal, cancel or failure ends the
// run early, as a rule after a message; nothing written is undone. I/O errors of the
// installer file or of target files are not handled here and pass out as exceptions;
// OutcomeOfIoError names the outcome they stand for.
//
// The windowed and the unattended run are one sequence: only the choice of the target
// folder differs (questions and the folder browser, or answers given before the run), and
// the unattended run may leave the product unstarted.
#pragma once

#include <string>

#include "install/UnattendedTarget.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"

namespace vorda {

enum class InstallOutcome {
  Installed,
  Damaged,         // the installer file is damaged or cannot be read
  Refused,         // the agreement was refused or the user cancelled
  NotEnoughSpace,  // the target's drive has too little free space (unattended runs)
  CannotWrite,     // a file could not be created or written
  FolderBusy,      // another installation into the target folder is running
  Cancelled,       // ended from outside (a signal, Ctrl+C) at a safe point; see CancelRequest.h
};

struct UnattendedChoices {
  UnattendedTargetAnswers target;
  bool startProduct = true;
  std::string logFile;  // the run's log, absolute, or empty
};

// `logFile` is the run's log (absolute) or empty: a target in which it stands at a name
// the installation writes is refused, as a root or a home folder is.
InstallOutcome RunInstallation(TLanguageCode language, Environment& environment,
                               const std::string& logFile = {});

InstallOutcome RunUnattendedInstallation(TLanguageCode language, const UnattendedChoices& choices,
                                         Environment& environment);

// An I/O error of the installer's own file means a damaged or unreadable installer; any
// other one, a file that could not be written.
InstallOutcome OutcomeOfIoError(const IoError& error, const std::string& installerPath);

}  // namespace vorda
