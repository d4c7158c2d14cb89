#include "install/RecordFolder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>

#include "payload/Crc32.h"
#include "payload/PayloadInstaller.h"
#include "payload/Product.h"
#include "platform/Path.h"

namespace vorda {

void WriteWholeFile(TargetFolder& folder, const std::string& relative,
                    const std::function<void(OutputFile&)>& fill) {
  std::unique_ptr<OutputFile> file = folder.CreateNew(relative);
  try {
    fill(*file);
    file->Close();
  } catch (...) {
    // Closed first: Windows keeps an open file.
    file.reset();
    folder.RemoveFile(relative);
    throw;
  }
}

namespace {

// The text of a plain file of the folder up to `limit` bytes; nothing when it is missing,
// no plain file, unreadable or longer.
std::optional<std::string> ReadSmallFile(TargetFolder& folder, const std::string& name,
                                         std::uint64_t limit) {
  if (folder.KindOf(name) != EntryKind::File) return std::nullopt;
  try {
    auto file = folder.OpenRead(name);
    const std::uint64_t size = file->Size();
    if (size > limit) return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    text.resize(ReadFully(*file, reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
    return text;
  } catch (const IoError&) {
    return std::nullopt;
  }
}

// What the stopped run's journal says it placed, added to its unfinished record: a file
// the record does not list, and the new version of one it lists where that is what stands
// at its name; and the temporary names it used.
void AddJournal(TargetFolder& folder, RecordInFolder& found) {
  InstallRecord& record = found.record;
  auto text = ReadSmallFile(folder, std::string(InstallJournalName), MaximumRecordSize);
  if (!text) return;
  InstallJournal journal = ParseInstallJournal(*text);
  std::set<std::string> folders;
  for (const auto& path : record.folders) folders.insert(ComparablePath(path));
  for (const auto& path : journal.folders) {
    if (folders.insert(ComparablePath(path)).second) record.folders.push_back(path);
  }
  std::map<std::string, std::size_t> listed;
  for (std::size_t i = 0; i < record.files.size(); ++i) {
    listed.emplace(ComparablePath(record.files[i].path), i);
  }
  for (const auto& placed : journal.files) {
    auto at = listed.find(ComparablePath(placed.path));
    if (at == listed.end()) {
      listed.emplace(ComparablePath(placed.path), record.files.size());
      record.files.push_back(placed);
    } else if (CheckRecordedFile(folder, placed) == RecordedFileState::Same) {
      record.files[at->second] = placed;
    }
  }
  found.placedByUnfinishedRun = journal.files.size();
  std::set<std::string> temporaries;
  for (const auto& path : journal.temporaries) {
    // Only a name the record does not list: a listed file is judged as such.
    if (!listed.contains(ComparablePath(path)) && temporaries.insert(ComparablePath(path)).second) {
      found.temporaries.push_back(path);
    }
  }
}

}  // namespace

RecordInFolder ReadRecordInFolder(TargetFolder& folder, const std::string& folderPath,
                                  FileSystem& files) {
  RecordInFolder result;
  const std::string name(InstallRecordName);
  switch (folder.KindOf(name)) {
    case EntryKind::Missing:
      return result;
    case EntryKind::File:
      break;
    case EntryKind::Link:
    case EntryKind::Folder:
    case EntryKind::Other:
      result.status = RecordInFolder::Status::Damaged;
      result.fault = "the record is not a plain file";
      return result;
  }
  std::string text;
  try {
    auto file = folder.OpenRead(name);
    if (file->Size() > MaximumRecordSize) {
      result.status = RecordInFolder::Status::Damaged;
      result.fault = "the record is larger than any installation writes";
      return result;
    }
    std::uint8_t block[64 * 1024];
    for (;;) {
      std::size_t got = file->Read(block, sizeof block);
      if (got == 0) break;
      text.append(reinterpret_cast<const char*>(block), got);
      if (text.size() > MaximumRecordSize) break;
    }
  } catch (const IoError& error) {
    result.status = RecordInFolder::Status::Damaged;
    result.fault = error.what();
    return result;
  }
  auto record = ParseInstallRecord(text, result.fault);
  if (!record) {
    result.status = RecordInFolder::Status::Damaged;
    return result;
  }
  if (!files.SameEntry(record->target, folderPath)) {
    result.status = RecordInFolder::Status::Damaged;
    result.fault = "the record names another folder: " + record->target;
    return result;
  }
  result.status = RecordInFolder::Status::Read;
  result.record = std::move(*record);
  if (result.record.unfinished) AddJournal(folder, result);
  return result;
}

void WriteRecordInFolder(TargetFolder& folder, const InstallRecord& record) {
  const std::string name(InstallRecordName);
  const std::string temporary = TemporaryName(name);
  std::string text = FormatInstallRecord(record);
  WriteWholeFile(folder, temporary, [&](OutputFile& file) {
    file.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  });
  if (!folder.Rename(temporary, name)) {
    folder.RemoveFile(temporary);
    throw IoError(IoErrorKind::Write, name, "cannot put the install record in place");
  }
}

std::optional<RecordedFile> MeasureFile(TargetFolder& folder, const std::string& relative,
                                        std::optional<FileStamp>* stamp) {
  if (folder.KindOf(relative) != EntryKind::File) return std::nullopt;
  try {
    const std::optional<FileStamp> before = folder.StampOf(relative);
    auto file = folder.OpenRead(relative);
    RecordedFile measured;
    measured.path = relative;
    Crc32 crc;
    std::uint8_t block[64 * 1024];
    for (;;) {
      std::size_t got = file->Read(block, sizeof block);
      if (got == 0) break;
      crc.Update({block, got});
      measured.size += got;
    }
    measured.crc = crc.Value();
    if (stamp) {
      // A file that changed while it was read was measured as nothing it ever held.
      *stamp = folder.StampOf(relative);
      if (*stamp != before) return std::nullopt;
    }
    return measured;
  } catch (const IoError&) {
    return std::nullopt;
  }
}

RecordedFileState CheckRecordedFile(TargetFolder& folder, const RecordedFile& file,
                                    std::optional<FileStamp>* stamp) {
  switch (folder.KindOf(file.path)) {
    case EntryKind::Missing:
      return RecordedFileState::Missing;
    case EntryKind::Link:
      return RecordedFileState::Link;
    case EntryKind::Folder:
    case EntryKind::Other:
      return RecordedFileState::NotAFile;
    case EntryKind::File:
      break;
  }
  auto measured = MeasureFile(folder, file.path, stamp);
  if (!measured) return RecordedFileState::Changed;
  return measured->size == file.size && measured->crc == file.crc ? RecordedFileState::Same
                                                                  : RecordedFileState::Changed;
}

bool RemoveCheckedEntry(TargetFolder& folder, const std::string& relative,
                        const std::optional<FileStamp>& stamp) {
  return stamp ? folder.RemoveFileStamped(relative, *stamp) : folder.RemoveEntry(relative);
}

void SortDeepestFirst(std::vector<std::string>& folders) {
  auto depth = [](const std::string& path) {
    return std::count(path.begin(), path.end(), PathSeparator);
  };
  std::stable_sort(folders.begin(), folders.end(),
                   [&](const auto& a, const auto& b) { return depth(a) > depth(b); });
}

std::string TodayAsYyyymmdd() {
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  const std::chrono::year_month_day date(today);
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

namespace {

// "/" or "c:\" by name, and "c:", as a root is held once its separator is removed.
bool IsRootByName(const std::string& folder) {
  const std::string parent = FolderPart(folder);
  return parent.empty() || parent == folder;
}

std::string RootOf(std::string path) {
  while (!IsRootByName(path)) path = FolderPart(path);
  return path;
}

}  // namespace

bool IsProtectedFolder(const std::string& folder, Environment& environment) {
  if (IsRootByName(folder)) return true;
  // A link to a root, or a root mounted once more elsewhere, is the root all the same: it
  // is told by its identity, not its name.
  const std::string resolved = environment.files.ResolvedPath(folder);
  if (IsRootByName(resolved)) return true;
  if (environment.files.SameEntry(folder, RootOf(resolved))) return true;
  std::string programFiles = environment.system.ProgramFilesFolder();
  RemoveTrailingSeparator(programFiles);
  if (!programFiles.empty() && environment.files.SameEntry(programFiles, folder)) return true;
  for (std::string home : environment.system.HomeFolders()) {
    RemoveTrailingSeparator(home);
    if (!home.empty() && environment.files.SameEntry(home, folder)) return true;
  }
  return false;
}

std::optional<std::string> ForeignPathRefusal(const std::string& folder, FileSystem& files,
                                              TLanguageCode language) {
  std::optional<ForeignPathPart> part = files.ForeignPartOf(folder);
  if (!part) return std::nullopt;
  std::string text = ByLanguage(language, "Das Verzeichnis '", "The folder '") + folder +
                     ByLanguage(language, "' wird nicht verwendet: '", "' is not used: '") +
                     part->path;
  if (part->kind == ForeignPathPart::Kind::Link) {
    text += ByLanguage(language,
                       "' ist eine Verknüpfung eines anderen Benutzers, der sie jederzeit "
                       "umlenken kann.",
                       "' is a link of another user, who can make it lead elsewhere at any time.");
  } else {
    text += ByLanguage(language,
                       "' ist ein Verzeichnis, in das ein anderer Benutzer schreiben darf, der "
                       "seinen Inhalt jederzeit austauschen kann.",
                       "' is a folder another user may write into, who can swap what lies in it "
                       "at any time.");
  }
  return text;
}

}  // namespace vorda
