// Our codec against independent ones, used only as outside oracles: Debian's
// msexpand/mscompress programs and libmspack. A missing oracle skips its test.
#include <gtest/gtest.h>
#include <mspack.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "szdd/Szdd.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TempDir.h"
#include "tests/szdd/SampleData.h"

namespace vorda::testing {
namespace {

using Data = std::vector<std::uint8_t>;

// True only if the shell ran and the command exited with 0. The text goes to the shell as it is,
// so callers put quotes around paths.
bool RunShell(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

bool HaveProgram(const char* name) {
  return RunShell(std::string("command -v ") + name + " > /dev/null 2>&1");
}

Data ExpandWithLibmspack(const std::string& input, const std::string& output) {
  msszdd_decompressor* decompressor = mspack_create_szdd_decompressor(nullptr);
  EXPECT_NE(decompressor, nullptr);
  // ASSERT macros cannot be used in a function that returns a value, so the null case needs its
  // own return.
  if (decompressor == nullptr) return {};
  int result = decompressor->decompress(decompressor, input.c_str(), output.c_str());
  // Destroyed before the result is checked, so the decompressor is released on failure as well.
  mspack_destroy_szdd_decompressor(decompressor);
  EXPECT_EQ(result, MSPACK_ERR_OK);
  return ReadFileBytes(output);
}

Data ExpandWithOurs(const Data& compressed) {
  MemoryFileSystem files;
  files.Put("in", compressed);
  auto source = files.OpenRead("in");
  auto target = files.Create("out");
  EXPECT_TRUE(szdd::Expand(*source, *target).Succeeded());
  return files.Bytes("out");
}

// Real data: this test program itself.
Data RealData() {
  // Linux resolves this link to the running executable, so the bytes change with each build.
  return ReadFileBytes("/proc/self/exe");
}

struct Input {
  std::string name;
  Data data;
};

std::vector<Input> Inputs() {
  std::vector<Input> inputs;
  // Output starts at window position 4,080, so byte 16 is where it wraps to 0: sizes 15 to 17 lie
  // around that point, and 4,095 to 4,097 around one full window. The size is also the seed, which
  // makes each input repeatable.
  for (std::size_t size : {0u, 1u, 2u, 3u, 15u, 16u, 17u, 4095u, 4096u, 4097u, 70000u}) {
    for (Sample sample : {Sample::Random, Sample::Words, Sample::LeadingSpaces, Sample::Run}) {
      inputs.push_back({std::to_string(size) + " bytes " + SampleName(sample),
                        MakeSample(sample, size, static_cast<std::uint32_t>(size))});
    }
  }
  Data real = RealData();
  // The minimum lets resize only cut; a smaller program would otherwise be padded with zeros.
  real.resize(std::min<std::size_t>(real.size(), 150000));
  inputs.push_back({"this program", real});
  return inputs;
}

TEST(SzddInteropTest, OurOutputExpandsWithMsexpandAndLibmspack) {
  const bool haveMsexpand = HaveProgram("msexpand");
  TempDir dir;
  for (const Input& input : Inputs()) {
    for (szdd::Parse parse : {szdd::Parse::Optimal, szdd::Parse::Fast}) {
      SCOPED_TRACE(input.name + (parse == szdd::Parse::Fast ? ", fast" : ", optimal"));
      WriteFileBytes(dir / "in.da_", szdd::Compress(input.data, 't', parse));
      EXPECT_EQ(ExpandWithLibmspack(dir / "in.da_", dir / "mspack.out"), input.data);
      if (haveMsexpand) {
        // A failed run ends the test here, before the output file is compared.
        ASSERT_TRUE(
            RunShell("msexpand < '" + (dir / "in.da_") + "' > '" + (dir / "msexpand.out") + "'"));
        EXPECT_EQ(ReadFileBytes(dir / "msexpand.out"), input.data);
      }
    }
  }
  // Skipping comes last so that the libmspack checks run either way.
  if (!haveMsexpand) GTEST_SKIP() << "msexpand is not installed; checked libmspack only";
}

// mscompress writes files of fewer than 16 bytes that no expander restores, so those are
// left out.
TEST(SzddInteropTest, ExpandsMscompressOutput) {
  if (!HaveProgram("mscompress")) GTEST_SKIP() << "mscompress is not installed";
  TempDir dir;
  for (const Input& input : Inputs()) {
    if (input.data.size() < 16) continue;
    SCOPED_TRACE(input.name);
    WriteFileBytes(dir / "in.dat", input.data);
    // Takes away the output for the previous input, so the bytes read below come from this run. On
    // the first pass there is nothing to remove, which is no error.
    std::filesystem::remove(dir / "in.dat_");
    ASSERT_TRUE(RunShell("mscompress '" + (dir / "in.dat") + "'"));
    EXPECT_EQ(ExpandWithOurs(ReadFileBytes(dir / "in.dat_")), input.data);
  }
}

}  // namespace
}  // namespace vorda::testing
