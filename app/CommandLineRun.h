// Runs what the installer's command line asks for, without any window: help, version,
// the list and the check of the installer's own file, the unattended installation and
// uninstall, and the verify of an installation; and the uninstall with the windows' user
// interface handed in. Also what every run needs to know first: what the running program
// is, the folder an uninstall or verify works on, and whether the log may be used.
// Toolkit-free, so the POSIX and the Windows program share it; they hand it their file
// system, their system services and their console. Returns the exit status.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "app/CommandLine.h"
#include "install/InstallSequence.h"
#include "lifecycle/Uninstall.h"
#include "platform/FileSystem.h"
#include "platform/SystemServices.h"

namespace vorda {

struct Console {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  bool errIsTerminal = false;  // progress is drawn only on a terminal
  std::string program = "vorda-setup";
};

// How long an unattended run waits for a file in use, and how often it tries again.
struct RetryPolicy {
  int retries = 3;
  std::chrono::milliseconds wait{1000};
};

// What the running program is, told once per process from the file it runs.
struct OwnProgram {
  enum class Kind {
    Installer,
    // An installation's uninstaller: the installer program whose directory lists no files
    // and names the uninstaller. It serves the folder it lies in, and no other.
    Uninstaller,
    // Its own file cannot be read as an installer: damaged, or gone without a way to
    // open it still (no /proc).
    Unreadable,
  };
  Kind kind = Kind::Installer;
  std::string path;  // where the system says it runs from

  bool IsUninstaller() const { return kind == Kind::Uninstaller; }
};

// Opens the running file itself (SystemServices::OwnExecutableToRead), so that an
// uninstaller whose name was removed or replaced since it started still knows what it is.
OwnProgram IdentifyOwnProgram(FileSystem& files, SystemServices& system);

int RunCommandLine(const CommandLine& line, const OwnProgram& own, FileSystem& files,
                   SystemServices& system, const Console& console, RetryPolicy retry = {});

// The folder an uninstall or verify works on: --target; else, for the uninstaller, its
// own folder; else, for the installer, the folder of an earlier installation, else the
// product folder under the program-files folder. Absolute; nothing when it cannot be told
// (a program that cannot read its own file does not know whether it is an uninstaller,
// and must not take another installation for its own).
std::optional<std::string> InstallationFolder(const CommandLine& line, const OwnProgram& own,
                                              FileSystem& files, SystemServices& system);

// --log made absolute, or empty when none is named.
std::string LogFilePath(const CommandLine& line);

// Why the run's --log may not be used, checked before it is opened so that nothing is
// emptied; nothing when it may. An uninstall refuses a log anywhere inside the folder it
// removes; an installation one at a name it writes in its target folder (its record, the
// uninstaller, the journal, the folder lock, the payload's files, and their temporary
// names). With windows the target is chosen later: the folder of an earlier installation
// and the default are looked at here, the folder chosen when it is chosen. Every run
// refuses a log at such a name of an installation whose record lies at or above it.
std::optional<std::string> LogFileRefusal(const CommandLine& line, const OwnProgram& own,
                                          FileSystem& files, SystemServices& system);

// An uninstall with `ui` answering (the windows, or the unattended answers), logged as
// the command line asks. Returns the exit status.
int RunUninstallWith(const CommandLine& line, const OwnProgram& own, UserInterface& ui,
                     FileSystem& files, SystemServices& system, const Console& console);

// The product, the installer's version and its build.
std::string VersionText();

}  // namespace vorda
