// Whole installations of the packed demo installer under Wine, driven from outside as a
// user would: choose German, install, answer every dialog with its Yes or OK button. The
// program-files and Start-menu programs folders point into the test's own folder for the
// run, so everything is written there. A run ends with VORDA.exe started with "/cg", which
// makes the product's shortcut; a newer installer updates through that shortcut.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "payload/SignedImage.h"
#include "platform/win32/ComApartment.h"
#include "platform/win32/ComRef.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/WindowsApi.h"
#include "tests/support/TempDir.h"

// After windows.h.
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace vorda {
namespace {

using testing::TempDir;
using win32::ToUtf8;

std::wstring WindowsPath(const char* path) {
  wchar_t full[MAX_PATH] = {};
  ::GetFullPathNameW(win32::ToWide(path).c_str(), MAX_PATH, full, nullptr);
  return full;
}

// Points a registry value at another folder and puts the old value back afterwards.
class RegistryRedirect {
 public:
  RegistryRedirect(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& folder)
      : name_(name) {
    ::RegOpenKeyExW(root, key, 0, KEY_ALL_ACCESS, &key_);
    wchar_t old[MAX_PATH] = {};
    DWORD size = sizeof old;
    hadValue_ = ::RegQueryValueExW(key_, name, nullptr, &type_, reinterpret_cast<BYTE*>(old),
                                   &size) == ERROR_SUCCESS;
    old_ = old;
    Set(folder, REG_SZ);
  }
  ~RegistryRedirect() {
    if (hadValue_) {
      Set(old_, type_);
    } else {
      ::RegDeleteValueW(key_, name_);
    }
    ::RegCloseKey(key_);
  }
  RegistryRedirect(const RegistryRedirect&) = delete;
  RegistryRedirect& operator=(const RegistryRedirect&) = delete;

 private:
  void Set(const std::wstring& value, DWORD type) {
    ::RegSetValueExW(key_, name_, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  HKEY key_ = nullptr;
  const wchar_t* name_;
  DWORD type_ = REG_SZ;
  bool hadValue_ = false;
  std::wstring old_;
};

// The places an installation writes to, inside `folder`: the program-files folder the
// installer proposes, and the Start-menu programs folder the product's shortcut goes to
// (the shell's own setting and the older one the installer reads).
struct UserFolders {
  explicit UserFolders(const std::wstring& folder)
      : programFiles(folder + L"\\Programme Test"),
        programs(folder + L"\\Startmen\u00fc\\Programme"),
        programFilesRedirect(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                             L"ProgramFilesDir", programFiles),
        userShellFolder(
            HKEY_CURRENT_USER,
            L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
            L"Programs", programs),
        shellFolder(HKEY_CURRENT_USER,
                    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                    L"Programs", programs) {
    std::filesystem::create_directories(programFiles);
    std::filesystem::create_directories(programs);
  }
  std::wstring programFiles;
  std::wstring programs;
  RegistryRedirect programFilesRedirect;
  RegistryRedirect userShellFolder;
  RegistryRedirect shellFolder;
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

struct InstallerRun {
  DWORD exitCode = 1;
  std::vector<std::string> captions;  // of every dialog answered, in order
};

// Starts `installer` in `folder` and answers it as a user would: "Deutsch", install, then
// Yes where there is one and OK otherwise, until the installer ends.
InstallerRun RunInstaller(const std::wstring& installer, const std::wstring& folder) {
  InstallerRun run;
  std::wstring commandLine = L"\"" + installer + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(installer.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &process)) {
    ADD_FAILURE() << "cannot start " << ToUtf8(installer);
    return run;
  }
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
      EXPECT_NE(install, nullptr);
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
    run.captions.push_back(TextOf(dialog));
    ::PostMessageW(answer, BM_CLICK, 0, 0);
    // Wait until this dialog is gone before looking for the next.
    for (int i = 0; i < 100 && ::IsWindow(answer); ++i) ::Sleep(20);
  }
  ::GetExitCodeProcess(process.hProcess, &run.exitCode);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return run;
}

// The report the demo VORDA.exe writes in place of its window, once it is there: at once
// as a rule, within a minute on a loaded machine.
std::string WaitForReport(const std::wstring& report) {
  for (int i = 0; i < 600; ++i) {
    std::ifstream in(std::filesystem::path(report), std::ios::binary);
    if (in) {
      std::stringstream text;
      text << in.rdbuf();
      return text.str();
    }
    ::Sleep(100);
  }
  return {};
}

struct Shortcut {
  std::wstring target;
  std::wstring workingFolder;
};

// What a shell link holds, read back as the shell reads it.
Shortcut ReadShortcut(const std::wstring& linkPath) {
  Shortcut shortcut;
  win32::ComRef<IShellLinkW> link;
  win32::ComRef<IPersistFile> file;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.Out())) ||
      FAILED(link->QueryInterface(IID_IPersistFile, file.Out())) ||
      FAILED(file->Load(linkPath.c_str(), STGM_READ))) {
    return shortcut;
  }
  wchar_t text[MAX_PATH] = {};
  if (SUCCEEDED(link->GetPath(text, MAX_PATH, nullptr, 0))) shortcut.target = text;
  wchar_t folder[MAX_PATH] = {};
  if (SUCCEEDED(link->GetWorkingDirectory(folder, MAX_PATH))) shortcut.workingFolder = folder;
  return shortcut;
}

