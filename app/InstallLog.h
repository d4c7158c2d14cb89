// The log of one run (--log FILE), for the windows and the command line alike: one line
// per step (every message and its answer, the progress display) and per file written
// (path, size, CRC-32), and the outcome. It is kept by wrapping the two seams the install
// engine reaches the world through, so the engine itself knows nothing of it. The log
// file is written through the file system it is given; a failure to write it raises
// IoError when the log is opened, and is ignored afterwards so a log never stops a run.
#pragma once

#include <memory>
#include <string>

#include "dialog/UserInterface.h"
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
  void ShowProgress(const std::string& text, int percent, TLanguageCode language) override;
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

class LoggingFileSystem : public FileSystem {
 public:
  LoggingFileSystem(FileSystem& inner, InstallLog& log) : inner_(inner), log_(log) {}

  std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
    return inner_.OpenRead(path);
  }
  std::unique_ptr<OutputFile> Create(const std::string& path) override;
  std::unique_ptr<OutputFile> CreateNew(const std::string& path) override;
  // The target folder the installation writes through, logged as the rest.
  std::unique_ptr<TargetFolder> OpenTargetFolder(const std::string& path) override;
  bool FileExists(const std::string& path) override { return inner_.FileExists(path); }
  bool DirectoryExists(const std::string& path) override { return inner_.DirectoryExists(path); }
  bool CreateDirectory(const std::string& path) override;
  bool RemoveFile(const std::string& path) override;

 private:
  FileSystem& inner_;
  InstallLog& log_;
};

}  // namespace vorda
