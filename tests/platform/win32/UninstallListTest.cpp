// The entry as Windows' own list of installed programs finds it: Wine's `uninstaller
// --list`, which reads the Uninstall keys as Apps & features does, names the product while
// it is registered and not after its removal. This program writes the real key of the
// prefix it runs in; ctest keeps it apart from every other test that installs there.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/WideText.h"
#include "platform/win32/Win32SystemServices.h"
#include "tests/platform/win32/Links.h"
#include "tests/platform/win32/UninstallKey.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace vorda {
namespace {

using testing::TempDir;

// The lines of the list that name the product.
std::string ProductLines() {
  wchar_t system[MAX_PATH] = {};
  EXPECT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
  TempDir folder;
  auto result =
      testing::RunChild(std::wstring(system) + L"\\uninstaller.exe", {"--list"}, folder.Path(), {});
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

// An entry a run before this one left is put back as it was.
class SavedEntry {
 public:
  SavedEntry() : saved_(testing::ReadUninstallValues(HKEY_CURRENT_USER)) {
    if (saved_) ::RegDeleteKeyExW(HKEY_CURRENT_USER, testing::UninstallKeyPath, KEY_WOW64_64KEY, 0);
  }
  ~SavedEntry() {
    if (saved_) testing::WriteUninstallValues(HKEY_CURRENT_USER, *saved_);
  }

 private:
  std::optional<std::map<std::wstring, testing::RegistryValue>> saved_;
};

TEST(UninstallListTest, TheSystemsListShowsTheEntryUntilItIsRemoved) {
  if (!testing::RunningUnderWine()) GTEST_SKIP() << "Wine's uninstaller is not here";
  SavedEntry saved;
  TempDir dir;
  std::string folder = dir / "VORDA";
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

  Win32SystemServices system;
  ASSERT_EQ(ProductLines(), "");
  std::string location = system.RegisterUninstallEntry(entry);
  ASSERT_FALSE(location.empty());
  EXPECT_EQ(ProductLines(), "VORDA-Control|||VORDA-Control\n");
  EXPECT_TRUE(system.RemoveUninstallEntry(location, folder));
  EXPECT_EQ(ProductLines(), "");
}

}  // namespace
}  // namespace vorda
