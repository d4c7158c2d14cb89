// The entry as Windows' own list of installed programs finds it: Wine's `uninstaller
// --list`, which reads the Uninstall keys as Apps & features does, names the product while
// it is registered and not after its removal, and `uninstaller --remove` starts the
// uninstaller the entry names, which hands its work to a copy outside its folder. This
// program writes the real key of the prefix it runs in; ctest keeps it apart from every
// other test that installs there.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win32/WideText.h"
#include "platform/win32/Win32SystemServices.h"
#include "tests/platform/win32/Links.h"
#include "tests/platform/win32/UninstallKey.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace vorda {
namespace {

using testing::TempDir;

std::wstring WineUninstaller() {
  wchar_t system[MAX_PATH] = {};
  EXPECT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
  return std::wstring(system) + L"\\uninstaller.exe";
}

// The lines of the list that name the product.
std::string ProductLines() {
  TempDir folder;
  auto result = testing::RunChild(WineUninstaller(), {"--list"}, folder.Path(), {});
  EXPECT_EQ(result.status, 0) << result.err;
  std::string lines;
  std::size_t start = 0;
  while (start < result.out.size()) {
    std::size_t end = result.out.find('\n', start);
    if (end == std::string::npos) end = result.out.size();
    std::string line = result.out.substr(start, end - start);
    if (line.find("VORDA-Control") != std::string::npos) lines += line + "\n";
    start = end + 1;
  }
  return lines;
}

// Entries that installations before this test left, for the user or the machine, are
// taken out of the list while it runs and put back as they were.
class SavedEntries {
 public:
  SavedEntries() {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      auto values = testing::ReadUninstallValues(root);
      if (!values) continue;
      saved_.push_back({root, *values});
      ::RegDeleteKeyExW(root, testing::UninstallKeyPath, KEY_WOW64_64KEY, 0);
    }
  }
  ~SavedEntries() {
    for (const auto& [root, values] : saved_) testing::WriteUninstallValues(root, values);
  }

 private:
  std::vector<std::pair<HKEY, std::map<std::wstring, testing::RegistryValue>>> saved_;
};

UninstallEntry EntryFor(const std::string& folder) {
  UninstallEntry entry;
  entry.displayName = "VORDA-Control";
  entry.displayVersion = "1.0";
  entry.publisher = "VORDA";
  entry.installLocation = folder;
  entry.displayIcon = folder + "\\VORDA.exe";
  entry.uninstallString = "\"" + folder + "\\uninstall.exe\" --uninstall";
  entry.quietUninstallString = entry.uninstallString + " --silent";
  entry.estimatedSizeKb = 1;
  entry.installDate = "20261216";
  return entry;
}

TEST(UninstallListTest, TheSystemsListShowsTheEntryUntilItIsRemoved) {
  if (!testing::RunningUnderWine()) GTEST_SKIP() << "Wine's uninstaller is not here";
  SavedEntries saved;
  TempDir dir;
  std::string folder = dir / "VORDA";
  UninstallEntry entry = EntryFor(folder);

  Win32SystemServices system;
  ASSERT_EQ(ProductLines(), "");
  std::string location = system.RegisterUninstallEntry(entry);
  ASSERT_FALSE(location.empty());
  EXPECT_EQ(ProductLines(), "VORDA-Control|||VORDA-Control\n");
  EXPECT_TRUE(system.RemoveUninstallEntry(location, folder));
  EXPECT_EQ(ProductLines(), "");
}

// The list starts the uninstaller as the entry names it and waits for it. The stand-in
// uninstaller (the hand-over's test program) reports where its work ran.
TEST(UninstallListTest, RemovingThroughTheListRunsTheUninstallerFromOutsideItsFolder) {
  if (!testing::RunningUnderWine()) GTEST_SKIP() << "Wine's uninstaller is not here";
  namespace fs = std::filesystem;
  SavedEntries saved;
  TempDir dir;
  fs::path folder = dir.Path() / "VORDA";
  fs::path root = dir.Path() / "Temp";
  fs::path report = dir.Path() / "report.txt";
  fs::create_directories(folder);
  fs::create_directories(root);
  fs::copy_file(fs::path(VORDA_HAND_OVER_PROBE), folder / "uninstall.exe");
  UninstallEntry entry = EntryFor(testing::Utf8(folder));
  entry.uninstallString += " --report \"" + testing::Utf8(report) + "\"";

  Win32SystemServices system;
  std::string location = system.RegisterUninstallEntry(entry);
  ASSERT_FALSE(location.empty());
  auto result = testing::RunChild(WineUninstaller(), {"--remove", "VORDA-Control"}, dir.Path(),
                                  {"VORDA_HAND_OVER_ROOT=" + testing::Utf8(root)});
  EXPECT_EQ(result.status, 0) << result.err;
  // Success shows at once; the minute is only for a loaded machine.
  const auto until = [](const auto& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  };
  until([&] { return fs::exists(report); });
  std::string text = testing::ReadFileText(report);
  EXPECT_NE(text.find("own=" + testing::Utf8(root) + "\\vorda-uninstall-"), std::string::npos)
      << text;
  EXPECT_NE(text.find("uninstaller there=no"), std::string::npos) << text;
  until([&] { return !fs::exists(folder / "uninstall.exe"); });
  EXPECT_FALSE(fs::exists(folder / "uninstall.exe"));
  EXPECT_TRUE(system.RemoveUninstallEntry(location, testing::Utf8(folder)));
}

}  // namespace
}  // namespace vorda
