#include "install/UnattendedTarget.h"

#include "install/DirectoryChecks.h"
#include "install/TargetDirectory.h"
#include "install/TargetRefusal.h"
#include "payload/InstallState.h"
#include "payload/Product.h"
#include "platform/Path.h"

namespace vorda {
namespace {

std::string NotEnoughSpaceText(const std::string& folder, TLanguageCode language) {
  if (IsGerman(language)) {
    return "Auf dem Laufwerk von '" + folder +
           "' ist nicht genügend freier Speicher vorhanden !\n\rEs wird ungefähr 1,0MB benötigt !";
  }
  return "There is not enough free space on the disk of '" + folder +
         "' !\n\rYou'll need about 1.0MB of free space !";
}

std::string NoPermissionText(const std::string& measured, const std::string& folder,
                             TLanguageCode language) {
  if (IsGerman(language)) {
    return "Keine Berechtigung, den Ordner '" + measured + "' zu öffnen: '" + folder +
           "' kann nicht erreicht werden !";
  }
  return "No permission to enter the folder '" + measured + "': '" + folder +
         "' cannot be reached !";
}

std::string ExistingDataText(const std::string& folder, bool replace, TLanguageCode language) {
  if (IsGerman(language)) {
    return "'" + folder + "' enthält Daten: sie werden aktualisiert, markierte Dateien " +
           (replace ? "werden ersetzt." : "bleiben erhalten.");
  }
  return "'" + folder + "' contains data: it is updated, marked files are " +
         (replace ? "replaced." : "kept.");
}

// The free-space and existing-data checks on a chosen folder, with `measured` the
// folder whose drive is measured and `marker` the file that shows product data.
UnattendedTargetResult Check(const std::string& shown, const std::string& measured,
                             const std::string& marker, const UnattendedTargetAnswers& answers,
                             TLanguageCode language, InstallState& state,
                             Environment& environment) {
  // The windows warn of too little space here and let the user browse; without them a
  // folder that cannot be entered is a permission problem, and says so.
  if (environment.system.AvailableSpace(measured).status == SpaceQuery::Status::NoAccess) {
    environment.ui.MessageDialog(NoPermissionText(measured, shown, language), dkError, dbOk,
                                 language);
    return UnattendedTargetResult::NoPermission;
  }
  if (FreeSpace(measured, environment) < MinimumFreeSpace) {
    environment.ui.MessageDialog(NotEnoughSpaceText(shown, language), dkError, dbOk, language);
    return UnattendedTargetResult::NotEnoughSpace;
  }
  if (environment.files.FileExists(marker)) {
    environment.ui.MessageDialog(ExistingDataText(shown, answers.replaceData, language),
                                 dkInformation, dbOk, language);
    if (!answers.replaceData) state.KeepMarkedFiles = true;
  }
  return UnattendedTargetResult::Chosen;
}

// Shows why the folder may not receive the installation, when it may not.
bool Refused(const std::string& folder, TLanguageCode language, const InstallState& state,
             Environment& environment) {
  auto refusal = TargetRefusal(folder, state.LogFile, state.Payload, language, environment);
  if (!refusal) return false;
  environment.ui.MessageDialog(*refusal, dkError, dbOk, language);
  return true;
}

}  // namespace

UnattendedTargetResult ChooseUnattendedTarget(const UnattendedTargetAnswers& answers,
                                              TLanguageCode language, std::string& targetDirectory,
                                              InstallState& state, Environment& environment) {
  if (!answers.folder.empty()) {
    std::string folder = answers.folder;
    if (folder.size() > 1) RemoveTrailingSeparator(folder);
    if (Refused(folder, language, state, environment)) return UnattendedTargetResult::Refused;
    auto result =
        Check(folder, ExistingFolderAtOrAbove(folder, environment.files),
              JoinPath(folder, ExistingDataMarker), answers, language, state, environment);
    if (result == UnattendedTargetResult::Chosen) targetDirectory = folder;
    return result;
  }

  std::string previous = FindPreviousInstallation(environment.files, environment.system);
  if (!previous.empty()) {
    // An earlier installation is taken without the space and data checks, but never a
    // folder that no installation may take: the shortcut may have been changed.
    if (Refused(FolderPart(previous), language, state, environment)) {
      return UnattendedTargetResult::Refused;
    }
    targetDirectory = FolderPart(previous);
    return UnattendedTargetResult::Chosen;
  }

  std::string base = environment.system.ProgramFilesFolder();
  if (base.empty()) base = FileSystemRoot;
  RemoveTrailingSeparator(base);
  std::string folder = JoinPath(base, ProductFolder);
  if (Refused(folder, language, state, environment)) return UnattendedTargetResult::Refused;
  auto result =
      Check(folder, base, ExistingDataMarkerPath(base), answers, language, state, environment);
  if (result == UnattendedTargetResult::Chosen) targetDirectory = folder;
  return result;
}

}  // namespace vorda
