#include "payload/PayloadInstaller.h"

#include <algorithm>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "payload/CancelRequest.h"
#include "payload/Crc32.h"
#include "payload/ReadAhead.h"
#include "payload/WrittenChecksum.h"
#include "platform/MemoryInputFile.h"
#include "platform/Path.h"
#include "platform/Thread.h"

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

std::string ExpansionFailure(const std::string& name, szdd::ExpandStatus status,
                             TLanguageCode language) {
  using szdd::ExpandStatus;
  bool german = IsGerman(language);
  std::string reason;
  switch (status) {
    case ExpandStatus::ReadFailed:
      reason = german ? "Lesefehler." : "read error.";
      break;
    case ExpandStatus::WriteFailed:
    case ExpandStatus::DiskFull:
      reason = german ? "Schreibfehler (ist der Datenträger voll?)."
                      : "write error (is the disk full?).";
      break;
    case ExpandStatus::Damaged:
      reason = german ? "die Daten im Installationsprogramm sind beschädigt."
                      : "the data in the installer is damaged.";
      break;
    case ExpandStatus::Done:
    case ExpandStatus::CannotOpen:
      reason = german ? "Fehler." : "error.";
      break;
  }
  if (german) {
    return "Die Datei '" + name + "' konnte nicht installiert werden: " + reason + LineBreak +
           "Die Installation wird abgebrochen!";
  }
  return "Could not install the file '" + name + "': " + reason + LineBreak +
         "Installation will be aborted now !";
}

void ShowWriteAccessFailure(const std::string& path, const InstallState& state,
                            Environment& environment) {
  environment.ui.MessageDialog(IsGerman(state.InstallLanguage)
                                   ? "Schreibzugriff für " + path + " war nicht möglich!" +
                                         LineBreak + "Die Installation wird abgebrochen!"
                                   : "Could not create file " + path + " !" + LineBreak +
                                         "Installation will be aborted now !",
                               dkError, dbOk, state.InstallLanguage);
}

// A file in the target that stops being written once a cancel is requested: the write
// fails as a full disk would, and the caller, seeing the request, removes the file. A
// long copy goes in pieces so that the request is seen within one of them.
class CancellableOutputFile : public OutputFile {
 public:
  CancellableOutputFile(std::unique_ptr<OutputFile> inner, std::string path)
      : inner_(std::move(inner)), path_(std::move(path)) {}
  void Write(const std::uint8_t* data, std::size_t size) override {
    StopIfCancelled();
    inner_->Write(data, size);
  }
  std::uint64_t CopyFrom(InputFile& source, std::uint64_t size) override {
    constexpr std::uint64_t Piece = 4 * 1024 * 1024;
    std::uint64_t copied = 0;
    while (copied < size) {
      StopIfCancelled();
      std::uint64_t want = std::min(size - copied, Piece);
      std::uint64_t got = inner_->CopyFrom(source, want);
      copied += got;
      if (got < want) break;
    }
    return copied;
  }
  void WillHold(std::uint64_t size, std::uint32_t crc) override { inner_->WillHold(size, crc); }
  void Flush() override { inner_->Flush(); }
  void Close() override { inner_->Close(); }

 private:
  void StopIfCancelled() const {
    if (CancelRequested()) throw IoError(IoErrorKind::Write, path_, "cancelled: " + path_);
  }

  std::unique_ptr<OutputFile> inner_;
  std::string path_;
};

std::unique_ptr<OutputFile> Cancellable(std::unique_ptr<OutputFile> file, const std::string& path) {
  return std::make_unique<CancellableOutputFile>(std::move(file), path);
}

// The installation's view of the files: a path inside the target folder goes through
// the folder, so no link below it is followed; any other path (the installer file) goes
// to the environment's file system. With a count given, what is written to the files
// that Create makes (the targets; temporary files are made new) is counted into it.
// A file vouched for (Vouch) is told what it will hold when Create makes it.
class TargetFileSystem : public FileSystem {
 public:
  TargetFileSystem(FileSystem& outside, TargetFolder& folder, const std::string& targetDirectory,
                   WrittenChecksum* count)
      : outside_(outside), folder_(folder), prefix_(JoinPath(targetDirectory, "")), count_(count) {}