std::vector<std::wstring> FilesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().wstring());
  }
  return names;
}

// Each test gets its own folders, COM for reading shortcuts, and the report file the demo
// program writes in place of its window.
class DemoTest {
 protected:
  DemoTest() : folders(dir.Path().wstring()) {
    ::SetEnvironmentVariableW(L"VORDA_DEMO_REPORT", report.c_str());
  }
  ~DemoTest() { ::SetEnvironmentVariableW(L"VORDA_DEMO_REPORT", nullptr); }

  std::wstring Target() const { return folders.programFiles + L"\\VORDA"; }
  std::wstring Link() const { return folders.programs + L"\\V O R D A\\VORDA Control.lnk"; }
  // The report of the demo program in `folder` started with "/cg".
  std::string ExpectedReport(const std::wstring& folder) const {
    return "program=" + ToUtf8(folder + L"\\VORDA.exe") +
           "\nargument=/cg\ngroup=" + ToUtf8(Link()) + "\n";
  }

  win32::ComApartment com;
  TempDir dir;
  UserFolders folders;
  std::wstring report = dir.Path().wstring() + L"\\started.txt";
};

struct InstallerCase {
  const char* name;
  const char* path;
  bool signedFile;
};

// Names the case in test names instead of the parameter's bytes.
void PrintTo(const InstallerCase& installer, std::ostream* out) {
  *out << installer.name;
}

class EndToEndTest : public DemoTest, public ::testing::TestWithParam<InstallerCase> {};

TEST_P(EndToEndTest, DemoInstallerInstallsAndStartsTheProduct) {
  std::wstring installer = WindowsPath(GetParam().path);
  {
    // A signed installer carries its certificate table after the trailer.
    Win32FileSystem files;
    auto file = files.OpenRead(ToUtf8(installer));
    std::uint64_t size = file->Size();
    EXPECT_EQ(PayloadEnd(*file) < size, GetParam().signedFile);
  }

  InstallerRun run = RunInstaller(installer, dir.Path().wstring());
  EXPECT_EQ(run.exitCode, 0u);
  // Welcome, agreement, folder question; no warning or error.
  EXPECT_EQ(run.captions,
            (std::vector<std::string>{"VORDA-Control Installation", "VORDA-Control Installation",
                                      "Best\xC3\xA4tigen"}));

  std::filesystem::path target = Target();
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
  EXPECT_EQ(WaitForReport(report), ExpectedReport(Target()));
}

INSTANTIATE_TEST_SUITE_P(
    Installers, EndToEndTest,
    ::testing::Values(InstallerCase{"unsigned", VORDA_DEMO_INSTALLER, false},
                      InstallerCase{"signed", VORDA_DEMO_SIGNED_INSTALLER, true}),
    [](const ::testing::TestParamInfo<InstallerCase>& param) { return param.param.name; });

