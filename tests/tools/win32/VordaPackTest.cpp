// vorda-pack.exe under Windows: folders and files with names outside ASCII go through
// create, list, test and extract, and through compress and expand, and come back byte
// for byte. The tool gets its arguments as UTF-16 from CreateProcessW, as from a shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/WideText.h"
#include "platform/win32/WindowsApi.h"
#include "tests/support/TempDir.h"

namespace vorda {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

struct Run {
  // Stays 99 when the log cannot be opened or the process cannot be started; 98 marks a run ended
  // after the timeout. Either one fails the status checks in the tests.
  DWORD status = 99;
  std::string output;  // stdout and stderr
};

// Runs vorda-pack.exe with the arguments, each quoted, and collects what it prints.
Run RunPack(const fs::path& folder, const std::vector<std::wstring>& arguments) {
  // The child starts in another folder, so a relative tool path is resolved here, against the
  // test's own current folder.
  wchar_t full[MAX_PATH] = {};
  ::GetFullPathNameW(win32::ToWide(VORDA_PACK_PATH).c_str(), MAX_PATH, full, nullptr);
  std::wstring program = full;
  std::wstring commandLine = L"\"" + program + L"\"";
  // Nothing is escaped, so an argument must not contain a quote or end in a backslash, which would
  // swallow the closing quote.
  for (const auto& argument : arguments) commandLine += L" \"" + argument + L"\"";

  fs::path log = folder / L"pack-output.txt";
  // TRUE makes the log handle inheritable; without it the child could not write through the handle
  // it is given.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = ::CreateFileW(log.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  Run run;
  if (out == INVALID_HANDLE_VALUE) return run;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  // Both streams use one handle and so one file position: their texts follow each other instead of
  // overwriting.
  startup.hStdOutput = out;
  startup.hStdError = out;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, hence the mutable buffer from data().
  if (::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       folder.wstring().c_str(), &startup, &process)) {
    // A hung tool is ended after 60 seconds. The second wait lets the process really finish, so
    // that the exit code read next is final.
    if (::WaitForSingleObject(process.hProcess, 60000) == WAIT_TIMEOUT) {
      ::TerminateProcess(process.hProcess, 98);
      ::WaitForSingleObject(process.hProcess, INFINITE);
    }
    ::GetExitCodeProcess(process.hProcess, &run.status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  ::CloseHandle(out);
  std::ifstream in(log, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  run.output = text.str();
  return run;
}

// Of every 97 positions the first 40 hold i / 7, which gives runs of up to seven equal bytes; the
// others depend on the seed. With seed 1, byte 14 is 2 and byte 40 is (1240 + 1) & 0xFF = 217.
std::vector<std::uint8_t> Bytes(std::size_t size, unsigned seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>((i % 97 < 40 ? i / 7 : i * 31 + seed) & 0xFF);
  }
  return bytes;
}

// A linear congruential generator with a fixed start, so every run gets the same bytes; the first
// is 61. The top byte is taken because the low bits of such a generator repeat after short
// periods.
std::vector<std::uint8_t> RandomBytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t state = 15;
  for (auto& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

// The random tail gives compression nothing to gain, so only the opening bytes can be the reason
// that the list shows this file as SZDD and not as stored.
std::vector<std::uint8_t> MagicThenRandom() {
  std::vector<std::uint8_t> bytes = {0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27, 0x33};
  auto random = RandomBytes(3000);
  bytes.insert(bytes.end(), random.begin(), random.end());
  return bytes;
}

class VordaPackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = dir_.Path() / L"Quelle Ärger";
    fs::create_directories(source_ / L"Öl");
    // grüße.txt must stay first, since the compress and expand test takes its contents from
    // files_[0]. The empty file and the subfolder are there for the round trip.
    files_ = {
        {L"grüße.txt", Bytes(5000, 1)},
        {L"Öl\\maß.bin", Bytes(70000, 2)},
        {L"Öl\\leer.dat", {}},
        {L"vorda.cfg", Bytes(300, 3)},
        {L"Öl\\zufall.bin", RandomBytes(20000)},  // stored as it is
        {L"magie.bin", MagicThenRandom()},        // begins like SZDD: compressed
    };
    for (const auto& [name, bytes] : files_) WriteFileBytes(source_ / name, bytes);
    // TestReportsADamagedChunk counts on this size of 4096 when it picks the byte to damage.
    WriteFileBytes(dir_.Path() / L"stub.bin", Bytes(4096, 4));
  }

  TempDir dir_;
  fs::path source_;
  std::vector<std::pair<std::wstring, std::vector<std::uint8_t>>> files_;
};

TEST_F(VordaPackTest, InstallerRoundTripsAFolderWithUmlauts) {
  fs::path installer = dir_.Path() / L"Setup für Ärger.exe";
  fs::path stub = dir_.Path() / L"stub.bin";
  auto created = RunPack(dir_.Path(), {L"create", L"-o", installer.wstring(), L"--stub",
                                       stub.wstring(), L"--keep", L"*.cfg", source_.wstring()});
  ASSERT_EQ(created.status, 0u) << created.output;
  ASSERT_TRUE(fs::is_regular_file(installer));
  // Only the finished installer is left: the temporary file was renamed into place.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_.Path())) ++entries;
  EXPECT_EQ(entries, 4u);  // source, stub, installer, output log
  auto written = ReadFileBytes(installer);
  auto stubBytes = ReadFileBytes(stub);
  // Also guards the comparison below, which reads as many bytes from the installer as the stub
  // has.
  ASSERT_GT(written.size(), stubBytes.size());
  EXPECT_TRUE(std::equal(stubBytes.begin(), stubBytes.end(), written.begin()));

  auto listed = RunPack(dir_.Path(), {L"list", installer.wstring()});
  EXPECT_EQ(listed.status, 0u) << listed.output;
  EXPECT_NE(listed.output.find("vorda.cfg"), std::string::npos) << listed.output;
  // Returns the part of the listing line that stands before the name, or an empty string if the
  // name is missing, which then fails the checks below.
  auto lineOf = [&](const std::string& name) {
    auto end = listed.output.find(name);
    if (end == std::string::npos) return std::string();
    auto start = listed.output.rfind('\n', end);
    return listed.output.substr(start == std::string::npos ? 0 : start + 1, end - start);
  };
  // The method column is padded to eight characters, so "stored" is followed by two spaces and
  // "SZDD" by four.
  EXPECT_NE(lineOf("zufall.bin").find("stored  file"), std::string::npos) << listed.output;
  EXPECT_NE(lineOf("magie.bin").find("SZDD    file"), std::string::npos) << listed.output;

  auto tested = RunPack(dir_.Path(), {L"test", installer.wstring()});
  EXPECT_EQ(tested.status, 0u) << tested.output;

  // The target does not exist yet; extract has to create it and the subfolder in it.
  fs::path target = dir_.Path() / L"Ziel ß";
  auto extracted = RunPack(dir_.Path(), {L"extract", installer.wstring(), target.wstring()});
  ASSERT_EQ(extracted.status, 0u) << extracted.output;
  for (const auto& [name, bytes] : files_) {
    SCOPED_TRACE(win32::ToUtf8(name));
    ASSERT_TRUE(fs::is_regular_file(target / name));
    EXPECT_EQ(ReadFileBytes(target / name), bytes);
  }
}

TEST_F(VordaPackTest, TestReportsADamagedChunk) {
  fs::path installer = dir_.Path() / L"Setup Ü.exe";
  auto created = RunPack(dir_.Path(), {L"create", L"-o", installer.wstring(), L"--stub",
                                       (dir_.Path() / L"stub.bin").wstring(), source_.wstring()});
  ASSERT_EQ(created.status, 0u) << created.output;
  auto bytes = ReadFileBytes(installer);
  // XOR with a value other than zero changes the byte whatever it was.
  bytes[4096 + 20] ^= 0x55;  // inside the first file's chunk, after the stub
  WriteFileBytes(installer, bytes);
  auto tested = RunPack(dir_.Path(), {L"test", installer.wstring()});
  EXPECT_EQ(tested.status, 1u) << tested.output;
}

// An installer made another way, with names Windows' reader refuses or takes: the
// installation's own names in any case, and names measured in UTF-16 units, as NTFS
// measures them. Extracting the names taken is left out: under Wine the host's file system
// would measure 128 umlauts in UTF-8.
TEST_F(VordaPackTest, NamesWindowsCannotTakeAreDamage) {
  const auto stub = ReadFileBytes(dir_.Path() / L"stub.bin");
  struct Case {
    std::string name;
    std::string entry;  // as stored, Windows-1252
    bool accepted;
  } cases[] = {
      {"the uninstaller in capitals", "UNINSTALL.EXE;3", false},
      {"the journal in mixed case", "Install-Journal.Txt;3", false},
      {"the Linux uninstaller", "Uninstall;3", false},
      {"256 letters", std::string(256, 'a') + ";3", false},
      {"255 letters", std::string(255, 'a') + ";3", true},
      // 128 UTF-16 units; 256 bytes in UTF-8, which only Linux counts.
      {"128 umlauts", std::string(128, '\xE4') + ";3", true},
  };
  const fs::path installer = dir_.Path() / L"Fremd.exe";
  const fs::path target = dir_.Path() / L"Ziel";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // For the first case this gives "abc||UNINSTALL.EXE;3|setup.exe;4096|" and a line end: the
    // three bytes "abc" are the data behind the entry's ";3", and the last number is the size of
    // the stub.
    const std::string trailer =
        "abc||" + c.entry + "|setup.exe;" + std::to_string(stub.size()) + "|\r\n";
    // Each case starts again from the bare stub, so no trailer of an earlier case remains.
    auto bytes = stub;
    bytes.insert(bytes.end(), trailer.begin(), trailer.end());
    WriteFileBytes(installer, bytes);
    auto tested = RunPack(dir_.Path(), {L"test", installer.wstring()});
    EXPECT_EQ(tested.status, c.accepted ? 0u : 1u) << tested.output;
    if (c.accepted) continue;
    // The space after the 1 keeps entry 10 or later from matching.
    EXPECT_NE(tested.output.find("damaged: entry 1 "), std::string::npos) << tested.output;
    auto extracted = RunPack(dir_.Path(), {L"extract", installer.wstring(), target.wstring()});
    EXPECT_EQ(extracted.status, 1u) << extracted.output;
    EXPECT_FALSE(fs::exists(target)) << "nothing is written from a damaged installer";
  }
}

// Goes through both ways of naming the result: first with -o into another folder, then from the
// packed name alone after the original has been removed.
TEST_F(VordaPackTest, CompressAndExpandRoundTripUmlautNames) {
  fs::path original = source_ / L"grüße.txt";
  auto compressed = RunPack(dir_.Path(), {L"compress", original.wstring()});
  ASSERT_EQ(compressed.status, 0u) << compressed.output;
  fs::path packed = source_ / L"grüße.tx_";
  ASSERT_TRUE(fs::is_regular_file(packed));
  EXPECT_LT(fs::file_size(packed), fs::file_size(original));

  fs::path back = dir_.Path() / L"zurück.txt";
  auto expanded = RunPack(dir_.Path(), {L"expand", L"-o", back.wstring(), packed.wstring()});
  ASSERT_EQ(expanded.status, 0u) << expanded.output;
  EXPECT_EQ(ReadFileBytes(back), files_[0].second);

  // Without -o the name comes back from the character kept in the header.
  fs::remove(original);
  auto named = RunPack(dir_.Path(), {L"expand", packed.wstring()});
  ASSERT_EQ(named.status, 0u) << named.output;
  EXPECT_EQ(ReadFileBytes(original), files_[0].second);
}

}  // namespace
}  // namespace vorda
