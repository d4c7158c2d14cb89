#include "install/TargetRefusal.h"

#include <cstdio>

#include "lifecycle/FolderTrust.h"
#include "payload/PayloadInstaller.h"
#include "payload/Product.h"
#include "platform/Path.h"

namespace vorda {
namespace {

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

std::string ControlCharacterText(const std::string& target, TLanguageCode language) {
  const std::string shown = VisibleControlCharacters(target);
  if (IsGerman(language)) {
    return "Der Ordnername '" + shown +
           "' enthält ein Steuerzeichen: VORDA-Control kann dort nicht installiert werden !";
  }
  return "The folder name '" + shown +
         "' contains a control character: VORDA-Control cannot be installed there !";
}

std::string ProtectedFolderText(const std::string& target, TLanguageCode language) {
  if (IsGerman(language)) {
    return "'" + target +
           "' ist ein Stammverzeichnis, ein Benutzerordner oder der Programme-Ordner selbst: "
           "VORDA-Control kann nicht direkt darin installiert werden !";
  }
  return "'" + target +
         "' is a root, a home folder or the program-files folder itself: VORDA-Control cannot "
         "be installed directly into it !";
}

}  // namespace

bool HasControlCharacter(std::string_view text) {
  for (char c : text) {
    if (IsControl(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

std::string VisibleControlCharacters(std::string_view text) {
  std::string shown;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (!IsControl(byte)) {
      shown += c;
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    }
  }
  return shown;
}

std::vector<std::string> OwnedNames(const PayloadArchive* archive) {
  std::vector<std::string> names = {std::string(InstallRecordName), std::string(UninstallerName),
                                    std::string(InstallJournalName), std::string(FolderLockName)};
  if (archive) {
    for (const PayloadEntry& entry : archive->entries) names.push_back(entry.path);
  }
  const std::size_t named = names.size();
  for (std::size_t i = 0; i < named; ++i) names.push_back(TemporaryName(names[i]));
  return names;
}

bool IsOwnedName(const std::string& path, const std::string& folder,
                 const std::vector<std::string>& names, FileSystem& files) {
  const bool pathExists = files.KindOf(path) != EntryKind::Missing;
  const std::string pathFolder = FolderPart(path);
  const std::string pathName = ComparablePath(FileNamePart(path));
  for (const std::string& name : names) {
    const std::string owned = JoinPath(folder, name);
    if (pathExists && files.KindOf(owned) != EntryKind::Missing) {
      if (files.SameEntry(path, owned)) return true;
      continue;
    }
    if (pathName == ComparablePath(FileNamePart(owned)) &&
        files.SameEntry(pathFolder, FolderPart(owned))) {
      return true;
    }
  }
  return false;
}

bool IsInsideFolder(const std::string& path, const std::string& folder, FileSystem& files) {
  std::string level = path;
  for (;;) {
    if (files.SameEntry(level, folder)) return true;
    std::string parent = FolderPart(level);
    if (parent.empty() || parent == level) return false;
    level = std::move(parent);
  }
}

std::string LogTakesOwnedNameText(const std::string& logFile, const std::string& target,
                                  TLanguageCode language) {
  if (IsGerman(language)) {
    return "Die Protokolldatei '" + VisibleControlCharacters(logFile) +
           "' steht an der Stelle einer Datei, die die Installation in '" +
           VisibleControlCharacters(target) + "' schreibt !";
  }
  return "The log file '" + VisibleControlCharacters(logFile) +
         "' stands where the installation in '" + VisibleControlCharacters(target) +
         "' writes a file of its own !";
}

std::optional<std::string> TargetRefusal(const std::string& target, const std::string& logFile,
                                         const PayloadArchive* archive, TLanguageCode language,
                                         Environment& environment) {
  if (HasControlCharacter(target)) return ControlCharacterText(target, language);
  if (IsProtectedFolder(target, environment)) return ProtectedFolderText(target, language);
  if (!logFile.empty() && IsOwnedName(logFile, target, OwnedNames(archive), environment.files)) {
    return LogTakesOwnedNameText(logFile, target, language);
  }
  return std::nullopt;
}

}  // namespace vorda
