// vorda-pack compress / expand as a user runs them: names, exit codes, and nothing left
// behind on failure.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "szdd/Szdd.h"
#include "szdd/SzddHeader.h"
#include "tests/support/TempDir.h"
#include "tests/szdd/SampleData.h"

namespace vorda::testing {
namespace {

using Data = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Drives the built vorda-pack through the shell in a fresh temporary folder and checks exit
// statuses, messages and files. Pack runs one command there and sends its two streams to log
// files; Errors reads back what that run wrote to standard error, so it must be called before the
// next Pack replaces the log. Where the tests need exact bytes, they compare the tool's output
// with what the szdd library gives for the same input.
class CodecToolTest : public ::testing::Test {
 protected:
  // Runs vorda-pack in the temporary folder; returns its exit status.
  int Pack(const std::string& arguments) {
    std::string command = "cd '" + dir_.Path().string() + "' && '" VORDA_PACK_PATH "' " +
                          arguments + " > out.log 2> err.log";
    // std::system returns a wait status, not an exit code, so it has to be unpacked; -1 stands for
    // a shell that did not exit normally and equals no status the tests expect.
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Errors() {
    Data bytes = ReadFileBytes(dir_ / "err.log");
    return {bytes.begin(), bytes.end()};
  }
  bool Exists(const std::string& name) { return fs::exists(dir_ / name); }

  TempDir dir_;
};

TEST_F(CodecToolTest, CompressesAndExpandsWithDefaultNames) {
  const Data data = MakeSample(Sample::Words, 30000);
  WriteFileBytes(dir_ / "setup.exe", data);
  ASSERT_EQ(Pack("compress setup.exe"), 0) << Errors();
  const Data compressed = ReadFileBytes(dir_ / "setup.ex_");
  szdd::ParsedHeader header = szdd::ParseHeader(compressed);
  ASSERT_EQ(header.status, szdd::HeaderStatus::Valid);
  EXPECT_EQ(header.header.lastNameChar, 'e');
  EXPECT_EQ(compressed, szdd::Compress(data, 'e'));

  // The output name ends in '_', so the 'e' expected in the header can only come from the input
  // name, setup.exe.
  ASSERT_EQ(Pack("compress --fast -o fast.ex_ setup.exe"), 0) << Errors();
  EXPECT_EQ(ReadFileBytes(dir_ / "fast.ex_"), szdd::Compress(data, 'e', szdd::Parse::Fast));

  // With the original gone, the setup.exe read below must have been written by expand.
  fs::remove(dir_ / "setup.exe");
  ASSERT_EQ(Pack("expand setup.ex_"), 0) << Errors();
  EXPECT_EQ(ReadFileBytes(dir_ / "setup.exe"), data);
  ASSERT_EQ(Pack("expand -o other.bin fast.ex_"), 0) << Errors();
  EXPECT_EQ(ReadFileBytes(dir_ / "other.bin"), data);
}

TEST_F(CodecToolTest, ReportsBadUsageWithStatusTwo) {
  // In order: no input, an unknown option, -o without its value, -o with two inputs, and an option
  // that only compress takes.
  const char* cases[] = {"compress",    "expand",          "compress --bogus a",
                         "compress -o", "expand -o x a b", "expand --fast a"};
  for (const char* arguments : cases) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(Pack(arguments), 2);
    EXPECT_NE(Errors().find("usage: vorda-pack"), std::string::npos);
  }
  EXPECT_EQ(Pack("compress --help"), 0);
  EXPECT_EQ(Pack("expand -h"), 0);
}

TEST_F(CodecToolTest, FailuresGiveStatusOneAndLeaveNoOutput) {
  WriteFileBytes(dir_ / "good.txt", Bytes("good data, good data"));
  Data damaged = szdd::Compress(MakeSample(Sample::Random, 5000), 't');
  // Cutting the tail leaves the header intact, so expand gets past it and fails on the data.
  damaged.resize(damaged.size() - 100);
  WriteFileBytes(dir_ / "cut.tx_", damaged);
  // The stored character would turn slash.tx_ into "slash.tx/" and zero.tx_ into "zero.tx", so
  // expand must refuse and point to -o.
  WriteFileBytes(dir_ / "slash.tx_", szdd::Compress(Bytes("abc"), '/'));
  WriteFileBytes(dir_ / "zero.tx_", szdd::Compress(Bytes("abc"), '\0'));
  WriteFileBytes(dir_ / "plain.tx_", Bytes("not compressed"));
  WriteFileBytes(dir_ / "named_", Bytes("abc"));
  struct Case {
    const char* arguments;
    const char* leftOut;  // a file that must not exist afterwards, if any
    const char* message;
  } cases[] = {
      {"compress missing.txt", "missing.tx_", "missing.txt"},
      {"compress named_", "", "ends in '_'"},
      {"expand cut.tx_", "cut.txt", "damaged"},
      {"expand slash.tx_", "slash.tx/", "-o"},
      {"expand zero.tx_", "zero.tx", "-o"},
      {"expand plain.tx_", "plain.txt", "not an SZDD file"},
      {"expand -o cut.tx_ cut.tx_", "cut.txt", "overwrite"},
      {"compress -o no/folder/x good.txt", "no", "no/folder/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(Pack(c.arguments), 1);
    EXPECT_NE(Errors().find(c.message), std::string::npos) << Errors();
    if (*c.leftOut != 0) {
      EXPECT_FALSE(Exists(c.leftOut));
    }
  }
  // The input survives both the failed expand and the attempt to name it as its own output.
  EXPECT_EQ(ReadFileBytes(dir_ / "cut.tx_"), damaged);
  // One bad file among good ones: the good ones are still done.
  EXPECT_EQ(Pack("compress missing.txt good.txt"), 1);
  EXPECT_TRUE(Exists("good.tx_"));
  // A file that is not SZDD is copied by expand when the output is named.
  EXPECT_EQ(Pack("expand -o copy.txt plain.tx_"), 0);
  EXPECT_EQ(ReadFileBytes(dir_ / "copy.txt"), Bytes("not compressed"));
}

}  // namespace
}  // namespace vorda::testing
