#include "lifecycle/InstallRecordKeeper.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>

#include "lifecycle/RecordInFolder.h"
#include "lifecycle/RecordedFiles.h"
#include "payload/PayloadInstaller.h"
#include "payload/Product.h"
#include "payload/Sha256.h"
#include "payload/TrailerWriter.h"
#include "platform/Path.h"

namespace vorda {
namespace {

// Today's date as YYYYMMDD, as the list of installed programs wants it.
std::string TodayAsYyyymmdd() {
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  const std::chrono::year_month_day date(today);
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

std::string KeptChangedText(const std::vector<std::string>& kept, TLanguageCode language) {
  std::string text = ByLanguage(language,
                                "Diese Dateien einer früheren Version wurden verändert und "
                                "deshalb nicht entfernt:",
                                "These files of an earlier version were changed and so were "
                                "not removed:");
  for (const auto& path : kept) text += std::string(LineBreak) + path;
  return text;
}

}  // namespace

InstallRecordKeeper::InstallRecordKeeper(InstallRecordContext context, Environment& environment)
    : context_(std::move(context)), environment_(environment) {}

std::string InstallRecordKeeper::RecordedTarget() const {
  return environment_.files.ResolvedPath(context_.targetDirectory);
}

void InstallRecordKeeper::Begin(TargetFolder& folder) {
  folder_ = &folder;
  {
    auto installer = environment_.files.OpenRead(environment_.system.OwnExecutablePath());
    installerSha256_ = HexDigest(Sha256OfFile(*installer));
  }
  RecordInFolder found = ReadRecordInFolder(folder, context_.targetDirectory, environment_.files);
  // A stopped run's temporary files are nobody's; this run makes its own.
  for (const auto& temporary : found.temporaries) folder.RemoveEntry(temporary);
  InstallRecord unfinished;
  if (found.status == RecordInFolder::Status::Read) {
    haveEarlier_ = true;
    earlier_ = found.record;
    unfinished = found.record;
    // Asked of every payload file: a search of the list each time would cost an update
    // the square of its size.
    for (std::size_t i = 0; i < earlier_.files.size(); ++i) {
      earlierIndex_.emplace(ComparablePath(earlier_.files[i].path), i);
    }
  } else {
    if (found.status == RecordInFolder::Status::Damaged) {
      environment_.ui.MessageDialog(
          ByLanguage(context_.language,
                     "Die Installationsliste in diesem Verzeichnis ist beschädigt und wird "
                     "ersetzt; nach ihr wird nichts entfernt: ",
                     "The install record in this folder is damaged and is replaced; nothing "
                     "is removed by it: ") +
              found.fault,
          dkWarning, dbOk, context_.language);
    }
    unfinished.productVersion = context_.archive->productVersion;
    unfinished.installerSha256 = installerSha256_;
    unfinished.language = context_.language;
    unfinished.target = RecordedTarget();
    unfinished.targetMade = context_.targetMade;
  }
  // The entry this run will write is named before it exists: a run stopped after writing
  // it leaves a record that takes it away again.
  for (const std::string& location :
       environment_.system.PlannedUninstallEntryLocations(context_.targetDirectory)) {
    const std::string item = std::string(UninstallEntryItem) + location;
    if (std::ranges::find(unfinished.outside, item) == unfinished.outside.end()) {
      unfinished.outside.push_back(item);
    }
  }
  unfinished.unfinished = true;
  unfinished.pendingVersion = context_.archive->productVersion;
  unfinished.pendingSha256 = installerSha256_;
  WriteRecordInFolder(folder, unfinished);
  // The record stays as it is until every file is in place, at the cost of one line a
  // file: rewriting it for each file would cost the installation the square of its size.
  journal_ = folder.CreateNew(std::string(InstallJournalName));
  AppendToJournal(JournalStart());
}

void InstallRecordKeeper::AppendToJournal(const std::string& line) {
  journal_->Write(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
  journal_->Flush();
}

void InstallRecordKeeper::FolderMade(const PayloadEntry& entry) {
  madeFolders_.push_back(entry.path);
  AppendToJournal(JournalFolderLine(entry.path));
}

void InstallRecordKeeper::TemporaryAt(const PayloadEntry&, const std::string& temporary) {
  AppendToJournal(JournalTemporaryLine(temporary));
}

void InstallRecordKeeper::FileWritten(const PayloadEntry& entry, std::uint64_t size,
                                      std::uint32_t crc) {
  files_.push_back({entry.path, size, crc, entry.marked});
  AppendToJournal(JournalFileLine(files_.back()));
}

const RecordedFile* InstallRecordKeeper::EarlierFile(const std::string& path) const {
  auto found = earlierIndex_.find(ComparablePath(path));
  return found == earlierIndex_.end() ? nullptr : &earlier_.files[found->second];
}

bool InstallRecordKeeper::AlreadyInPlace(const PayloadEntry& entry) {
  // Only a file the earlier installation put there as this one's: never the product's
  // data, whose rule is the user's choice, and never on the record's word alone.
  const RecordedFile* recorded = EarlierFile(entry.path);
  if (!recorded || !folder_ || entry.marked || recorded->marked || !entry.expanded ||
      recorded->size != entry.expanded->size || recorded->crc != entry.expanded->crc ||
      !folder_->OnlyOursToWrite(entry.path)) {
    return false;
  }
  std::optional<FileStamp> stamp;
  auto measured = MeasureFile(*folder_, entry.path, &stamp);
  return measured && measured->size == recorded->size && measured->crc == recorded->crc;
}

void InstallRecordKeeper::FileLeftAsItIs(const PayloadEntry& entry) {
  // The product's data, kept: as the earlier record knew it, else as it is now.
  if (const RecordedFile* recorded = EarlierFile(entry.path)) {
    files_.push_back({entry.path, recorded->size, recorded->crc, true});
    return;
  }
  if (!folder_) return;
  if (auto measured = MeasureFile(*folder_, entry.path)) {
    measured->marked = true;
    files_.push_back(std::move(*measured));
  }
}

void InstallRecordKeeper::RemoveObsoleteFiles(TargetFolder& folder, InstallRecord& next) {
  std::set<std::string> shipped;
  for (const auto& file : files_) shipped.insert(ComparablePath(file.path));
  for (const auto& file : earlier_.files) {
    if (shipped.contains(ComparablePath(file.path))) continue;
    if (file.marked) {
      next.files.push_back(file);
      continue;
    }
    std::optional<FileStamp> stamp;
    switch (CheckRecordedFile(folder, file, &stamp)) {
      case RecordedFileState::Same:
      case RecordedFileState::Link:
        if (!RemoveCheckedEntry(folder, file.path, stamp)) next.files.push_back(file);
        break;
      case RecordedFileState::Changed:
        // Named once, by the update that kept it; later runs carry it on quietly.
        if (!file.obsolete) keptChanged_.push_back(file.path);
        next.files.push_back(file);
        next.files.back().obsolete = true;
        break;
      case RecordedFileState::Missing:
      case RecordedFileState::NotAFile:
        break;
    }
  }
}

void InstallRecordKeeper::RemoveObsoleteFolders(TargetFolder& folder, InstallRecord& next) {
  std::set<std::string> shipped;
  for (const auto& entry : context_.archive->entries) {
    if (entry.folder) shipped.insert(ComparablePath(entry.path));
  }
  // Every folder any installation made, once, in the order they were made.
  std::vector<std::string> made;
  std::set<std::string> seen;
  for (const auto* list : {&earlier_.folders, &madeFolders_}) {
    for (const auto& path : *list) {
      if (seen.insert(ComparablePath(path)).second) made.push_back(path);
    }
  }
  std::vector<std::string> obsolete;
  for (const auto& path : made) {
    if (!shipped.contains(ComparablePath(path))) obsolete.push_back(path);
  }
  SortDeepestFirst(obsolete);
  std::set<std::string> removed;
  for (const auto& path : obsolete) {
    if (folder.RemoveEmptyDirectory(path)) removed.insert(ComparablePath(path));
  }
  for (const auto& path : made) {
    if (!removed.contains(ComparablePath(path))) next.folders.push_back(path);
  }
}

void InstallRecordKeeper::WriteUninstaller(TargetFolder& folder) {
  const std::string name(UninstallerName);
  const std::string temporary = TemporaryName(name);
  auto installer = environment_.files.OpenRead(environment_.system.OwnExecutablePath());
  installer->Seek(0);
  // The installer program without its payload, and a directory without entries, which
  // tells the program that it is an uninstaller.
  std::string trailer = BuildTrailer({name, context_.archive->stubSize, std::nullopt}, {},
                                     DirectoryChecksum::Written, context_.archive->productVersion);
  WriteWholeFile(folder, temporary, [&](OutputFile& file) {
    if (file.CopyFrom(*installer, context_.archive->stubSize) != context_.archive->stubSize) {
      throw IoError(IoErrorKind::Read, environment_.system.OwnExecutablePath(),
                    "the installer ended before its program did");
    }
    file.Write(reinterpret_cast<const std::uint8_t*>(trailer.data()), trailer.size());
  });
  if (!folder.Rename(temporary, name)) {
    folder.RemoveFile(temporary);
    throw IoError(IoErrorKind::CannotOpen, JoinPath(context_.targetDirectory, name),
                  "cannot create " + JoinPath(context_.targetDirectory, name));
  }
}

void InstallRecordKeeper::RegisterUninstallEntry(InstallRecord& next) {
  std::uint64_t bytes = 0;
  for (const auto& file : next.files) bytes += file.size;
  const std::string uninstaller = JoinPath(context_.targetDirectory, UninstallerName);
  UninstallEntry entry;
  entry.displayName = std::string(ProductName);
  entry.displayVersion = next.productVersion;
  entry.publisher = std::string(Publisher);
  entry.installLocation = context_.targetDirectory;
  entry.displayIcon = JoinPath(context_.targetDirectory, ProductProgram);
  entry.uninstallString = "\"" + uninstaller + "\" --uninstall";
  entry.quietUninstallString = entry.uninstallString + " --silent";
  entry.estimatedSizeKb = (bytes + context_.archive->stubSize + 1023) / 1024;
  entry.installDate = TodayAsYyyymmdd();
  std::string location = environment_.system.RegisterUninstallEntry(entry);
  if (!location.empty()) next.outside.push_back(std::string(UninstallEntryItem) + location);
  // An entry an earlier installation made elsewhere (the user's list, now the machine's)
  // would name a second copy of the product.
  for (const auto& item : earlier_.outside) {
    if (!item.starts_with(UninstallEntryItem)) continue;
    std::string earlierLocation = item.substr(UninstallEntryItem.size());
    if (earlierLocation != location) {
      environment_.system.RemoveUninstallEntry(earlierLocation, context_.targetDirectory);
    }
  }
}

void InstallRecordKeeper::Finish(TargetFolder& folder) {
  InstallRecord next;
  next.productVersion = context_.archive->productVersion;
  next.installerSha256 = installerSha256_;
  next.language = context_.language;
  next.target = RecordedTarget();
  next.targetMade = context_.targetMade || (haveEarlier_ && earlier_.targetMade);
  next.files = files_;
  if (haveEarlier_) RemoveObsoleteFiles(folder, next);
  RemoveObsoleteFolders(folder, next);
  WriteUninstaller(folder);
  RegisterUninstallEntry(next);
  WriteRecordInFolder(folder, next);
  // A journal that stays (the removal failed, or the run stopped just before it) beside a
  // complete record is never read.
  journal_->Close();
  journal_.reset();
  folder.RemoveFile(std::string(InstallJournalName));
  if (!keptChanged_.empty()) {
    environment_.ui.HideProgress();
    environment_.ui.MessageDialog(KeptChangedText(keptChanged_, context_.language), dkWarning, dbOk,
                                  context_.language);
  }
}

}  // namespace vorda
