#include "payload/PayloadInstaller.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "payload/InstallState.h"
#include "payload/PayloadArchive.h"
#include "payload/PayloadEntry.h"
#include "platform/Path.h"
#include "szdd/Szdd.h"

namespace vorda {
namespace {

std::string CopyingText(TLanguageCode language) {
  return ByLanguage(language, "Dateien werden kopiert...", "Copying files...");
}

std::string CannotCreateQuestion(const std::string& name, TLanguageCode language) {
  if (IsGerman(language)) {
    return "Die Datei '" + name +
           "' kann nicht erstellt werden! Möglicherweise existiert die Datei und wird im "
           "Moment von Windows benutzt. Bitte beenden Sie das Programm und versuchen Sie es "
           "nochmal!";
  }
  return "Cannot create the file '" + name +
         "'. Possibly the file exists and is in use by Windows. Please close the application "
         "and try again.";
}

std::string ExpansionFailure(const std::string& name, std::int64_t code, TLanguageCode language) {
  bool german = IsGerman(language);
  std::string reason;
  switch (code) {
    case szdd::ReadFailed:
      reason = german ? "Lesefehler." : "read error.";
      break;
    case szdd::WriteFailed:
      reason = german ? "Schreibfehler (ist der Datenträger voll?)."
                      : "write error (is the disk full?).";
      break;
    case szdd::Damaged:
      reason = german ? "die Daten im Installationsprogramm sind beschädigt."
                      : "the data in the installer is damaged.";
      break;
    default:
      reason = (german ? "Fehler " : "error ") + std::to_string(code) + ".";
      break;
  }
  if (german) {
    return "Die Datei '" + name + "' konnte nicht installiert werden: " + reason + LineBreak +
           "Die Installation wird abgebrochen!";
  }
  return "Could not install the file '" + name + "': " + reason + LineBreak +
         "Installation will be aborted now !";
}

void ShowDamaged(Environment& environment) {
  std::string name = FileNamePart(environment.system.OwnExecutablePath());
  environment.ui.MessageDialog(DamagedMessage(name, InstallLanguage), dkError, dbOk,
                               InstallLanguage);
}

// Closes and removes a temporary file when a failure unwinds past it. Closing comes first:
// Windows does not delete a file that is still open.
class TemporaryFileGuard {
 public:
  TemporaryFileGuard(FileSystem& files, std::string path, std::unique_ptr<OutputFile>& file)
      : files_(files), path_(std::move(path)), file_(file) {}
  TemporaryFileGuard(const TemporaryFileGuard&) = delete;
  TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;
  ~TemporaryFileGuard() {
    if (!armed_) return;
    file_.reset();
    files_.RemoveFile(path_);
  }
  void Release() { armed_ = false; }

 private:
  FileSystem& files_;
  std::string path_;
  std::unique_ptr<OutputFile>& file_;
  bool armed_ = true;
};

// A directory entry as the installation reads it.
struct PlannedEntry {
  std::uint64_t size;                   // 0 for a folder
  bool marked;                          // a file whose name starts with "?"
  std::optional<std::string> relative;  // nothing for a name that must not be used
};

std::vector<PlannedEntry> PlanEntries(const PayloadDirectory& directory) {
  std::vector<PlannedEntry> planned;
  for (std::size_t i = 1; i < directory.size(); ++i) {
    auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(EntrySize(directory[i]), 0));
    std::string name = EntryName(directory[i]);
    bool marked = size != 0 && !name.empty() && name.front() == '?';
    if (marked) name.erase(0, 1);
    planned.push_back({size, marked, PayloadEntryPath(name)});
  }
  return planned;
}

// Where the payload's files go, as the file system tells names apart.
std::set<std::string> PayloadFilePaths(const std::vector<PlannedEntry>& entries,
                                       const std::string& targetDirectory) {
  std::set<std::string> paths;
  for (const auto& entry : entries) {
    if (entry.size != 0 && entry.relative) {
      paths.insert(ComparablePath(JoinPath(targetDirectory, *entry.relative)));
    }
  }
  return paths;
}

// A temporary name must not be one of the payload's own files: with X.ex_ installed
// before X.exe, X.exe's chunk would overwrite X.ex_ and then delete it.
std::string TemporaryNameAmong(const std::string& target, const std::set<std::string>& files) {
  std::string temp = TemporaryName(target);
  while (files.contains(ComparablePath(temp))) temp += '_';
  return temp;
}

}  // namespace

std::string TemporaryName(const std::string& path) {
  if (path.empty()) return "_";
  if (path.back() == '_') return path + "_";
  // The last character, not the last byte: UTF-8 names end in multi-byte characters too.
  std::size_t last = path.size() - 1;
  while (last > 0 && (static_cast<unsigned char>(path[last]) & 0xC0) == 0x80) --last;
  return path.substr(0, last) + "_";
}

