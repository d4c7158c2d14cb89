// The Windows installer program. Without options: COM for the GUI thread, the language
// chooser as the main window, the message window hidden beside it, and the message loop
// until the program is asked to end; the installation runs inside the install button's
// handler and the exit status tells how it ended. With options the program stays a GUI
// program (no console window flashes up when it is double-clicked) but writes to the
// console of the program that started it, or to the handles it was given, and its exit
// status is what `start /wait` and PowerShell see. The uninstaller started from the
// folder it removes hands its work to a copy outside it (SelfRemoval.h), and every start
// clears what earlier hand-overs left in the temporary folder.
#include <cstdio>
#include <optional>
#include <vector>

#include "app/CommandLine.h"
#include "app/CommandLineRun.h"
#include "app/ExitStatus.h"
#include "app/InstallLog.h"
#include "app/Language.h"
#include "app/WindowedInstall.h"
#include "app/win32/SelfRemoval.h"
#include "app/win32/UninstallerRelaunch.h"
#include "gui/win32/Form1.h"
#include "gui/win32/Form2.h"
#include "gui/win32/Win32UserInterface.h"
#include "install/InstallSequence.h"
#include "platform/Path.h"
#include "platform/win32/ComApartment.h"
#include "platform/win32/ConsoleInterrupt.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32SystemServices.h"
#include "platform/win32/WindowsApi.h"

// After windows.h.
#include <commctrl.h>
#include <shellapi.h>

namespace {

using namespace vorda;

bool UsableHandle(DWORD which) {
  HANDLE handle = ::GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// A GUI program gets no console of its own. Handles its starter handed over (a pipe, a
// file) are used as they are; otherwise the output goes to the starter's console, if it
// has one. Returns whether standard error is a console.
bool ConnectOutput() {
  bool out = UsableHandle(STD_OUTPUT_HANDLE);
  bool err = UsableHandle(STD_ERROR_HANDLE);
  if ((!out || !err) && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
    if (!out) std::freopen("CONOUT$", "w", stdout);
    if (!err) std::freopen("CONOUT$", "w", stderr);
  }
  DWORD mode = 0;
  bool console = ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
  // Our texts are UTF-8.
  if (console) ::SetConsoleOutputCP(CP_UTF8);
  return console;
}

std::vector<std::string> Arguments(std::string& program) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 0; wide != nullptr && i < count; ++i) {
    std::string argument = win32::ToUtf8(wide[i]);
    if (i == 0) {
      program = FileNamePart(argument);
    } else {
      arguments.push_back(argument);
    }
  }
  if (wide != nullptr) ::LocalFree(wide);
  if (program.empty()) program = "vorda-setup.exe";
  return arguments;
}

int RunWindows(const CommandLine& line, const OwnProgram& own, const std::string& program) {
  win32::ComApartment com;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);

  gui::TForm1 Form1;
  gui::Tform2 Form2;
  gui::Win32UserInterface windowUi(Form2);
  Win32FileSystem files;
  Win32SystemServices system;

  // Refused before the log is opened, so nothing it names is emptied.
  if (auto refusal = LogFileRefusal(line, own, files, system)) {
    ConnectOutput();
    std::fprintf(stderr, "%s: %s\n", program.c_str(), refusal->c_str());
    return exitCannotWrite;
  }
  ChooserWindow chooser{Form1, ClicksOf(Form1),
                        [&] {
                          Form1.ShowCentred();
                          Form1.Run();
                        },
                        [&](const std::string& message) {
                          ConnectOutput();
                          std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
                        }};
  return RunWindowedInstall(line, chooser, windowUi, files, system);
}

// The uninstall with windows: the question, the progress and the closing message in the
// message window; no chooser.
int RunWindowsUninstall(const CommandLine& line, const OwnProgram& own,
                        const std::string& program) {
  Console console;
  console.errIsTerminal = ConnectOutput();
  console.program = program;
  // The program group's shortcut is read through COM.
  win32::ComApartment com;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  gui::Tform2 Form2;
  gui::Win32UserInterface windowUi(Form2);
  Win32FileSystem files;
  Win32SystemServices system;
  return RunUninstallWith(line, own, windowUi, files, system, console);
}