  std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
    if (!held_.empty() && path == held_) return std::make_unique<MemoryInputFile>(heldBytes_);
    if (auto relative = Inside(path)) return folder_.OpenRead(*relative);
    return outside_.OpenRead(path);
  }
  // Until Release, `path` reads as `bytes`, which stand in for what the file holds.
  void Hold(const std::string& path, std::span<const std::uint8_t> bytes) {
    held_ = path;
    heldBytes_ = bytes;
  }
  void Release() { Hold({}, {}); }
  // Until the next Vouch, the file Create makes at `path` is vouched to hold `size` bytes
  // of CRC-32 `crc` (see OutputFile::WillHold); nothing is vouched for without a value.
  void Vouch(const std::string& path, std::uint64_t size, std::optional<std::uint32_t> crc) {
    vouchedPath_ = crc ? path : std::string();
    vouchedSize_ = size;
    vouchedCrc_ = crc.value_or(0);
  }
  std::unique_ptr<OutputFile> Create(const std::string& path) override {
    if (auto relative = Inside(path)) {
      auto file = Cancellable(folder_.Create(*relative), path);
      if (count_) file = std::make_unique<CountingOutputFile>(std::move(file), *count_);
      if (!vouchedPath_.empty() && path == vouchedPath_) file->WillHold(vouchedSize_, vouchedCrc_);
      return file;
    }
    return outside_.Create(path);
  }
  std::unique_ptr<OutputFile> CreateNew(const std::string& path) override {
    if (auto relative = Inside(path)) return Cancellable(folder_.CreateNew(*relative), path);
    return outside_.CreateNew(path);
  }
  std::unique_ptr<OutputFile> CreateNewReusing(const std::string& spare,
                                               const std::string& path) override {
    auto relativeSpare = Inside(spare);
    auto relative = Inside(path);
    if (relativeSpare && relative) {
      return Cancellable(folder_.CreateNewReusing(*relativeSpare, *relative), path);
    }
    return FileSystem::CreateNewReusing(spare, path);
  }
  bool FileExists(const std::string& path) override { return outside_.FileExists(path); }
  bool DirectoryExists(const std::string& path) override { return outside_.DirectoryExists(path); }
  bool CreateDirectory(const std::string& path) override {
    if (auto relative = Inside(path)) return folder_.CreateDirectory(*relative);
    return outside_.CreateDirectory(path);
  }
  bool RemoveFile(const std::string& path) override {
    if (auto relative = Inside(path)) return folder_.RemoveFile(*relative);
    return outside_.RemoveFile(path);
  }
  EntryKind KindOf(const std::string& path) override {
    if (auto relative = Inside(path)) return folder_.KindOf(*relative);
    return outside_.KindOf(path);
  }
  bool RemoveEmptyDirectory(const std::string& path) override {
    if (auto relative = Inside(path)) return folder_.RemoveEmptyDirectory(*relative);
    return outside_.RemoveEmptyDirectory(path);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    auto relativeFrom = Inside(from);
    auto relativeTo = Inside(to);
    if (relativeFrom && relativeTo) return folder_.Rename(*relativeFrom, *relativeTo);
    return outside_.Rename(from, to);
  }

 private:
  std::optional<std::string> Inside(const std::string& path) const {
    if (path.size() <= prefix_.size() || path.compare(0, prefix_.size(), prefix_) != 0) {
      return std::nullopt;
    }
    return path.substr(prefix_.size());
  }

  FileSystem& outside_;
  TargetFolder& folder_;
  std::string prefix_;
  WrittenChecksum* count_;
  std::string vouchedPath_;
  std::uint64_t vouchedSize_ = 0;
  std::uint32_t vouchedCrc_ = 0;
  std::string held_;
  std::span<const std::uint8_t> heldBytes_;
};

