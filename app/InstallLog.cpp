#include "app/InstallLog.h"

#include <cstdio>

#include "app/ExitStatus.h"
#include "payload/WrittenChecksum.h"
#include "platform/Path.h"

namespace vorda {
namespace {

std::string OneLine(const std::string& text) {
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      if (i + 1 < text.size() && text[i + 1] == '\r') ++i;
      line += " | ";
    } else if (text[i] != '\r') {
      line += text[i];
    }
  }
  return line;
}

const char* KindName(TDialogKind kind) {
  switch (kind) {
    case dkWarning:
      return "warning";
    case dkInformation:
      return "information";
    case dkError:
      return "error";
    case dkConfirmation:
      return "question";
    case dkInstaller:
      break;
  }
  return "installer";
}

const char* AnswerName(int answer) {
  switch (answer) {
    case idOk:
      return "OK";
    case idCancel:
      return "Cancel";
    case idYes:
      return "Yes";
    case idNo:
      return "No";
    default:
      return "none";
  }
}

// The line of a file written ("file") or left as it was ("unchanged").
std::string FileLine(const char* what, const std::string& path, std::uint64_t size,
                     const std::string& crc) {
  return what + path + " " + std::to_string(size) + " bytes CRC-32 " + crc;
}

// Counts and checksums what is written, and logs it once the file is complete. A copy
// into a file whose content was vouched for goes on beneath, inside the kernel where the
// platform can, and the file is logged with the vouched checksum; any other copy is read
// and written here block by block to be checksummed.
// The checksum a LoggingOutputFile counts into, made before the counting base that uses it.
struct LoggedChecksum {
  WrittenChecksum written;
};

class LoggingOutputFile : private LoggedChecksum, public CountingOutputFile {
 public:
  LoggingOutputFile(std::unique_ptr<OutputFile> inner, std::string path, InstallLog& log)
      : CountingOutputFile(std::move(inner), written), path_(std::move(path)), log_(log) {}

  // The expander closes a target itself when all went well, and its caller closes it
  // once more: the file is logged once.
  void Close() override {
    CountingOutputFile::Close();
    if (logged_) return;
    logged_ = true;
    const auto value = written.Crc();
    const std::string crc = value ? Hex8(*value) : "unknown";
    log_.Line(FileLine("file ", path_, written.Size(), crc));
  }

 private:
  std::string path_;
  InstallLog& log_;
  bool logged_ = false;
};

}  // namespace

InstallLog::InstallLog(FileSystem& files, const std::string& path) : file_(files.CreateLog(path)) {}

InstallLog::~InstallLog() {
  try {
    file_->Close();
  } catch (const IoError&) {
    // The log is a by-product; its failure must not change the run's outcome.
  }
}

