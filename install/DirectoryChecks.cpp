#include "install/DirectoryChecks.h"

#include <limits>

#include "payload/Product.h"
#include "platform/Path.h"

namespace vorda {
namespace {

// Stands for every amount too large for the signed 32-bit measure.
constexpr std::int32_t LargeFreeSpace = 999'999'999;

std::string NotEnoughSpaceText(TLanguageCode language) {
  return ByLanguage(language,
                    "Es  ist nicht genügend freier Speicher auf diesem Laufwerk vorhanden !\n\r"
                    "Es wir ungefähr 1,0MB benötigt !",
                    "There is not enough free space on that disk !\n\r"
                    "You'll need about 1.0MB of free space !");
}

std::string ExistingDataText(const std::string& base, TLanguageCode language) {
  std::string text = "'" + ProductFolderForDisplay(base);
  if (IsGerman(language)) {
    text += "' enthält Daten!";
    text += LineBreak;
    text += "Sollen diese mit den aktuellen Werten überschrieben werden (andernfalls kann";
    text += LineBreak;
    text += "'VORDA-Control' in einem anderen Verzeichnis installiert werden) !";
  } else {
    text += "' contains data!";
    text += LineBreak;
    text +=
        "This will update your files (otherwise you can install VORDA-Control in another "
        "directory) !";
  }
  return text;
}

// Lets the user pick another base folder; the base is held without a trailing separator.
void BrowseForBase(std::string& base, const InstallState& state, Environment& environment) {
  BrowseForDirectory(BrowseTitle(state.InstallLanguage), base, environment);
  RemoveTrailingSeparator(base);
}

}  // namespace

std::string BrowseTitle(TLanguageCode language) {
  return ByLanguage(language,
                    "Installations-Verzeichnis : \n\r"
                    "(das Verzeichnis 'VORDA' wird automatisch erstellt):",
                    "Choose Install Directory : \n\r"
                    "(Dir. 'VORDA' will be created automatically):");
}

std::string ProductFolderForDisplay(const std::string& base) {
  std::string folder = JoinPath(base, ProductFolder);
  folder += PathSeparator;
  return folder;
}

std::string ExistingDataMarkerPath(const std::string& base) {
  return JoinPath(JoinPath(base, ProductFolder), ExistingDataMarker);
}

std::string ExistingFolderAtOrAbove(std::string folder, FileSystem& files) {
  while (!folder.empty() && !files.DirectoryExists(folder)) {
    std::string parent = FolderPart(folder);
    if (parent == folder) break;
    folder = parent;
  }
  return folder;
}

std::int32_t FreeSpace(const std::string& folder, Environment& environment) {
  if (folder.empty()) return 0;
  SpaceQuery query = environment.system.AvailableSpace(folder);
  if (query.status == SpaceQuery::Status::NoFolder) {
    // The target is made with every missing parent, so a folder that is not there yet has
    // the space of the drive it will be made on: that of the nearest folder above it.
    const std::string existing = ExistingFolderAtOrAbove(folder, environment.files);
    if (!existing.empty() && existing != folder) {
      query = environment.system.AvailableSpace(existing);
    }
  }
  switch (query.status) {
    case SpaceQuery::Status::NoFolder:
    case SpaceQuery::Status::NoAccess:
      return 0;
    case SpaceQuery::Status::QueryFailed:
      return -1;
    case SpaceQuery::Status::Available:
      break;
  }
  if (query.bytes > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    return LargeFreeSpace;
  }
  return static_cast<std::int32_t>(query.bytes);
}

bool EnsureFreeSpace(std::string& base, std::int32_t needed, const InstallState& state,
                     Environment& environment) {
  // A folder proposed to the user may have exactly enough; one picked after the warning
  // must have more.
  if (FreeSpace(base, environment) >= needed) return true;
  for (;;) {
    int answer = environment.ui.MessageDialog(NotEnoughSpaceText(state.InstallLanguage), dkWarning,
                                              dbOk | dbCancel, state.InstallLanguage);
    if (answer != idOk) return false;
    BrowseForBase(base, state, environment);
    if (FreeSpace(base, environment) > needed) return true;
  }
}

void ConfirmExistingData(std::string& base, InstallState& state, Environment& environment) {
  if (!environment.files.FileExists(ExistingDataMarkerPath(base))) return;
  for (;;) {
    int answer = environment.ui.MessageDialog(ExistingDataText(base, state.InstallLanguage),
                                              dkWarning, dbYes | dbNo, state.InstallLanguage);
    if (answer == idYes) {
      state.KeepMarkedFiles = true;
      return;
    }
    BrowseForBase(base, state, environment);
    if (!environment.files.FileExists(ExistingDataMarkerPath(base))) state.KeepMarkedFiles = true;
    // Once set, the flag also ends the check for a folder that holds data.
    if (state.KeepMarkedFiles) return;
  }
}

void BrowseForDirectory(const std::string& title, std::string& path, Environment& environment) {
  std::optional<std::string> chosen =
      environment.ui.BrowseForFolder(std::string(FileSystemRoot), title);
  if (chosen && !chosen->empty()) path = *chosen;
}

}  // namespace vorda