// The exit status of the uninstall run by a copy outside the folder, when this program is
// the uninstaller in the folder it is asked to remove; nothing when it runs here.
std::optional<int> HandOverUninstall(const std::vector<std::string>& arguments,
                                     const CommandLine& line, const OwnProgram& own,
                                     Win32FileSystem& files, Win32SystemServices& system) {
  if (line.action != CommandAction::Uninstall) return std::nullopt;
  std::optional<std::string> folder = InstallationFolder(line, own, files, system);
  // Without a folder the run says so itself; there is nothing to hand over.
  if (!folder) return std::nullopt;
  RelaunchRequest request;
  request.arguments = arguments;
  request.uninstallerUninstalls = own.IsUninstaller();
  request.ownPath = own.path;
  request.folder = *folder;
  if (!line.logFile.empty()) request.logFile = AbsolutePath(line.logFile);
  auto copyArguments = CopyArguments(
      request, [&](const std::string& a, const std::string& b) { return files.SameEntry(a, b); });
  if (!copyArguments) return std::nullopt;
  std::string failure;
  std::optional<int> status = win32::RunFromTemporaryFolder(request.ownPath, win32::TemporaryRoot(),
                                                            *copyArguments, &failure);
  if (status) return status;
  // Run in place, the uninstall could not take its own file away and would end as done
  // with the folder still there: it does not start, and nothing is removed.
  const std::string text = ByLanguage(line.language,
                                      "Die Deinstallation kann nicht beginnen, nichts wurde "
                                      "entfernt: ",
                                      "The uninstall cannot begin, nothing was removed: ") +
                           failure;
  if (line.silent) {
    ConnectOutput();
    std::fprintf(stderr, "%s\n", text.c_str());
  } else {
    win32::ComApartment com;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    gui::Tform2 Form2;
    gui::Win32UserInterface windowUi(Form2);
    windowUi.MessageDialog(text, dkError, dbOk, line.language);
  }
  return exitCannotWrite;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::string program;
  std::vector<std::string> arguments = Arguments(program);
  std::string error;
  std::optional<CommandLine> line = ParseCommandLine(arguments, error);
  if (!line) {
    ConnectOutput();
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.c_str(), error.c_str(),
                 program.c_str());
    return exitUsage;
  }
  Win32FileSystem files;
  Win32SystemServices system;
  win32::RemoveStaleHandOverFolders(win32::TemporaryRoot(), system.OwnExecutablePath());
  // The uninstaller started as it is, from the start menu or Apps & features, uninstalls.
  const OwnProgram own = IdentifyOwnProgram(files, system);
  if (line->action == CommandAction::Windows && own.IsUninstaller()) {
    line->action = CommandAction::Uninstall;
  }
  if (std::optional<int> status = HandOverUninstall(arguments, *line, own, files, system)) {
    return *status;
  }
  // Only here, past the hand-over: the uninstaller's first process leaves Ctrl+C to its
  // copy. The windows have no console for Ctrl+C to come from.
  if (line->action == CommandAction::Silent ||
      (line->action == CommandAction::Uninstall && line->silent)) {
    win32::CancelOnConsoleInterrupts();
  }
  if (line->action == CommandAction::Windows) return RunWindows(*line, own, program);
  if (line->action == CommandAction::Uninstall && !line->silent) {
    return RunWindowsUninstall(*line, own, program);
  }

  Console console;
  console.errIsTerminal = ConnectOutput();
  console.program = program;
  // The shortcut look-up of an earlier installation needs COM on this thread.
  win32::ComApartment com;
  int status = RunCommandLine(*line, own, files, system, console);
  std::fflush(stdout);
  std::fflush(stderr);
  return status;
}
