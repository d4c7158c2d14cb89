// The installer program on Linux. Without options: the language chooser as the main window,
// the message window hidden beside it, and the event loop until the program is asked to
// end; the exit status tells how the installation ended. The uninstaller, or --uninstall
// without --silent: the uninstall in the message window. Every other command line runs
// without any window (help, version, list, check, verify, the unattended installation and
// uninstall). Signals end a run at its next safe point.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <vector>

#include "app/CommandLine.h"
#include "app/CommandLineRun.h"
#include "app/ExitStatus.h"
#include "app/InstallLog.h"
#include "app/Language.h"
#include "app/OpenDisplay.h"
#include "app/WindowedInstall.h"
#include "gui/fltk/FltkUserInterface.h"
#include "gui/fltk/Form1.h"
#include "gui/fltk/Form2.h"
#include "gui/fltk/Picture.h"
#include "install/InstallSequence.h"
#include "payload/CancelRequest.h"
#include "platform/Environment.h"
#include "platform/Path.h"
#include "platform/posix/PosixFileSystem.h"
#include "platform/posix/PosixSystemServices.h"
#include "platform/posix/SignalCancel.h"

namespace {

using namespace vorda;

// The windows' side of a cancel request: outside the copy, which takes it up itself, the
// windows are closed, and a question closed so ends the sequence before anything is made.
void CloseWindowsOnCancel(void*) {
  if (CancelRequested() && !PayloadCopyRunning()) {
    while (Fl_Window* window = Fl::first_window()) window->hide();
  }
  Fl::repeat_timeout(0.1, CloseWindowsOnCancel);
}

std::string ProgramName(const char* argv0) {
  std::string name = argv0 ? FileNamePart(argv0) : std::string();
  return name.empty() ? "vorda-setup" : name;
}

std::string NoDisplayText(const std::string& program) {
  return program +
         ": Kein Bildschirm gefunden, die Installation kann keine Fenster zeigen.\n"
         "  Installation ohne Fenster: " +
         program + " --silent --accept-licence [--target VERZEICHNIS]\n" + program +
         ": No display found, the installer cannot show its windows.\n"
         "  To install without windows: " +
         program +
         " --silent --accept-licence [--target DIR]\n"
         "  (" +
         program + " --help describes every option.)\n";
}

std::string NoDisplayUninstallText(const std::string& program) {
  return program +
         ": Kein Bildschirm gefunden, die Deinstallation kann keine Fenster zeigen.\n"
         "  Deinstallation ohne Fenster: " +
         program + " --uninstall --silent [--purge]\n" + program +
         ": No display found, the uninstaller cannot show its windows.\n"
         "  To uninstall without windows: " +
         program +
         " --uninstall --silent [--purge]\n"
         "  (" +
         program + " --help describes every option.)\n";
}

// The uninstall with windows: the question, the progress and the closing message in the
// message window; no chooser.
int RunWindowsUninstall(const CommandLine& line, const OwnProgram& own, const std::string& program,
                        SystemServices& system) {
  if (!OpenDisplay(NoDisplayUninstallText(program), exitUsage)) {
    std::fputs(NoDisplayUninstallText(program).c_str(), stderr);
    return exitUsage;
  }
  const std::unique_ptr<gui::Picture> icon = gui::Picture::Load("VORDA");
  if (icon) Fl_Window::default_icon(&icon->Image());
  gui::Tform2 Form2;
  gui::FltkUserInterface windowUi(Form2);
  PosixFileSystem files;
  Console console;
  console.program = program;
  // A signal during a question closes the windows, as for an installation.
  Fl::add_timeout(0.1, CloseWindowsOnCancel);
  const int status = RunUninstallWith(line, own, windowUi, files, system, console);
  Fl::remove_timeout(CloseWindowsOnCancel);
  return status;
}

int RunWindows(const CommandLine& line, const OwnProgram& own, const std::string& program,
               SystemServices& system) {
  // Refused before the log is opened, so nothing it names is emptied; before the display
  // too, as no question can change it.
  {
    PosixFileSystem files;
    if (auto refusal = LogFileRefusal(line, own, files, system)) {
      std::fprintf(stderr, "%s: %s\n", program.c_str(), refusal->c_str());
      return exitCannotWrite;
    }
  }
  if (!OpenDisplay(NoDisplayText(program), exitUsage)) {
    std::fputs(NoDisplayText(program).c_str(), stderr);
    return exitUsage;
  }

  const std::unique_ptr<gui::Picture> icon = gui::Picture::Load("VORDA");
  if (icon) Fl_Window::default_icon(&icon->Image());

  gui::TForm1 Form1;
  gui::Tform2 Form2;
  gui::FltkUserInterface windowUi(Form2);
  PosixFileSystem files;
  ChooserWindow chooser{Form1, ClicksOf(Form1),
                        [&] {
                          Form1.ShowCentred();
                          Fl::add_timeout(0.1, CloseWindowsOnCancel);
                          Fl::run();
                          Fl::remove_timeout(CloseWindowsOnCancel);
                        },
                        [&](const std::string& message) {
                          std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
                        }};
  return RunWindowedInstall(line, chooser, windowUi, files, system);
}

int Run(int argc, char** argv, const std::string& program) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string error;
  std::optional<CommandLine> line = ParseCommandLine(arguments, error);
  if (!line) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.c_str(), error.c_str(),
                 program.c_str());
    return exitUsage;
  }
  PosixFileSystem files;
  PosixSystemServices system;
  if (argc > 0 && argv[0]) system.SetStartName(argv[0]);
  const OwnProgram own = IdentifyOwnProgram(files, system);
  // The uninstaller started as it is, from a menu or Apps & features, uninstalls.
  if (line->action == CommandAction::Windows && own.IsUninstaller()) {
    line->action = CommandAction::Uninstall;
  }
  if (line->action == CommandAction::Windows || line->action == CommandAction::Silent ||
      line->action == CommandAction::Uninstall) {
    posix::CancelOnSignals();
  }
  if (line->action == CommandAction::Windows) {
    // The installer's chooser asks for the language; a --lang it would ignore is a
    // mistake to point out (the uninstaller's windows, above, take it).
    if (line->languageGiven) {
      std::fprintf(stderr,
                   "%s: --lang needs --silent or --uninstall: the windows ask for the "
                   "language\nTry '%s --help'.\n",
                   program.c_str(), program.c_str());
      return exitUsage;
    }
    return RunWindows(*line, own, program, system);
  }
  if (line->action == CommandAction::Uninstall && !line->silent) {
    return RunWindowsUninstall(*line, own, program, system);
  }

  Console console;
  console.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
  console.program = program;
  return RunCommandLine(*line, own, files, system, console);
}

}  // namespace

// No exception ends the program with an abort: memory or a thread that cannot be had, or
// anything else that escapes, is named and ends the run with the status of a failed write.
int main(int argc, char** argv) {
  const std::string program = ProgramName(argc > 0 ? argv[0] : nullptr);
  try {
    return Run(argc, argv, program);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: out of memory\n", program.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.what());
  } catch (...) {
    std::fprintf(stderr, "%s: unexpected failure\n", program.c_str());
  }
  return exitCannotWrite;
}