bool ExtractChunk(const std::string& tempPath, std::uint64_t offset, std::uint64_t size,
                  Environment& environment) {
  if (!InstallerFile) {
    InstallerFile = environment.files.OpenRead(environment.system.OwnExecutablePath());
  }
  auto& installer = *InstallerFile;
  // A chunk that reaches past the end of the installer would never complete.
  std::uint64_t length = installer.Size();
  if (offset > length || size > length - offset) {
    ShowDamaged(environment);
    return false;
  }

  std::unique_ptr<OutputFile> temp;
  try {
    temp = environment.files.Create(tempPath);
  } catch (const IoError&) {
    environment.ui.MessageDialog(IsGerman(InstallLanguage)
                                     ? "Schreibzugriff für " + tempPath + " war nicht möglich!" +
                                           LineBreak + "Die Installation wird abgebrochen!"
                                     : "Could not create file " + tempPath + " !" + LineBreak +
                                           "Installation will be aborted now !",
                                 dkError, dbOk, InstallLanguage);
    return false;
  }
  TemporaryFileGuard guard(environment.files, tempPath, temp);

  installer.Seek(offset);
  if (temp->CopyFrom(installer, size) != size) {
    // The file shrank since its length was taken.
    temp.reset();
    ShowDamaged(environment);
    return false;
  }
  temp->Close();
  guard.Release();
  return true;
}

std::int64_t ExpandFile(const std::string& sourcePath, const std::string& targetPath,
                        bool deleteSource, bool expand, FileSystem& files) {
  std::int64_t result = 0;
  {
    std::unique_ptr<InputFile> source;
    try {
      source = files.OpenRead(sourcePath);
    } catch (const IoError&) {
      result = szdd::CannotOpen;
    }
    if (source && expand) {
      std::unique_ptr<OutputFile> target;
      try {
        target = files.Create(targetPath);
      } catch (const IoError&) {
        result = szdd::CannotOpen;
      }
      if (target) {
        result = szdd::Expand(*source, *target);
        try {
          target->Close();
        } catch (const IoError&) {
          if (result >= 0) result = szdd::WriteFailed;
        }
      }
    }
  }
  if (deleteSource) files.RemoveFile(sourcePath);
  return result;
}

bool InstallPayload(const PayloadDirectory& directory, const std::string& targetDirectory,
                    TLanguageCode language, Environment& environment) {
  auto& ui = environment.ui;
  std::uint64_t offset =
      directory.empty()
          ? 0
          : static_cast<std::uint64_t>(std::max<std::int64_t>(EntrySize(directory.front()), 0));
  InstallerFile = environment.files.OpenRead(environment.system.OwnExecutablePath());
  ui.ShowProgress(CopyingText(language), 0, language);
  ui.ProcessMessages();

  const std::vector<PlannedEntry> entries = PlanEntries(directory);
  const std::set<std::string> payloadFiles = PayloadFilePaths(entries, targetDirectory);
  const std::size_t n = entries.size();
  for (std::size_t i = 1; i <= n; ++i) {
    const PlannedEntry& entry = entries[i - 1];
    const std::uint64_t entrySize = entry.size;
    const bool expand = !(entry.marked && KeepMarkedFiles);
    // The reader has checked every name; a directory from elsewhere is checked here.
    const auto& relative = entry.relative;
    if (!relative) {
      ShowDamaged(environment);
      return false;
    }
    if (entrySize == 0) {
      environment.files.CreateDirectory(JoinPath(targetDirectory, *relative));
      continue;
    }

    std::string target = JoinPath(targetDirectory, *relative);
    std::string temp = TemporaryNameAmong(target, payloadFiles);
    if (!ExtractChunk(temp, offset, entrySize, environment)) return false;
    std::int64_t result = ExpandFile(temp, target, true, expand, environment.files);
    while (result == szdd::CannotOpen) {
      ui.HideProgress();
      YesCaption = ByLanguage(language, "nochmal...", "try again");
      int answer = ui.MessageDialog(CannotCreateQuestion(*relative, language), dkInstaller,
                                    dbCancel | dbYes, language);
      if (answer == idCancel) {
        ui.MessageDialog(
            ByLanguage(language, "Die Installation wird abgebrochen!", "Installation cancelled!"),
            dkInstaller, dbOk, language);
        return false;
      }
      ui.ProcessMessages();
      if (!ExtractChunk(temp, offset, entrySize, environment)) return false;
      result = ExpandFile(temp, target, true, expand, environment.files);
      ui.ShowProgress(CopyingText(language), static_cast<int>(i * 100 / n), language);
      ui.ProcessMessages();
    }
    if (result < 0) {
      // A partly written file is never right; the temporary file is already gone.
      environment.files.RemoveFile(target);
      ui.MessageDialog(ExpansionFailure(*relative, result, language), dkError, dbOk, language);
      return false;
    }
    ui.SetProgress(static_cast<int>(i * 100 / n));
    ui.ProcessMessages();
    offset += entrySize;
  }

  InstallerFile.reset();
  ui.HideProgress();
  return true;
}

}  // namespace vorda
