/*
 * Holds run state in namespace-level variables; the reset restores their initial values,
 * destroying any held InputFile.
 */
#include "payload/InstallState.h"

namespace vorda {

TLanguageCode InstallLanguage = langEnglish;
bool KeepMarkedFiles = false;
std::unique_ptr<InputFile> InstallerFile;

void ResetInstallState() {
  InstallLanguage = langEnglish;
  KeepMarkedFiles = false;
  InstallerFile.reset();
}

}  // namespace vorda
