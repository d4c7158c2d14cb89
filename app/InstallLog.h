// The log of one run (--log FILE), for the windows and the command line alike: one line
// per step (every message and its answer, the progress display) and per file written
// (path, size, CRC-32), and the outcome. It is kept by wrapping the two seams the install
// engine reaches the world through, so the engine itself knows nothing of it. The log
// file is made by the file system's CreateLog, which refuses a link or another user's
// file, and each line is handed to it in one write, so a run that is killed keeps every
// line before. A failure to make it raises IoError when the log is opened; a failure to
// write is ignored afterwards so a log never stops a run.
#pragma once

#include <memory>
#include <string>

#include <optional>

#include "dialog/UserInterface.h"
#include "install/InstallSequence.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"

namespace vorda {

class InstallLog {
 public:
  InstallLog(FileSystem& files, const std::string& path);
  ~InstallLog();
  InstallLog(const InstallLog&) = delete;
  InstallLog& operator=(const InstallLog&) = delete;

  // One line; LF CR and LF inside the text become " | " so a line stays one line.
  void Line(const std::string& text);

 private:
  std::unique_ptr<OutputFile> file_;
};

class LoggingUserInterface : public UserInterface {
 public:
  LoggingUserInterface(UserInterface& inner, InstallLog& log) : inner_(inner), log_(log) {}

  int MessageDialog(const std::string& text, TDialogKind kind, TDialogButtons buttons,
                    TLanguageCode language) override;
  void SetYesCaption(const std::string& caption) override { inner_.SetYesCaption(caption); }
  void ShowProgress(const std::string& text, int percent, TLanguageCode language,
                    ProgressKind kind) override;
  void SetProgress(int percent) override { inner_.SetProgress(percent); }
  void HideProgress() override { inner_.HideProgress(); }
  void ProcessMessages() override { inner_.ProcessMessages(); }
  void SetCursor(CursorShape shape) override { inner_.SetCursor(shape); }
  std::optional<std::string> BrowseForFolder(const std::string& root,
                                             const std::string& title) override;

 private:
  UserInterface& inner_;
  InstallLog& log_;
};

// Logs every change the installation makes to the file system by path, and the target
// folder it opens; everything else is the inner file system's.
class LoggingFileSystem : public ForwardingFileSystem {
 public:
  LoggingFileSystem(FileSystem& inner, InstallLog& log) : ForwardingFileSystem(inner), log_(log) {}

  std::unique_ptr<OutputFile> Create(const std::string& path) override;
  std::unique_ptr<OutputFile> CreateNew(const std::string& path) override;
  std::unique_ptr<OutputFile> CreateNewReusing(const std::string& spare,
                                               const std::string& path) override;
  // The target folder the installation writes through, logged as the rest.
  std::unique_ptr<TargetFolder> OpenTargetFolder(const std::string& path) override;
  bool CreateDirectory(const std::string& path) override;
  bool RemoveFile(const std::string& path) override;
  bool RemoveEmptyDirectory(const std::string& path) override;
  bool Rename(const std::string& from, const std::string& to) override;

 private:
  InstallLog& log_;
};

// The environment one run hands the engine: as given, or, when a log file is named, with
// both seams wrapped so every step reaches the log, which then opens with `firstLine` and
// closes with the outcome. Raises IoError when the log file cannot be made.
class LoggedEnvironment {
 public:
  LoggedEnvironment(const std::string& logFile, const std::string& firstLine, UserInterface& ui,
                    FileSystem& files, SystemServices& system);
  LoggedEnvironment(const LoggedEnvironment&) = delete;
  LoggedEnvironment& operator=(const LoggedEnvironment&) = delete;

  Environment& Get() { return environment_; }
  // The last line: the outcome and the exit status it gives.
  void LogOutcome(InstallOutcome outcome);
  // One line, when there is a log.
  void LogLine(const std::string& text);

 private:
  std::unique_ptr<InstallLog> log_;
  std::optional<LoggingUserInterface> ui_;
  std::optional<LoggingFileSystem> files_;
  Environment environment_;
};

// RunInstallation as the windows run it, with `outcome` set also when an error escapes to
// the chooser's handler, which shows it and ends the program; `logFile` is the run's log
// (absolute), which no chosen folder may hold at a name the installation writes.
void RunWindowedInstallation(TLanguageCode language, Environment& environment,
                             InstallOutcome& outcome, const std::string& logFile = {});

}  // namespace vorda
