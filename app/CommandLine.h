// The installer's command line: what a run does (the windows, help, version, list, check
// or an unattended installation) and the answers and settings that go with it. Parsing
// only: no file is looked at, nothing is printed. The options are the same on every
// platform; on Windows "/?" asks for the help as well.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "dialog/Dialog.h"

namespace vorda {

enum class CommandAction { Windows, Help, Version, List, Check, Silent, Uninstall, Verify };

struct CommandLine {
  CommandAction action = CommandAction::Windows;
  TLanguageCode language = langGerman;
  bool languageGiven = false;  // --lang named; else an uninstall speaks the record's language
  bool silent = false;         // --uninstall without windows (--silent)
  bool purge = false;          // --uninstall removes the product's data too
  bool acceptLicence = false;
  std::string target;  // empty: the earlier installation or the default
  bool replaceData = false;
  bool startProduct = true;
  bool quiet = false;
  std::string logFile;  // empty: no log
};

// The exit statuses of the installer, the same for the windows and the command line.
inline constexpr int exitInstalled = 0;  // also: check, list, help or version fine
inline constexpr int exitUsage = 1;
inline constexpr int exitDamaged = 2;
inline constexpr int exitRefused = 3;
inline constexpr int exitNoSpace = 4;
inline constexpr int exitCannotWrite = 5;
inline constexpr int exitFolderBusy = 6;
inline constexpr int exitDifferences = 7;   // verify: the installation differs or its record
                                            // cannot be trusted; uninstall: nothing removed
inline constexpr int exitNotInstalled = 8;  // no installation in that folder
inline constexpr int exitCancelled = 9;     // ended by a signal (Ctrl+C) at a safe point

// Nothing, with `error` saying what is wrong, for a command line that cannot be run.
std::optional<CommandLine> ParseCommandLine(std::span<const std::string> arguments,
                                            std::string& error);

// The text of --help, naming the program as `program`.
std::string HelpText(const std::string& program);
// The text of --help of an installation's uninstaller.
std::string UninstallerHelpText(const std::string& program);

}  // namespace vorda
