// The log of whole unattended runs on real files, read against the files themselves: a line
// for every file written with its exact size and a CRC-32 that zlib computes here, apart
// from the installer's own code; and the promised retries for a file in use, counted in
// the questions and answers the log keeps.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/CommandLineRun.h"
#include "tests/support/FakeSystemServices.h"
#include "tests/support/FileInUse.h"
#include "tests/support/InstallerBuilder.h"
#include "tests/support/NativeFileSystem.h"
#include "tests/support/TempDir.h"

namespace vorda::testing {
namespace {

namespace fs = std::filesystem;

const std::vector<BuiltEntry> Payload = {
    {"VORDA.exe", "program bytes\n"},
    {"Hilfe", "", true},
    {"Hilfe\\index.txt", std::string(70'000, 'h') + "end of help\n"},
    {"?vorda.cfg", "settings=1\n"},
};

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string ZlibCrc(const std::string& bytes) {
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                          static_cast<uInt>(bytes.size()));
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08lX", static_cast<unsigned long>(crc));
  return hex;
}

class InstallLogFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installer = dir / "vorda-setup";
    target = dir / "VORDA";
    log = dir / "run.log";
    BuiltInstaller built;
    built.stubName = "vorda-setup";
    built.entries = Payload;
    built.directoryChecksum = DirectoryChecksum::Written;
    built.productVersion = "1.0";
    WriteText(installer, built.Bytes());
    system.ownExecutablePath = installer;
    system.SetSpace(Utf8(dir.Path()), 5'000'000);
    system.SetSpace(target, 5'000'000);
  }

  // The unattended installation into the target with a log, as the program runs it.
  int Install(RetryPolicy retry = {}) {
    const std::vector<std::string> arguments = {
        "--silent", "--accept-licence", "--no-start", "--lang", "en", "--target", target, "--log",
        log};
    std::string error;
    auto line = ParseCommandLine(arguments, error);
    EXPECT_TRUE(line) << error;
    if (!line) return -1;
    std::FILE* err = std::tmpfile();
    Console console;
    console.out = err;
    console.err = err;
    const int status =
        RunCommandLine(*line, IdentifyOwnProgram(files, system), files, system, console, retry);
    std::fclose(err);
    return status;
  }

