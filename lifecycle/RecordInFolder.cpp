#include "lifecycle/RecordInFolder.h"

#include <map>
#include <set>

#include "lifecycle/RecordedFiles.h"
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

// What the file holds up to the size it had when opened.
std::string ReadWhole(InputFile& file) {
  std::string text(static_cast<std::size_t>(file.Size()), '\0');
  text.resize(ReadFully(file, reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
  return text;
}

// The text of a plain file of the folder up to `limit` bytes; nothing when it is missing,
// no plain file, unreadable or longer.
std::optional<std::string> ReadSmallFile(TargetFolder& folder, const std::string& name,
                                         std::uint64_t limit) {
  if (folder.KindOf(name) != EntryKind::File) return std::nullopt;
  try {
    auto file = folder.OpenRead(name);
    if (file->Size() > limit) return std::nullopt;
    return ReadWhole(*file);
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
    text = ReadWhole(*file);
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

}  // namespace vorda
