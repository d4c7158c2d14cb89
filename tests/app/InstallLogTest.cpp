#include "app/InstallLog.h"

#include <gtest/gtest.h>

#include "tests/support/NativeFileSystem.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TempDir.h"

namespace vorda::testing {
namespace {

std::vector<std::string> Lines(const std::filesystem::path& path) {
  auto bytes = ReadFileBytes(path);
  std::vector<std::string> lines;
  std::string line;
  for (auto byte : bytes) {
    if (byte == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(byte);
    }
  }
  EXPECT_EQ(line, "") << "the last line is not ended";
  return lines;
}

TEST(InstallLogTest, LogsStepsAnswersAndEveryFileWithSizeAndChecksum) {
  TempDir dir;
  NativeFileSystem files;
  ScriptedUserInterface script;
  std::string logPath = dir / "run.log";
  {
    InstallLog log(files, logPath);
    LoggingUserInterface ui(script, log);
    LoggingFileSystem logged(files, log);
    script.Answer(idOk);
    script.Answer(idYes);
    ui.MessageDialog("Welcome\n\r\n\rto the run", dkInstaller, dbOk, langEnglish);
    ui.MessageDialog("Accept?", dkInstaller, dbYes | dbNo, langEnglish);
    ui.ShowProgress("Copying files...", 0, langEnglish, ProgressKind::Copying);
    EXPECT_TRUE(logged.CreateDirectory(dir / "sub"));
    EXPECT_FALSE(logged.CreateDirectory(dir / "sub"));  // exists: no line
    auto out = logged.Create(dir / "sub/a.txt");
    out->Write(reinterpret_cast<const std::uint8_t*>("123456789"), 9);
    out->Close();
    out->Close();  // closed twice, as the expander's caller does: logged once
    // The next file takes the place of a spare one, which is gone.
    auto next = logged.CreateNewReusing(dir / "sub/a.txt", dir / "sub/b.txt");
    next->Write(reinterpret_cast<const std::uint8_t*>("x"), 1);
    next->Close();
    EXPECT_FALSE(std::filesystem::exists(FsPath(dir / "sub/a.txt")));
    EXPECT_TRUE(logged.RemoveFile(dir / "sub/b.txt"));
    EXPECT_FALSE(logged.RemoveFile(dir / "sub/b.txt"));
    log.Line("outcome installed");
  }
  EXPECT_EQ(Lines(FsPath(logPath)),
            (std::vector<std::string>{
                "message installer: Welcome |  | to the run",
                "message installer: Accept?",
                "answer Yes",
                "progress Copying files... 0%",
                "folder " + dir / "sub",
                // The CRC-32 of "123456789" is the polynomial's check value.
                "file " + dir / "sub/a.txt" + " 9 bytes CRC-32 CBF43926",
                "removed " + dir / "sub/a.txt",
                "file " + dir / "sub/b.txt" + " 1 bytes CRC-32 8CDC1683",
                "removed " + dir / "sub/b.txt",
                "outcome installed",
            }));
}

TEST(InstallLogTest, ALogThatCannotBeCreatedIsReportedAtOnce) {
  TempDir dir;
  NativeFileSystem files;
  EXPECT_THROW(InstallLog(files, dir / "missing/run.log"), IoError);
}

}  // namespace
}  // namespace vorda::testing
