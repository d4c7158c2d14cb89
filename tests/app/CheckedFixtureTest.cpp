// A checked installer made once, outside the project's code, and kept as it is
// (fixtures/checked-installer.bin, made by fixtures/make-checked-installer.py with Python's
// zlib): today's program must list it, test it and install from it. Our packer and our
// reader agreeing is not enough; installers already shipped must keep reading as sound.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/CommandLineRun.h"
#include "tests/support/CapturedStream.h"
#include "tests/support/FakeSystemServices.h"
#include "tests/support/NativeFileSystem.h"
#include "tests/support/TempDir.h"

namespace vorda::testing {
namespace {

namespace fs = std::filesystem;

// The file's SHA-256 as Python's hashlib gave it when the file was made.
constexpr const char* FixtureSha256 =
    "7e5c7e7f0d8f91dcf71181243722272c4c82254707849f894e86ca6c6cc62bc7";

struct RunResult {
  int status;
  std::string out;
  std::string err;
};

class CheckedFixtureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A copy, so that no run can change the committed file.
    installer = dir / "setup.exe";
    fs::copy_file(FsPath(VORDA_FIXTURES_DIR "/checked-installer.bin"), FsPath(installer));
    system.ownExecutablePath = installer;
    system.SetSpace(Utf8(dir.Path()), 5'000'000);
  }

  RunResult RunWith(const std::vector<std::string>& arguments) {
    std::string error;
    auto line = ParseCommandLine(arguments, error);
    EXPECT_TRUE(line) << error;
    if (!line) return {-1, "", error};
    CapturedStream out, err;
    Console console;
    console.out = out.Get();
    console.err = err.Get();
    const int status =
        RunCommandLine(*line, IdentifyOwnProgram(files, system), files, system, console);
    return {status, out.Text(), err.Text()};
  }

  TempDir dir;
  NativeFileSystem files;
  FakeSystemServices system;
  std::string installer;
};

TEST_F(CheckedFixtureTest, IsListed) {
  const RunResult run = RunWith({"--list"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Length, packed size, method, kind and name of each entry, in the file's order; the
  // SZDD entry's length is the one its header declares.
  const char* rows[] = {
      "        31          31  stored  file    VORDA.exe\n",
      "         0           0          folder  Hilfe/\n",
      "        20          29  SZDD    file    Hilfe/Liesmich.txt\n",
      "        11          11  stored  file    Hilfe/\xc3\x9c"
      "bersicht.txt\n",
      "        17          17  stored  marked  vorda.cfg\n",
      "        79          88                  5 entries\n",
  };
  std::size_t at = 0;
  for (const char* row : rows) {
    const auto found = run.out.find(row, at);
    EXPECT_NE(found, std::string::npos) << "no row, or out of order: " << row << run.out;
    if (found != std::string::npos) at = found;
  }
}

TEST_F(CheckedFixtureTest, IsTestedSoundWithItsChecksums) {
  const RunResult run = RunWith({"--check"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("directory: checksum OK"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("No errors detected"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(std::string("SHA-256: ") + FixtureSha256), std::string::npos) << run.out;
}

TEST_F(CheckedFixtureTest, Installs) {
  const std::string target = dir / "VORDA";
  system.SetSpace(target, 5'000'000);
  const RunResult run = RunWith({"--silent", "--accept-licence", "--no-start", "--quiet", "--lang",
                                 "en", "--target", target});
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path folder = FsPath(target);
  EXPECT_EQ(ReadFileText(folder / "VORDA.exe"), "#!/bin/sh\necho fixture product\n");
  EXPECT_EQ(ReadFileText(folder / "Hilfe" / "Liesmich.txt"), "Liesmich Liesmich \r\n");
  EXPECT_EQ(ReadFileText(folder / FsPath("Hilfe/\xc3\x9c"
                                         "bersicht.txt")),
            "\xdc"
            "bersicht\r\n");
  EXPECT_EQ(ReadFileText(folder / "vorda.cfg"), "settings=fixture\n");
  // The product version the directory carries reaches the record.
  EXPECT_NE(ReadFileText(folder / "install-record.txt").find("\nversion 0.9\n"), std::string::npos);
}

}  // namespace
}  // namespace vorda::testing