void Report(PayloadFailure* failure, PayloadFailure why) {
  if (failure) *failure = why;
}

void ShowDamaged(const InstallState& state, Environment& environment) {
  std::string name = FileNamePart(environment.system.OwnExecutablePath());
  environment.ui.MessageDialog(DamagedMessage(name, state.InstallLanguage), dkError, dbOk,
                               state.InstallLanguage);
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

// The last file's temporary file, left in place until the next chunk takes it over: a
// file system may then reuse it (FileSystem::CreateNewReusing) rather than free one
// file and allocate another for every file of the payload. Removed on every way out.
class SpareTemporaryFile {
 public:
  explicit SpareTemporaryFile(FileSystem& files) : files_(files) {}
  SpareTemporaryFile(const SpareTemporaryFile&) = delete;
  SpareTemporaryFile& operator=(const SpareTemporaryFile&) = delete;
  ~SpareTemporaryFile() { Remove(); }

  void Keep(std::string path) {
    Remove();
    path_ = std::move(path);
  }
  // The spare's path, now the caller's to reuse or remove; empty when there is none.
  std::string Take() { return std::exchange(path_, {}); }
  void Remove() {
    if (!path_.empty()) files_.RemoveFile(Take());
  }
  // A folder may be due where the spare stands: a folder entry named as the file before
  // with its last character replaced.
  void RemoveIfAt(const std::string& path) {
    if (!path_.empty() && ComparablePath(path_) == ComparablePath(path)) Remove();
  }

 private:
  FileSystem& files_;
  std::string path_;
};

// Where the payload's files go, as the file system tells names apart.
std::set<std::string> PayloadFilePaths(const std::vector<PayloadEntry>& entries,
                                       const std::string& targetDirectory) {
  std::set<std::string> paths;
  for (const auto& entry : entries) {
    if (!entry.folder) paths.insert(ComparablePath(JoinPath(targetDirectory, entry.path)));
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

namespace {

// A chunk the installer does not hold in full: the file changed since its directory was read.
bool StopDamaged(const std::string& spare, InstallState& state, Environment& environment,
                 PayloadFailure* failure) {
  if (!spare.empty()) environment.files.RemoveFile(spare);
  ShowDamaged(state, environment);
  Report(failure, PayloadFailure::Damaged);
  return false;
}

// Makes the temporary file (taking over `spare`, when given) and fills it with `fill`,
// which is false when the chunk ended early.
template <typename Fill>
bool WriteTemporaryFile(const std::string& tempPath, InstallState& state, Environment& environment,
                        PayloadFailure* failure, const std::string& spare, Fill fill) {
  std::unique_ptr<OutputFile> temp;
  try {
    // Always a new file: a link or another run's file at the name is never written through.
    temp = spare.empty() ? environment.files.CreateNew(tempPath)
                         : environment.files.CreateNewReusing(spare, tempPath);
  } catch (const IoError&) {
    ShowWriteAccessFailure(tempPath, state, environment);
    Report(failure, PayloadFailure::CannotWrite);
    return false;
  }
  TemporaryFileGuard guard(environment.files, tempPath, temp);
  bool whole = false;
  try {
    whole = fill(*temp);
  } catch (const IoError&) {
    if (!CancelRequested()) throw;
  }
  if (CancelRequested()) {
    Report(failure, PayloadFailure::Cancelled);
    return false;
  }
  if (!whole) {
    temp.reset();
    return StopDamaged({}, state, environment, failure);
  }
  temp->Close();
  guard.Release();
  return true;
}

// ExtractChunk for a chunk already read ahead.
bool WriteChunk(const std::string& tempPath, const ReadAheadFile& ahead, const ReadAheadJob& job,
                InstallState& state, Environment& environment, PayloadFailure* failure,
                const std::string& spare) {
  if (!ahead.Whole(job)) return StopDamaged(spare, state, environment, failure);
  return WriteTemporaryFile(tempPath, state, environment, failure, spare, [&](OutputFile& temp) {
    temp.Write(ahead.chunk.data(), ahead.chunk.size());
    return true;
  });
}

}  // namespace

bool ExtractChunk(const std::string& tempPath, std::uint64_t offset, std::uint64_t size,
                  InstallState& state, Environment& environment, PayloadFailure* failure,
                  const std::string& spare, std::optional<std::uint32_t> checkedCrc) {
  if (!state.InstallerFile) {
    state.InstallerFile = environment.files.OpenRead(environment.system.OwnExecutablePath());
  }
  auto& installer = *state.InstallerFile;
  // A chunk that reaches past the end of the installer would never complete.
  std::uint64_t length = installer.Size();
  if (offset > length || size > length - offset) {
    return StopDamaged(spare, state, environment, failure);
  }
  return WriteTemporaryFile(tempPath, state, environment, failure, spare, [&](OutputFile& temp) {
    installer.Seek(offset);
    if (checkedCrc) temp.WillHold(size, *checkedCrc);
    // Short when the file shrank since its length was taken.
    return temp.CopyFrom(installer, size) == size;
  });
}

szdd::ExpandResult ExpandFile(const std::string& sourcePath, const std::string& targetPath,
                              SourceAfterExpansion source, TargetHandling target, FileSystem& files,
                              szdd::ExpandBuffers& buffers) {
  szdd::ExpandResult result;
  if (target == TargetHandling::Expand) {
    result = szdd::ExpandPath(files, sourcePath, targetPath, buffers);
  } else {
    try {
      files.OpenRead(sourcePath);
    } catch (const IoError&) {
      result.status = szdd::ExpandStatus::CannotOpen;
    }
  }
  if (source == SourceAfterExpansion::Delete) files.RemoveFile(sourcePath);
  return result;
}

std::string FolderBusyMessage(TLanguageCode language) {
  return ByLanguage(language, "Eine andere Installation in diesen Ordner läuft gerade!",
                    "Another installation into this folder is running!");
}

bool InstallPayload(const PayloadArchive& directory, const std::string& targetDirectory,
                    TLanguageCode language, InstallState& state, Environment& outside,
                    PayloadFailure* failure) {
  std::unique_ptr<TargetFolder> folder;
  try {
    folder = outside.files.OpenTargetFolder(targetDirectory);
  } catch (const IoError&) {
    ShowWriteAccessFailure(targetDirectory, state, outside);
    Report(failure, PayloadFailure::CannotWrite);
    return false;
  }
  // Held until the last file is in place: two runs into one folder would take each
  // other's temporary files and clean up each other's work.
  if (!folder->Lock()) {
    outside.ui.MessageDialog(FolderBusyMessage(language), dkError, dbOk, language);
    Report(failure, PayloadFailure::FolderBusy);
    return false;
  }
  // From here a cancel request is taken up below, between files and within long copies.
  PayloadCopyScope copying;
  PayloadRecording* const recording = state.Recording;
  WrittenChecksum written;
  TargetFileSystem files(outside.files, *folder, targetDirectory, recording ? &written : nullptr);
  Environment environment{outside.ui, files, outside.system};

  auto& ui = environment.ui;
  state.InstallerFile = environment.files.OpenRead(environment.system.OwnExecutablePath());
  if (recording) recording->Begin(*folder);
  ui.ShowProgress(CopyingText(language), 0, language, ProgressKind::Copying);
  ui.ProcessMessages();

  const std::set<std::string> payloadFiles = PayloadFilePaths(directory.entries, targetDirectory);
  szdd::ExpandBuffers buffers;
  SpareTemporaryFile spare(environment.files);
  // A file an earlier installation put in place that still holds what this one would
  // write is left alone: nothing of it is read ahead, made, written or asked about.
  std::vector<std::uint8_t> inPlace(directory.entries.size());
  std::vector<ReadAheadJob> jobs;
  for (std::size_t i = 0; i < directory.entries.size(); ++i) {
    const PayloadEntry& entry = directory.entries[i];
    if (entry.folder) continue;
    // Each is read whole: a cancel meanwhile ends the reading, and the copy below at once.
    inPlace[i] = recording && !CancelRequested() && recording->AlreadyInPlace(entry) ? 1 : 0;
    if (inPlace[i]) continue;
    // A marked file is left as it is while the user keeps the product's data.
    const bool leftAsItIs = entry.marked && state.KeepMarkedFiles;
    jobs.push_back({.offset = entry.offset, .size = entry.size, .expand = !leftAsItIs});
  }
  std::optional<ReadAhead> readAhead;
  if (!jobs.empty()) {
    // Without a second handle, the ring's memory or the thread (a process limit), every
    // file streams from the installer on this thread: reading ahead only saves time.
    try {
      readAhead.emplace(environment.files.OpenRead(environment.system.OwnExecutablePath()), jobs);
    } catch (const IoError&) {
    } catch (const std::bad_alloc&) {
    } catch (const ThreadNotStarted&) {
    }
  }
  const ReadAheadFile notReadAhead;
  std::size_t job = 0;
  const std::size_t n = directory.entries.size();
  // A cancel from outside (a signal) asks nothing and shows nothing: whoever sent it is
  // not waiting for a question.
  auto stopCancelled = [&] {
    spare.Remove();
    Report(failure, PayloadFailure::Cancelled);
    return false;
  };
  for (std::size_t i = 1; i <= n; ++i) {
    if (CancelRequested()) return stopCancelled();
    const PayloadEntry& entry = directory.entries[i - 1];
    if (entry.folder) {
      // A folder that cannot be made is left to the files below it; a link or a file in
      // its place stops the run before anything goes through it.
      const std::string folderPath = JoinPath(targetDirectory, entry.path);
      spare.RemoveIfAt(folderPath);
      try {
        if (environment.files.CreateDirectory(folderPath) && recording) {
          recording->FolderMade(entry);
        }
      } catch (const IoError&) {
        spare.Remove();
        ShowWriteAccessFailure(folderPath, state, environment);
        Report(failure, PayloadFailure::CannotWrite);
        return false;
      }
      continue;
    }
    if (inPlace[i - 1]) {
      folder->LeftUnchanged(entry.path, entry.expanded->size, entry.expanded->crc);
      recording->FileWritten(entry, entry.expanded->size, entry.expanded->crc);
      ui.SetProgress(static_cast<int>(i * 100 / n));
      ui.ProcessMessages();
      continue;
    }
    const ReadAheadJob& thisJob = jobs[job++];
    const TargetHandling handling =
        thisJob.expand ? TargetHandling::Expand : TargetHandling::LeaveAsItIs;
    const std::uint64_t offset = entry.offset;
    const std::uint64_t entrySize = entry.size;
    const std::string& relative = entry.path;
    std::string target = JoinPath(targetDirectory, relative);
    std::string temp = TemporaryNameAmong(target, payloadFiles);
    // The chunk's CRC-32 stands for the bytes it goes into place as, so that the files
    // counting and logging what is written (the record's, --log's) let its copy go on inside
    // the kernel rather than read it once more: the chunk was checked against that CRC at
    // the door (ReadPayloadDirectory), and an installation reads it since from the same
    // installer, the running program, which the system lets nobody write while it runs.
    // The copies' lengths are checked (a short one is damage), and the expander copies a
    // chunk unchanged only when it is stored, so the temporary file and the target then
    // hold the chunk itself. An SZDD chunk's target is expanded there by writes, which are
    // counted as they go: the voucher is used only for bytes that were copied unseen, and
    // only when the file came out as long as the chunk. A run that reads another program's
    // installer (vorda-pack extract) keeps neither record nor log, so nothing takes the
    // voucher there.
    const std::optional<std::uint32_t> checkedCrc =
        directory.chunksChecked ? entry.checksum : std::nullopt;
    // The temporary name shares the target's folder part.
    if (recording) recording->TemporaryAt(entry, temp.substr(target.size() - relative.size()));
    const ReadAheadFile& ahead = readAhead ? readAhead->Next() : notReadAhead;
    if (ahead.error) std::rethrow_exception(ahead.error);
    // The temporary file is removed before any question, and kept as the next one's spare
    // once its file is in place. A held file to expand is not read back from the temporary
    // file: the expander reads what the read-ahead holds for it.
    auto extractAndExpand = [&]() -> std::optional<szdd::ExpandResult> {
      const bool copied =
          ahead.held ? WriteChunk(temp, ahead, thisJob, state, environment, failure, spare.Take())
                     : ExtractChunk(temp, offset, entrySize, state, environment, failure,
                                    spare.Take(), checkedCrc);
      if (!copied) return std::nullopt;
      if (ahead.held && handling == TargetHandling::Expand) files.Hold(temp, ahead.source);
      // A file read ahead comes from memory, where no copy goes inside the kernel, and as
      // what it expanded to: the voucher is the chunk's, so it is given only to a target
      // that the expander fills from the temporary file.
      files.Vouch(target, entrySize, ahead.held ? std::nullopt : checkedCrc);
      szdd::ExpandResult expanded = ExpandFile(temp, target, SourceAfterExpansion::Keep, handling,
                                               environment.files, buffers);
      files.Vouch({}, 0, std::nullopt);
      files.Release();
      if (expanded.Succeeded()) {
        spare.Keep(temp);
      } else {
        environment.files.RemoveFile(temp);
      }
      return expanded;
    };
    std::optional<szdd::ExpandResult> result = extractAndExpand();
    if (!result) return false;
    while (result->status == szdd::ExpandStatus::CannotOpen) {
      if (CancelRequested()) return stopCancelled();
      ui.HideProgress();
      ui.SetYesCaption(ByLanguage(language, "nochmal...", "try again"));
      int answer = ui.MessageDialog(CannotCreateQuestion(relative, language), dkInstaller,
                                    dbCancel | dbYes, language);
      if (answer == idCancel) {
        ui.MessageDialog(
            ByLanguage(language, "Die Installation wird abgebrochen!", "Installation cancelled!"),
            dkInstaller, dbOk, language);
        Report(failure, PayloadFailure::Cancelled);
        return false;
      }
      ui.ProcessMessages();
      result = extractAndExpand();
      if (!result) return false;
      ui.ShowProgress(CopyingText(language), static_cast<int>(i * 100 / n), language,
                      ProgressKind::Copying);
      ui.ProcessMessages();
    }
    if (!result->Succeeded()) {
      // A partly written file is never right; the temporary file is already gone.
      environment.files.RemoveFile(target);
      if (CancelRequested()) return stopCancelled();
      ui.MessageDialog(ExpansionFailure(relative, result->status, language), dkError, dbOk,
                       language);
      Report(failure, result->status == szdd::ExpandStatus::Damaged ? PayloadFailure::Damaged
                                                                    : PayloadFailure::CannotWrite);
      return false;
    }
    if (recording) {
      if (handling == TargetHandling::Expand) {
        // Unknown only when a copy went by unseen and came out another length than the
        // chunk's: the target is then not what was checked.
        std::optional<std::uint32_t> crc = written.Crc();
        if (!crc) {
          environment.files.RemoveFile(target);
          spare.Remove();
          return StopDamaged({}, state, environment, failure);
        }
        recording->FileWritten(entry, written.Size(), *crc);
      } else {
        recording->FileLeftAsItIs(entry);
      }
    }
    ui.SetProgress(static_cast<int>(i * 100 / n));
    ui.ProcessMessages();
  }

  spare.Remove();
  if (recording) recording->Finish(*folder);
  state.InstallerFile.reset();
  ui.HideProgress();
  return true;
}

}  // namespace vorda