  TempDir dir;
  NativeFileSystem files;
  FakeSystemServices system;
  std::string installer, target, log;
};

// Every regular file the run left in the target is in the log with its size and CRC-32,
// and the log leaves no other file behind; the payload's files are checked against
// what was packed as well, so that a line computed from a short or wrong write is seen.
TEST_F(InstallLogFilesTest, EveryWrittenFileHasItsLineWithSizeAndCrc) {
  ASSERT_EQ(Install(), 0) << ReadFileText(FsPath(log));
  std::map<std::string, std::string> expected;  // path -> the line's size and CRC-32
  for (const auto& entry : fs::recursive_directory_iterator(FsPath(target))) {
    if (!entry.is_regular_file()) continue;
    const std::string bytes = ReadFileText(entry.path());
    expected[Utf8(entry.path())] = std::to_string(bytes.size()) + " bytes CRC-32 " + ZlibCrc(bytes);
  }
  for (const auto& packed : Payload) {
    if (packed.folder) continue;
    std::string name = packed.name[0] == '?' ? packed.name.substr(1) : packed.name;
    for (char& c : name) {
      if (c == '\\') c = '/';
    }
    SCOPED_TRACE(name);
    const auto found = expected.find(dir / ("VORDA/" + name));
    ASSERT_NE(found, expected.end());
    EXPECT_EQ(found->second,
              std::to_string(packed.chunk.size()) + " bytes CRC-32 " + ZlibCrc(packed.chunk));
  }

  // The log replayed: a "file" line for each file as it is completed, "renamed" and
  // "removed" for the temporary and spare files the installation moves or takes away.
  std::map<std::string, std::string> logged;
  for (const auto& line : LinesOf(ReadFileText(FsPath(log)))) {
    if (line.starts_with("file ")) {
      const auto bytes = line.rfind(" bytes CRC-32 ");
      ASSERT_NE(bytes, std::string::npos) << line;
      const auto size = line.rfind(' ', bytes - 1);
      logged[line.substr(5, size - 5)] = line.substr(size + 1);
    } else if (line.starts_with("renamed ")) {
      const auto to = line.find(" to ");
      ASSERT_NE(to, std::string::npos) << line;
      const auto from = logged.find(line.substr(8, to - 8));
      ASSERT_NE(from, logged.end()) << "renamed before it was written: " << line;
      logged[line.substr(to + 4)] = from->second;
      logged.erase(from);
    } else if (line.starts_with("removed ")) {
      logged.erase(line.substr(8));
    }
  }
  EXPECT_EQ(logged, expected);
}

// An update over the same installation, by an installer that names what its chunks expand
// to, writes none of the payload's files: each has an "unchanged" line with the size and
// the CRC-32 of the file as it stands, and no "file" line.
TEST_F(InstallLogFilesTest, AnUpdateLogsTheFilesItLeavesAloneAsUnchanged) {
  BuiltInstaller built;
  built.stubName = "vorda-setup";
  built.entries = Payload;
  built.directoryChecksum = DirectoryChecksum::Written;
  built.productVersion = "1.0";
  built.expandedFiles = true;
  WriteText(installer, built.Bytes());
  ASSERT_EQ(Install(), 0) << ReadFileText(FsPath(log));
  ASSERT_EQ(Install(), 0) << ReadFileText(FsPath(log));
  const std::vector<std::string> lines = LinesOf(ReadFileText(FsPath(log)));
  auto has = [&](const std::string& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
  };
  for (const char* name : {"VORDA.exe", "Hilfe/index.txt"}) {
    SCOPED_TRACE(name);
    const std::string path = dir / ("VORDA/" + std::string(name));
    const std::string bytes = ReadFileText(FsPath(path));
    EXPECT_TRUE(has("unchanged " + path + " " + std::to_string(bytes.size()) + " bytes CRC-32 " +
                    ZlibCrc(bytes)))
        << ReadFileText(FsPath(log));
    for (const auto& line : lines) EXPECT_FALSE(line.starts_with("file " + path)) << line;
  }
}

// Too little free space where the target would be made: status 4 and its outcome in the
// log, before anything is made. The same run on a real, small file system is a row of
// InstallerRunTest, where a file system can be mounted.
TEST_F(InstallLogFilesTest, TooLittleFreeSpaceEndsWithStatus4BeforeAnythingIsMade) {
  system.SetSpace(Utf8(dir.Path()), 300'000);
  system.SetSpace(target, 300'000);
  EXPECT_EQ(Install(), 4);
  EXPECT_FALSE(fs::exists(FsPath(target)));
  const auto lines = LinesOf(ReadFileText(FsPath(log)));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "outcome not enough space, exit status 4");
}

// "Tried again 3 times, a second apart, then exit 5": with the program's own retry policy,
// a file that stays in use is asked about four times, three answered Yes (try again) and
// the last Cancel, and the run ends with status 5. Takes the three seconds of waiting.
TEST_F(InstallLogFilesTest, AFileInUseIsTriedAgainThreeTimesThenTheRunEnds) {
  fs::create_directories(FsPath(target));
  FileInUse program(dir / "VORDA/VORDA.exe");
  ASSERT_TRUE(program.InUse());
  EXPECT_EQ(Install(), 5);

  int questions = 0;
  std::vector<std::string> answers;
  std::string question;
  std::string last;
  for (const auto& line : LinesOf(ReadFileText(FsPath(log)))) {
    if (line.starts_with("message installer: ") && line.find("VORDA.exe") != std::string::npos) {
      if (question.empty()) question = line;
      EXPECT_EQ(line, question) << "another question about the file";
      ++questions;
    } else if (line.starts_with("answer ") && !question.empty()) {
      answers.push_back(line);
    }
    last = line;
  }
  EXPECT_EQ(questions, 4) << question;
  EXPECT_EQ(answers,
            (std::vector<std::string>{"answer Yes", "answer Yes", "answer Yes", "answer Cancel"}));
  EXPECT_EQ(last, "outcome could not write, exit status 5");
}

}  // namespace
}  // namespace vorda::testing
