// Keeps the record of one installation while the payload goes in. Before the first write
// the earlier record is marked as the start of an unfinished update (or an unfinished
// record written where there was none), so that a run that stops halfway says so, and a
// journal is begun beside it that gets a sealed line for each folder and file as it is put
// in place, so that the stopped run's files are known (see InstallJournal). Once
// every file is in place: the files the earlier record lists and this payload no longer
// ships are removed when they still hold what was recorded (a changed one is kept, named,
// and stays listed; marked files are never removed here), the folders the installations
// made that are now empty and no longer shipped go too, the uninstaller is written beside
// the payload, the entry in the list of installed programs is written, and the new record
// is put in place, and the journal goes. Nothing the earlier record does not list (or its
// journal, after a stopped run) is ever removed, and a
// damaged earlier record is reported and never acted on. A payload file the earlier record
// lists with what the new one expands to, and which still holds that when measured, is
// reported already in place (AlreadyInPlace) and then journalled and recorded as written.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lifecycle/InstallRecord.h"
#include "payload/PayloadArchive.h"
#include "payload/PayloadRecording.h"
#include "platform/Environment.h"

namespace vorda {

struct InstallRecordContext {
  std::string targetDirectory;
  bool targetMade = false;  // this run made the target folder
  TLanguageCode language = langGerman;
  const PayloadArchive* archive = nullptr;
};

class InstallRecordKeeper : public PayloadRecording {
 public:
  InstallRecordKeeper(InstallRecordContext context, Environment& environment);

  void Begin(TargetFolder& folder) override;
  void FolderMade(const PayloadEntry& entry) override;
  void TemporaryAt(const PayloadEntry& entry, const std::string& temporary) override;
  void FileWritten(const PayloadEntry& entry, std::uint64_t size, std::uint32_t crc) override;
  bool AlreadyInPlace(const PayloadEntry& entry) override;
  void FileLeftAsItIs(const PayloadEntry& entry) override;
  void Finish(TargetFolder& folder) override;

  // The files of earlier installations that were changed and so kept (relative paths).
  const std::vector<std::string>& KeptChangedFiles() const { return keptChanged_; }

 private:
  void RemoveObsoleteFiles(TargetFolder& folder, InstallRecord& next);
  void RemoveObsoleteFolders(TargetFolder& folder, InstallRecord& next);
  void WriteUninstaller(TargetFolder& folder);
  void RegisterUninstallEntry(InstallRecord& next);
  void AppendToJournal(const std::string& line);
  // The earlier record's file at `path`, compared as the file system compares names.
  const RecordedFile* EarlierFile(const std::string& path) const;
  // The target as the record names it: the folder's own path, links resolved, so that the
  // record still knows its folder by either name after a link to it (a version link) has
  // been moved to another folder.
  std::string RecordedTarget() const;

  InstallRecordContext context_;
  Environment& environment_;
  TargetFolder* folder_ = nullptr;
  std::string installerSha256_;
  bool haveEarlier_ = false;
  InstallRecord earlier_;
  std::map<std::string, std::size_t> earlierIndex_;  // comparable path: index in earlier_.files
  std::vector<std::string> madeFolders_;
  std::vector<RecordedFile> files_;
  std::vector<std::string> keptChanged_;
  std::unique_ptr<OutputFile> journal_;  // from Begin until the record is complete
};

}  // namespace vorda
