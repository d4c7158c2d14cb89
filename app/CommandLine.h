// The installer's command line: what a run does (the installation with windows or
// unattended, help, version, the list and the check of the installer's file, an uninstall
// with windows or unattended, the verify of an installation) and the answers and settings
// that go with it. Parsing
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

// Nothing, with `error` saying what is wrong, for a command line that cannot be run.
std::optional<CommandLine> ParseCommandLine(std::span<const std::string> arguments,
                                            std::string& error);

// The text of --help, naming the program as `program`.
std::string HelpText(const std::string& program);
// The text of --help of an installation's uninstaller.
std::string UninstallerHelpText(const std::string& program);

}  // namespace vorda