class UpdateTest : public DemoTest, public ::testing::Test {
 protected:
  // A newer demo installer: the same program, a changed text and a new file, packed by
  // vorda-pack as the build packs the demo.
  std::wstring PackNewerInstaller() {
    std::filesystem::path newer = dir.Path() / L"Neuere Demo";
    std::filesystem::copy(WindowsPath(VORDA_DEMO_PRODUCT), newer,
                          std::filesystem::copy_options::recursive);
    testing::WriteFileText(newer / L"Liesmich.txt", "Neu in V0.96\r\n");
    testing::WriteFileText(newer / L"Neu.txt", "neu\r\n");
    std::wstring installer = dir.Path().wstring() + L"\\neuere setup.exe";
    std::wstring pack = WindowsPath(VORDA_PACK_PATH);
    std::wstring commandLine = L"\"" + pack + L"\" create --stub \"" +
                               WindowsPath(VORDA_SETUP_STUB) + L"\" --keep vorda.cfg -o \"" +
                               installer + L"\" \"" + newer.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    EXPECT_TRUE(::CreateProcessW(pack.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                 nullptr, dir.Path().wstring().c_str(), &startup, &process));
    DWORD status = 99;
    if (::WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
      ::GetExitCodeProcess(process.hProcess, &status);
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    EXPECT_EQ(status, 0u) << ToUtf8(commandLine);
    return installer;
  }
};

TEST_F(UpdateTest, TheProductMakesItsGroupAndANewerInstallerUpdatesThroughIt) {
  // A fresh installation asks for the folder; the product then makes its shortcut.
  InstallerRun fresh = RunInstaller(WindowsPath(VORDA_DEMO_INSTALLER), dir.Path().wstring());
  EXPECT_EQ(fresh.exitCode, 0u);
  EXPECT_EQ(fresh.captions.size(), 3u);
  EXPECT_EQ(WaitForReport(report), ExpectedReport(Target()));
  Shortcut shortcut = ReadShortcut(Link());
  EXPECT_EQ(ToUtf8(shortcut.target), ToUtf8(Target() + L"\\VORDA.exe"));
  EXPECT_EQ(ToUtf8(shortcut.workingFolder), ToUtf8(Target()));
  testing::WriteFileText(Target() + L"\\vorda.cfg", "Einstellungen des Nutzers\r\n");

  // The newer installer asks no folder question: welcome and agreement only.
  std::wstring newer = PackNewerInstaller();
  ::DeleteFileW(report.c_str());
  InstallerRun update = RunInstaller(newer, dir.Path().wstring());
  EXPECT_EQ(update.exitCode, 0u);
  EXPECT_EQ(update.captions,
            (std::vector<std::string>{"VORDA-Control Installation", "VORDA-Control Installation"}));
  std::filesystem::path target = Target();
  EXPECT_EQ(testing::ReadFileBytes(target / L"Liesmich.txt"),
            testing::ReadFileBytes(dir.Path() / L"Neuere Demo" / L"Liesmich.txt"));
  EXPECT_EQ(testing::ReadFileBytes(target / L"Neu.txt"),
            testing::ReadFileBytes(dir.Path() / L"Neuere Demo" / L"Neu.txt"));
  // Found through the shortcut, the update asks nothing, so the marked data is replaced.
  EXPECT_EQ(testing::ReadFileBytes(target / L"vorda.cfg"),
            testing::ReadFileBytes(dir.Path() / L"Neuere Demo" / L"vorda.cfg"));
  EXPECT_EQ(WaitForReport(report), ExpectedReport(Target()));
  EXPECT_EQ(FilesIn(folders.programs + L"\\V O R D A"),
            std::vector<std::wstring>{L"VORDA Control.lnk"});

  // A copy run from another folder moves the one shortcut to itself.
  std::wstring other = dir.Path().wstring() + L"\\Andere Kopie";
  std::filesystem::create_directories(other);
  std::filesystem::copy_file(target / L"VORDA.exe", other + L"\\VORDA.exe");
  ::DeleteFileW(report.c_str());
  std::wstring program = other + L"\\VORDA.exe";
  std::wstring commandLine = L"\"" + program + L"\" /cg";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, dir.Path().wstring().c_str(), &startup, &process));
  ::WaitForSingleObject(process.hProcess, 60000);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  EXPECT_EQ(WaitForReport(report), ExpectedReport(other));
  shortcut = ReadShortcut(Link());
  EXPECT_EQ(ToUtf8(shortcut.target), ToUtf8(program));
  EXPECT_EQ(ToUtf8(shortcut.workingFolder), ToUtf8(other));
  EXPECT_EQ(FilesIn(folders.programs + L"\\V O R D A"),
            std::vector<std::wstring>{L"VORDA Control.lnk"});
}

}  // namespace
}  // namespace vorda
