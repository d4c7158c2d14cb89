#include "app/InstallLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

#include "payload/Crc32.h"
#include "platform/MemoryInputFile.h"
#include "tests/support/CopyCountingOutput.h"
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

// A file system whose files note the copies that reach them through CopyFrom, where the
// platform's file copies inside the kernel.
class CopyNotingFileSystem : public NativeFileSystem {
 public:
  std::uint64_t copied = 0;
  std::unique_ptr<OutputFile> Create(const std::string& path) override {
    return std::make_unique<CopyCountingOutput>(NativeFileSystem::Create(path), copied);
  }
};

// A file vouched for lets a copy go on to the file beneath and is logged with the
// vouched checksum, which is the written file's; without a voucher the copy is read and
// checksummed on the way; a copy that comes out another length than vouched leaves the
// checksum unknown rather than claim one.
TEST(InstallLogTest, ACopyGoesBeneathOnlyIntoAFileVouchedFor) {
  const std::string content = "0123456789abcdef" + std::string(200 * 1024, 'q') + "end";
  const std::uint32_t real = CrcOf(content);
  const std::string realHex = Hex8(real);
  struct Case {
    const char* name;
    bool vouched;
    std::uint64_t vouchedSize;  // how long the file is vouched to be
    std::uint64_t copiedBeneath;
    std::string crc;  // as logged
  };
  const std::uint64_t rest = content.size() - 16;
  const Case cases[] = {
      {"vouched for", true, content.size(), rest, realHex},
      {"not vouched for", false, 0, 0, realHex},
      {"vouched for another length", true, content.size() + 1, rest, "unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    CopyNotingFileSystem files;
    std::string logPath = dir / "run.log";
    {
      InstallLog log(files, logPath);
      LoggingFileSystem logged(files, log);
      auto out = logged.Create(dir / "file.bin");
      if (c.vouched) out->WillHold(c.vouchedSize, real);
      // As the expander copies a stored file: what it read first, then the rest.
      out->Write(reinterpret_cast<const std::uint8_t*>(content.data()), 16);
      MemoryInputFile source({reinterpret_cast<const std::uint8_t*>(content.data()) + 16, rest});
      EXPECT_EQ(out->CopyFrom(source, std::numeric_limits<std::uint64_t>::max()), rest);
      out->Close();
    }
    EXPECT_EQ(files.copied, c.copiedBeneath);
    auto written = ReadFileBytes(FsPath(dir / "file.bin"));
    EXPECT_EQ(std::string(written.begin(), written.end()), content);
    EXPECT_EQ(Lines(FsPath(logPath)), (std::vector<std::string>{"file " + dir / "file.bin" + " " +
                                                                std::to_string(content.size()) +
                                                                " bytes CRC-32 " + c.crc}));
  }
}

}  // namespace
}  // namespace vorda::testing
