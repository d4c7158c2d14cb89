/*
 * Checks when an uninstaller hands its work to a copy of itself and which arguments that copy
 * gets. The first test runs a table of requests through CopyArguments, which returns the copy's
 * arguments, or nullopt when no copy is to take over; SameFolder is passed in as the folder
 * comparison, so the answers don't depend on the folders of the test machine. The second test
 * joins arguments with CommandLineOf and lets Windows split the line again, so the quoting is
 * judged by the system's own parser.
 */
#include "app/win32/UninstallerRelaunch.h"

#include <gtest/gtest.h>

#include "platform/Path.h"
#include "platform/win32/CommandLineQuoting.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowsApi.h"

// After windows.h.
#include <shellapi.h>

namespace vorda {
namespace {

constexpr const char* Folder = "C:\\Program Files\\VORDA";
constexpr const char* Uninstaller = "C:\\Program Files\\VORDA\\uninstall.exe";

// Folders as a file system with one short name for the product folder tells them apart.
bool SameFolder(const std::string& a, const std::string& b) {
  auto canonical = [](std::string path) {
    path = ComparablePath(path);
    // ComparablePath has to run first, because the short name is written here in the form it
    // yields: C:\PROGRA~1\VORDA becomes c:\progra~1\vorda and is then swapped for the long folder.
    // A path such as C:\Program Files\VORDA\bin isn't swapped and so stays a different folder.
    return path == "c:\\progra~1\\vorda" ? ComparablePath(Folder) : path;
  };
  return canonical(a) == canonical(b);
}

TEST(UninstallerRelaunchTest, OnlyTheUninstallerInTheFolderHandsOver) {
  using Arguments = std::vector<std::string>;
  struct Case {
    const char* label;
    Arguments arguments;
    bool uninstallerUninstalls;
    std::string ownPath;
    // The absolute log path that must replace the value given with --log; empty in the cases that
    // name no log.
    std::string logFile;
    // nullopt where nothing is handed over. Otherwise the full list in order: a --target already
    // given keeps its place and its spelling (separate or joined with =) and only its value
    // changes, while a missing one is appended at the end.
    std::optional<Arguments> copy;
  } cases[] = {
      {"started as it is", {}, true, Uninstaller, "", Arguments{"--uninstall", "--target", Folder}},
      {"unattended",
       {"--uninstall", "--silent"},
       true,
       Uninstaller,
       "",
       Arguments{"--uninstall", "--silent", "--target", Folder}},
      {"every option kept in its order",
       {"--silent", "--uninstall", "--purge", "--lang", "en"},
       true,
       Uninstaller,
       "",
       Arguments{"--silent", "--uninstall", "--purge", "--lang", "en", "--target", Folder}},
      {"a relative folder made absolute",
       {"--uninstall", "--target", "."},
       true,
       Uninstaller,
       "",
       Arguments{"--uninstall", "--target", Folder}},
      {"a relative log made absolute",
       {"--log", "u.log", "--uninstall"},
       true,
       Uninstaller,
       "C:\\Users\\anna\\u.log",
       Arguments{"--log", "C:\\Users\\anna\\u.log", "--uninstall", "--target", Folder}},
      {"the joined forms made absolute",
       {"--uninstall", "--target=.", "--log=u.log"},
       true,
       Uninstaller,
       "C:\\Users\\anna\\u.log",
       Arguments{"--uninstall", "--target=" + std::string(Folder), "--log=C:\\Users\\anna\\u.log"}},
      {"the end of the options stays last",
       {"--uninstall", "--silent", "--"},
       true,
       Uninstaller,
       "",
       Arguments{"--uninstall", "--silent", "--target", Folder}},
      {"a value that looks like an option",
       {"--uninstall", "--log", "--target"},
       true,
       Uninstaller,
       "C:\\Users\\anna\\--target",
       Arguments{"--uninstall", "--log", "C:\\Users\\anna\\--target", "--target", Folder}},
      {"the folder under its short name",
       {"--uninstall"},
       true,
       "C:\\PROGRA~1\\VORDA\\uninstall.exe",
       "",
       Arguments{"--uninstall", "--target", Folder}},
      {"the installer file elsewhere",
       {"--uninstall", "--target", Folder},
       true,
       "C:\\Users\\anna\\Downloads\\VORDA-setup.exe",
       "",
       std::nullopt},
      {"the copy in its temporary folder",
       {"--uninstall", "--target", Folder},
       true,
       "C:\\Users\\anna\\AppData\\Local\\Temp\\vorda-uninstall-0123456789abcdef\\uninstall.exe",
       "",
       std::nullopt},
      {"the installer file in the folder: no recorded file, it stays",
       {"--uninstall"},
       false,
       "C:\\Program Files\\VORDA\\VORDA-setup.exe",
       "",
       std::nullopt},
      {"a subfolder is another folder",
       {"--uninstall"},
       true,
       "C:\\Program Files\\VORDA\\bin\\uninstall.exe",
       "",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RelaunchRequest request;
    request.arguments = c.arguments;
    request.uninstallerUninstalls = c.uninstallerUninstalls;
    request.ownPath = c.ownPath;
    request.folder = Folder;
    request.logFile = c.logFile;
    // Comparing the optionals checks the decision and the exact argument order at once.
    EXPECT_EQ(CopyArguments(request, SameFolder), c.copy);
  }
  // Own path and flag would allow the hand-over here, so the empty folder alone must prevent it.
  RelaunchRequest noFolder;
  noFolder.uninstallerUninstalls = true;
  noFolder.ownPath = Uninstaller;
  EXPECT_EQ(CopyArguments(noFolder, SameFolder), std::nullopt) << "no folder to work on";
}

// What the copy is given reads back as it was meant, by the rules every program's start-up
// code uses.
TEST(UninstallerRelaunchTest, TheCommandLineReadsBackArgumentForArgument) {
  const std::wstring program = L"C:\\Program Files\\VORDA \u00c4\\uninstall.exe";
  const std::vector<std::wstring> arguments = {
      L"--uninstall", L"with blank",     L"",          L"quote\"inside", L"trailing\\",
      L"C:\\a b\\",   L"back\\\\\"both", L"tab\there", L"\u00fc\u20ac",  L"\\\\server\\share",
      L"--target",    L"C:\\VORDA",
  };
  std::wstring line = win32::CommandLineOf(program, arguments);
  int count = 0;
  wchar_t** read = ::CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(read, nullptr);
  // The strings are copied out before LocalFree, since the pointers and the text they point to lie
  // in the one block that call releases.
  std::vector<std::wstring> back(read, read + count);
  ::LocalFree(read);
  // Twelve arguments and the program name make 13 entries. The size must match before the loop
  // indexes back[i + 1], hence ASSERT and not EXPECT.
  ASSERT_EQ(back.size(), arguments.size() + 1) << win32::ToUtf8(line);
  EXPECT_EQ(back[0], program);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    EXPECT_EQ(back[i + 1], arguments[i]) << i << ": " << win32::ToUtf8(line);
  }
}

}  // namespace
}  // namespace vorda
