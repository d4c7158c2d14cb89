// One whole installation of the packed demo installer under Wine, driven from outside as
// a user would: choose German, install, answer every dialog with its Yes or OK button. The
// program-files folder points into the test's own folder for the run, so everything is
// written there. The run ends with VORDA.exe started with "/cg".
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "payload/SignedImage.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/WindowsApi.h"
#include "tests/support/TempDir.h"

namespace vorda {
namespace {

using testing::TempDir;
using win32::ToUtf8;

std::wstring WindowsPath(const char* path) {
  wchar_t full[MAX_PATH] = {};
  ::GetFullPathNameW(win32::ToWide(path).c_str(), MAX_PATH, full, nullptr);
  return full;
}

// Points ProgramFilesDir at another folder and puts the old value back afterwards.
class ProgramFilesRedirect {
 public:
  explicit ProgramFilesRedirect(const std::wstring& folder) {
    ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0,
                    KEY_ALL_ACCESS, &key_);
    wchar_t old[MAX_PATH] = {};
    DWORD size = sizeof old;
    ::RegQueryValueExW(key_, L"ProgramFilesDir", nullptr, nullptr, reinterpret_cast<BYTE*>(old),
                       &size);
    old_ = old;
    Set(folder);
  }
  ~ProgramFilesRedirect() {
    Set(old_);
    ::RegCloseKey(key_);
  }

 private:
  void Set(const std::wstring& value) {
    ::RegSetValueExW(key_, L"ProgramFilesDir", 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  HKEY key_ = nullptr;
  std::wstring old_;
};

struct Found {
  DWORD process;
  const wchar_t* className;
  HWND window = nullptr;
};

BOOL CALLBACK FindVisible(HWND window, LPARAM data) {
  auto* found = reinterpret_cast<Found*>(data);
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  if (process == found->process && ::IsWindowVisible(window) &&
      std::wstring(name) == found->className) {
    found->window = window;
    return FALSE;
  }
  return TRUE;
}

HWND VisibleWindow(DWORD process, const wchar_t* className) {
  Found found{process, className};
  ::EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&found));
  return found.window;
}

std::string TextOf(HWND window) {
  wchar_t text[4096] = {};
  ::GetWindowTextW(window, text, 4096);
  return ToUtf8(text);
}

struct ChildSearch {
  std::string text;
  HWND window = nullptr;
  std::vector<std::string> buttons;
};

BOOL CALLBACK FindChild(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<ChildSearch*>(data);
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  if (std::wstring(name) != L"Button") return TRUE;
  std::string text = TextOf(window);
  search->buttons.push_back(text);
  if (text == search->text && search->window == nullptr) search->window = window;
  return TRUE;
}

HWND ChildButton(HWND parent, const std::string& text, std::vector<std::string>* all = nullptr) {
  ChildSearch search{text, nullptr, {}};
  ::EnumChildWindows(parent, FindChild, reinterpret_cast<LPARAM>(&search));
  if (all != nullptr) *all = search.buttons;
  return search.window;
}

struct InstallerCase {
  const char* name;
  const char* path;
  bool signedFile;
};

// Names the case in test names instead of the parameter's bytes.
void PrintTo(const InstallerCase& installer, std::ostream* out) {
  *out << installer.name;
}

class EndToEndTest : public ::testing::TestWithParam<InstallerCase> {};

TEST_P(EndToEndTest, DemoInstallerInstallsAndStartsTheProduct) {
  TempDir dir;
  std::wstring installer = WindowsPath(GetParam().path);
  {
    // A signed installer carries its certificate table after the trailer.
    Win32FileSystem files;
    auto file = files.OpenRead(ToUtf8(installer));
    std::uint64_t size = file->Size();
    EXPECT_EQ(PayloadEnd(*file) < size, GetParam().signedFile);
  }
  std::wstring base = dir.Path().wstring() + L"\\Programme Test";
  ASSERT_TRUE(::CreateDirectoryW(base.c_str(), nullptr));
  ProgramFilesRedirect redirect(base);
  std::wstring report = dir.Path().wstring() + L"\\started.txt";
  ::SetEnvironmentVariableW(L"VORDA_DEMO_REPORT", report.c_str());

  std::wstring commandLine = L"\"" + installer + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(::CreateProcessW(installer.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, dir.Path().wstring().c_str(), &startup, &process))
      << ToUtf8(installer);
  ::SetEnvironmentVariableW(L"VORDA_DEMO_REPORT", nullptr);

  std::vector<std::string> captions;
  bool chose = false;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (::WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT) {
    if (std::chrono::steady_clock::now() > end) {
      ::TerminateProcess(process.hProcess, 99);
      ADD_FAILURE() << "the installer did not end";
      break;
    }
    if (!chose) {
      HWND chooser = VisibleWindow(process.dwProcessId, L"TForm1");
      if (chooser == nullptr) continue;
      ::SendMessageW(ChildButton(chooser, "Deutsch"), BM_CLICK, 0, 0);
      HWND install = ChildButton(chooser, "Installieren");
      ASSERT_NE(install, nullptr);
      ::PostMessageW(install, BM_CLICK, 0, 0);
      chose = true;
      continue;
    }
    HWND dialog = VisibleWindow(process.dwProcessId, L"Tform2");
    if (dialog == nullptr) continue;
    std::vector<std::string> buttons;
    HWND yes = ChildButton(dialog, "Ja", &buttons);
    HWND answer = yes != nullptr ? yes : ChildButton(dialog, "OK");
    if (answer == nullptr) continue;  // the progress display has no buttons
    captions.push_back(TextOf(dialog));
    ::PostMessageW(answer, BM_CLICK, 0, 0);
    // Wait until this dialog is gone before looking for the next.
    for (int i = 0; i < 100 && ::IsWindow(answer); ++i) ::Sleep(20);
  }
  DWORD exitCode = 1;
  ::GetExitCodeProcess(process.hProcess, &exitCode);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  EXPECT_EQ(exitCode, 0u);
  // Welcome, agreement, folder question; no warning or error.
  EXPECT_EQ(captions,
            (std::vector<std::string>{"VORDA-Control Installation", "VORDA-Control Installation",
                                      "Best\xC3\xA4tigen"}));

  std::filesystem::path target = std::filesystem::path(base) / L"VORDA";
  std::filesystem::path source = WindowsPath(VORDA_DEMO_PRODUCT);
  int compared = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(source)) {
    if (!entry.is_regular_file()) continue;
    auto relative = std::filesystem::relative(entry.path(), source);
    SCOPED_TRACE(ToUtf8(relative.wstring()));
    EXPECT_EQ(testing::ReadFileBytes(target / relative), testing::ReadFileBytes(entry.path()));
    ++compared;
  }
  EXPECT_GE(compared, 5);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(target)) {
    EXPECT_NE(entry.path().wstring().back(), L'_') << "temporary file left";
  }

  std::string started;
  for (int i = 0; i < 100 && started.empty(); ++i) {
    std::ifstream in(std::filesystem::path(report), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    started = text.str();
    if (started.empty()) ::Sleep(100);
  }
  EXPECT_EQ(started, "program=" + ToUtf8((target / L"VORDA.exe").wstring()) + "\nargument=/cg\n");
}

INSTANTIATE_TEST_SUITE_P(
    Installers, EndToEndTest,
    ::testing::Values(InstallerCase{"unsigned", VORDA_DEMO_INSTALLER, false},
                      InstallerCase{"signed", VORDA_DEMO_SIGNED_INSTALLER, true}),
    [](const ::testing::TestParamInfo<InstallerCase>& param) { return param.param.name; });

}  // namespace
}  // namespace vorda