void InstallLog::Line(const std::string& text) {
  std::string line = OneLine(text) + "\n";
  try {
    file_->Write(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
  } catch (const IoError&) {
    // As above: the run goes on without its log.
  }
}

int LoggingUserInterface::MessageDialog(const std::string& text, TDialogKind kind,
                                        TDialogButtons buttons, TLanguageCode language) {
  log_.Line(std::string("message ") + KindName(kind) + ": " + text);
  int answer = inner_.MessageDialog(text, kind, buttons, language);
  // A message with OK alone asks nothing; its answer says nothing either.
  if (buttons != dbOk) log_.Line(std::string("answer ") + AnswerName(answer));
  return answer;
}

void LoggingUserInterface::ShowProgress(const std::string& text, int percent,
                                        TLanguageCode language, ProgressKind kind) {
  log_.Line("progress " + text + " " + std::to_string(percent) + "%");
  inner_.ShowProgress(text, percent, language, kind);
}

std::optional<std::string> LoggingUserInterface::BrowseForFolder(const std::string& root,
                                                                 const std::string& title) {
  auto chosen = inner_.BrowseForFolder(root, title);
  log_.Line("folder browser: " + (chosen ? *chosen : std::string("nothing chosen")));
  return chosen;
}

namespace {

// The spare file of CreateNewReusing is gone whether the new file could be made or not.
template <typename Make>
std::unique_ptr<OutputFile> LogSpareGone(InstallLog& log, const std::string& spare, Make make) {
  try {
    auto file = make();
    log.Line("removed " + spare);
    return file;
  } catch (...) {
    log.Line("removed " + spare);
    throw;
  }
}

}  // namespace

// The target folder's files logged under their full paths, as the file system's are.
class LoggingTargetFolder : public ForwardingTargetFolder {
 public:
  LoggingTargetFolder(std::unique_ptr<TargetFolder> inner, std::string path, InstallLog& log)
      : ForwardingTargetFolder(std::move(inner)), path_(std::move(path)), log_(log) {}

  std::unique_ptr<OutputFile> Create(const std::string& relative) override {
    return std::make_unique<LoggingOutputFile>(Inner().Create(relative), Full(relative), log_);
  }
  std::unique_ptr<OutputFile> CreateNew(const std::string& relative) override {
    return std::make_unique<LoggingOutputFile>(Inner().CreateNew(relative), Full(relative), log_);
  }
  std::unique_ptr<OutputFile> CreateNewReusing(const std::string& spare,
                                               const std::string& relative) override {
    return std::make_unique<LoggingOutputFile>(
        LogSpareGone(log_, Full(spare), [&] { return Inner().CreateNewReusing(spare, relative); }),
        Full(relative), log_);
  }
  bool CreateDirectory(const std::string& relative) override {
    return Logged(Inner().CreateDirectory(relative), "folder " + Full(relative));
  }
  bool RemoveFile(const std::string& relative) override {
    return Logged(Inner().RemoveFile(relative), "removed " + Full(relative));
  }
  bool RemoveEntry(const std::string& relative) override {
    return Logged(Inner().RemoveEntry(relative), "removed " + Full(relative));
  }
  bool RemoveEmptyDirectory(const std::string& relative) override {
    return Logged(Inner().RemoveEmptyDirectory(relative), "removed folder " + Full(relative));
  }
  bool RemoveFileStamped(const std::string& relative, const FileStamp& stamp) override {
    return Logged(Inner().RemoveFileStamped(relative, stamp), "removed " + Full(relative));
  }
  bool Rename(const std::string& from, const std::string& to) override {
    return Logged(Inner().Rename(from, to), "renamed " + Full(from) + " to " + Full(to));
  }
  void LeftUnchanged(const std::string& relative, std::uint64_t size, std::uint32_t crc) override {
    Inner().LeftUnchanged(relative, size, crc);
    log_.Line(FileLine("unchanged ", Full(relative), size, Hex8(crc)));
  }

 private:
  std::string Full(const std::string& relative) const { return JoinPath(path_, relative); }
  // What was done is logged; what failed is for the caller to tell.
  bool Logged(bool done, const std::string& line) {
    if (done) log_.Line(line);
    return done;
  }

  std::string path_;
  InstallLog& log_;
};

std::unique_ptr<OutputFile> LoggingFileSystem::Create(const std::string& path) {
  return std::make_unique<LoggingOutputFile>(Inner().Create(path), path, log_);
}

std::unique_ptr<OutputFile> LoggingFileSystem::CreateNew(const std::string& path) {
  return std::make_unique<LoggingOutputFile>(Inner().CreateNew(path), path, log_);
}

std::unique_ptr<OutputFile> LoggingFileSystem::CreateNewReusing(const std::string& spare,
                                                                const std::string& path) {
  return std::make_unique<LoggingOutputFile>(
      LogSpareGone(log_, spare, [&] { return Inner().CreateNewReusing(spare, path); }), path, log_);
}

std::unique_ptr<TargetFolder> LoggingFileSystem::OpenTargetFolder(const std::string& path) {
  return std::make_unique<LoggingTargetFolder>(Inner().OpenTargetFolder(path), path, log_);
}

bool LoggingFileSystem::CreateDirectory(const std::string& path) {
  bool made = Inner().CreateDirectory(path);
  if (made) log_.Line("folder " + path);
  return made;
}

bool LoggingFileSystem::RemoveFile(const std::string& path) {
  bool removed = Inner().RemoveFile(path);
  if (removed) log_.Line("removed " + path);
  return removed;
}

bool LoggingFileSystem::RemoveEmptyDirectory(const std::string& path) {
  bool removed = Inner().RemoveEmptyDirectory(path);
  if (removed) log_.Line("removed folder " + path);
  return removed;
}

bool LoggingFileSystem::Rename(const std::string& from, const std::string& to) {
  bool renamed = Inner().Rename(from, to);
  if (renamed) log_.Line("renamed " + from + " to " + to);
  return renamed;
}

LoggedEnvironment::LoggedEnvironment(const std::string& logFile, const std::string& firstLine,
                                     UserInterface& ui, FileSystem& files, SystemServices& system)
    : log_(logFile.empty() ? nullptr : std::make_unique<InstallLog>(files, logFile)),
      ui_(log_ ? std::optional<LoggingUserInterface>(std::in_place, ui, *log_) : std::nullopt),
      files_(log_ ? std::optional<LoggingFileSystem>(std::in_place, files, *log_) : std::nullopt),
      environment_{ui_ ? static_cast<UserInterface&>(*ui_) : ui,
                   files_ ? static_cast<FileSystem&>(*files_) : files, system} {
  if (log_) log_->Line(firstLine);
}

void LoggedEnvironment::LogOutcome(InstallOutcome outcome) {
  if (!log_) return;
  log_->Line(std::string("outcome ") + OutcomeName(outcome) + ", exit status " +
             std::to_string(ExitStatusOf(outcome)));
}

void LoggedEnvironment::LogLine(const std::string& text) {
  if (log_) log_->Line(text);
}

void RunWindowedInstallation(TLanguageCode language, Environment& environment,
                             InstallOutcome& outcome, const std::string& logFile) {
  try {
    outcome = RunInstallation(language, environment, logFile);
  } catch (const IoError& error) {
    outcome = OutcomeOfIoError(error, environment.system.OwnExecutablePath());
    throw;
  } catch (...) {
    outcome = InstallOutcome::CannotWrite;
    throw;
  }
}

}  // namespace vorda
