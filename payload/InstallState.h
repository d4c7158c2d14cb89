// The state of one installation run: the run's language, the keep-marked flag, the
// installer's own file while it is open, the names the installation must not write over
// (the log, the payload read before the choice), and who keeps its record. RunInstallation makes
// one and hands it on with the environment to every step that reads or changes it; nothing of it
// outlives the run. The installer file is opened and closed by the directory reader and by the
// payload installation in turn; a step that stops early leaves it open, and it closes with the
// state at the latest, on every path.
#pragma once

#include <memory>
#include <string>

#include "dialog/Dialog.h"
#include "payload/PayloadRecording.h"
#include "platform/FileSystem.h"

namespace vorda {

struct PayloadArchive;

struct InstallState {
  explicit InstallState(TLanguageCode language) : InstallLanguage(language) {}
  InstallState(const InstallState&) = delete;
  InstallState& operator=(const InstallState&) = delete;

  // The language every message of the engine is shown in.
  TLanguageCode InstallLanguage;

  // Set by the existing-data check, never reset: marked payload entries are then left as
  // they are.
  bool KeepMarkedFiles = false;

  // The running installer's own file, read-only, while the reader or the installation has
  // it open.
  std::unique_ptr<InputFile> InstallerFile;

  // The run's log file, or empty: a name no installation of this run may write over; and
  // the payload whose names it must not take either, when read before the choice. Not owned.
  std::string LogFile;
  const PayloadArchive* Payload = nullptr;

  // Told of every folder and file the payload installation makes, when a record of the
  // installation is kept; not owned.
  PayloadRecording* Recording = nullptr;
};

}  // namespace vorda
