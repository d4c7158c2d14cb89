/*
 * Turns the argument list into a CommandLine or a single error text, and holds the two help texts.
 * ParseCommandLine works in two stages. The loop reads the arguments in order, fills in the
 * settings and remembers the spelling of options that suit only some actions. The checks after the
 * loop compare those spellings with the final action, so the order of options on the command line
 * does not matter to them. The action options come from one table, which serves both the lookup of
 * an argument and the naming of an action in a message.
 */
#include "app/CommandLine.h"

namespace vorda {
namespace {

// One spelling of an option that selects an action. Several rows may share an action, but a
// spelling should occur once, because the lookup stops at the first match.
struct ActionName {
  const char* option;
  CommandAction action;
};

// Where an action has more than one spelling, the first row is the one ActionOption returns, so
// the long form stands before the short one. "/?" exists only in a Windows build; elsewhere it
// ends as an unknown option.
constexpr ActionName actions[] = {
    {"--help", CommandAction::Help},
    {"-h", CommandAction::Help},
#ifdef _WIN32
    {"/?", CommandAction::Help},
#endif
    {"--version", CommandAction::Version},
    {"--list", CommandAction::List},
    {"--check", CommandAction::Check},
    {"--silent", CommandAction::Silent},
    {"--uninstall", CommandAction::Uninstall},
    {"--verify", CommandAction::Verify},
};

// Compares the whole text, case included: "--List" is not found. Null means that the option
// selects no action, not that it is unknown, since the flags and the options with a value are not
// in the table.
const ActionName* FindAction(const std::string& option) {
  // The loop variable must stay a reference: the address returned is that of the table row, which
  // lives as long as the program, while a copy would be gone on return.
  for (const auto& name : actions) {
    if (option == name.option) return &name;
  }
  return nullptr;
}

// Only chooses between two messages when an option that takes no value was given one. The list
// repeats the flags of the parser's last branches, so a new flag has to be added in both places;
// otherwise "--flag=x" is reported as an unknown option although "--flag" works.
bool IsKnownFlag(const std::string& option) {
  for (const char* flag : {"--accept-licence", "--accept-license", "--replace-data", "--no-start",
                           "--purge", "--quiet"}) {
    if (option == flag) return true;
  }
  return FindAction(option) != nullptr;
}

// The option that asks for `action`, as a message names it.
std::string ActionOption(CommandAction action) {
  // CommandAction::Windows has no row, as no option asks for it, so it falls through to the
  // wording after the loop.
  for (const auto& name : actions) {
    if (name.action == action) return name.option;
  }
  return "the windows";
}

}  // namespace

// Stops at the first error found, reading left to right, and leaves `error` untouched on success.
// An empty argument list is valid and gives the default action, Windows.
std::optional<CommandLine> ParseCommandLine(std::span<const std::string> arguments,
                                            std::string& error) {
  CommandLine line;
  // Empty until an action option is seen. This keeps "none named yet" apart from a named action,
  // which the test for conflicting actions needs.
  std::optional<CommandAction> action;
  bool helpAsked = false;
  // The options given, in the spelling used, to name them when they do not apply.
  std::string targetGiven, logGiven, quietGiven, purgeGiven, silentOnly;
  // Counts by index because an option that takes a value may consume the following argument as
  // well.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--") {
      // The installer takes no operands: whatever follows the end of the options is a
      // mistake, most likely a value that lost its option.
      if (i + 1 < arguments.size()) {
        error = "unexpected argument " + arguments[i + 1] + " (the installer takes no operands)";
        return std::nullopt;
      }
      // A "--" in last place is accepted and changes nothing.
      break;
    }
    // "--name=value" and "--name value" alike; only the options that take a value may
    // carry one.
    std::string name = argument;
    // Empty when there is no '=', but an empty string for "--log=". The difference matters:
    // "--log=" must not take the next argument as its value.
    std::optional<std::string> attached;
    if (argument.starts_with("--")) {
      // Splits at the first '=' only, so "--log=a=b" gives the name "--log" and the value "a=b".
      // Arguments with a single dash are not split: "-h=x" stays whole and is unknown.
      if (auto equals = argument.find('='); equals != std::string::npos) {
        name = argument.substr(0, equals);
        attached = argument.substr(equals + 1);
      }
    }
    // A name added here needs its own branch below as well. The language branches test only the
    // value, so any name that reaches them is treated as --lang.
    const bool takesValue = name == "--target" || name == "--lang" || name == "--log";
    // "--quiet=1" is told that it takes no value, while "--bogus=1" is an unknown option. Past
    // this point `attached` is set only for an option that takes a value.
    if (attached && !takesValue) {
      if (IsKnownFlag(name)) {
        error = name + " takes no value";
      } else {
        error = "unknown option " + name;
      }
      return std::nullopt;
    }

    // "--log x" and "--log=x" both end with "x" in `given`. A following argument that begins with
    // '-' is refused rather than taken, so a forgotten value in "--log --quiet" does not turn the
    // flag into a file name.
    if (takesValue) {
      std::string given;
      if (attached) {
        given = *attached;
      } else if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("-")) {
        // Moves the index past the value, so that the next round does not read it as an option of
        // its own.
        given = arguments[++i];
      } else if (i + 1 < arguments.size() && !arguments[i + 1].empty()) {
        // A value that begins with '-' reads as the next option: it must be attached.
        error = name + " needs a value (one that begins with '-' is written " + name + "=" +
                arguments[i + 1] + ")";
        return std::nullopt;
      }
      // Catches "--log=", "--log" in last place and "--log" followed by an empty argument. An
      // empty target or log file means "not given" in CommandLine, so letting one through would
      // silently drop the option.
      if (given.empty()) {
        error = name + " needs a value";
        return std::nullopt;
      }
      // A repeated option is no error and the last value counts: "--target a --target b" leaves b.
      if (name == "--target") {
        line.target = given;
        targetGiven = name;
      } else if (name == "--log") {
        line.logFile = given;
        logGiven = name;
      } else if (given == "de") {
        line.language = langGerman;
        line.languageGiven = true;
      } else if (given == "en") {
        line.language = langEnglish;
        line.languageGiven = true;
      } else {
        error = "--lang takes de or en, not " + given;
        return std::nullopt;
      }
      continue;
    }

    if (const ActionName* named = FindAction(name)) {
      // --silent is an action alone but a manner of running next to --uninstall. Either order is
      // accepted, and so is a repeated --silent: `action` is then Uninstall already and the first
      // half matches again.
      const bool uninstallSilently =
          action &&
          ((*action == CommandAction::Uninstall && named->action == CommandAction::Silent) ||
           (*action == CommandAction::Silent && named->action == CommandAction::Uninstall));
      if (named->action == CommandAction::Help) {
        // Help stays out of `action`, so it conflicts with no other action. "--help --list" shows
        // the help, while "--help --list --check" still fails on the last two.
        helpAsked = true;
      } else if (uninstallSilently) {
        // Uninstall has to win here: with "--silent --uninstall" the action was Silent so far, and
        // leaving it would start an installation.
        action = CommandAction::Uninstall;
        line.silent = true;
      } else if (action && *action != named->action) {
        error = "choose one of --list, --check, --silent, --uninstall, --verify and --version";
        return std::nullopt;
      } else {
        action = named->action;
      }
    } else if (name == "--accept-licence" || name == "--accept-license") {
      line.acceptLicence = true;
      // The three options for an unattended installation share this variable, so a later message
      // names the last one given.
      silentOnly = name;
    } else if (name == "--replace-data") {
      line.replaceData = true;
      silentOnly = name;
    } else if (name == "--no-start") {
      line.startProduct = false;
      silentOnly = name;
    } else if (name == "--purge") {
      line.purge = true;
      purgeGiven = name;
    } else if (name == "--quiet") {
      line.quiet = true;
      quietGiven = name;
    } else {
      // Plain words end here too: "setup.log" without --log in front is reported as an unknown
      // option.
      error = "unknown option " + argument;
      return std::nullopt;
    }
  }

  // Tested after the loop, so an unknown option or a missing value is an error even beside --help.
  // The checks below are skipped: "--help --purge" shows the help although --purge alone is
  // refused.
  if (helpAsked) {
    line.action = CommandAction::Help;
    return line;
  }
  line.action = action.value_or(CommandAction::Windows);
  // With this, `silent` is true for both unattended runs, the installation and the uninstall, and
  // not only for the uninstall that set it in the loop.
  if (line.action == CommandAction::Silent) line.silent = true;
  // The action decides here, not `silent`: an unattended uninstall has `silent` set, yet installs
  // nothing that these options could apply to.
  if (!silentOnly.empty() && line.action != CommandAction::Silent) {
    error = silentOnly + " needs --silent";
    return std::nullopt;
  }
  if (!purgeGiven.empty() && line.action != CommandAction::Uninstall) {
    error = "--purge needs --uninstall";
    return std::nullopt;
  }
  // The installation with windows refuses --target as well.
  if (!targetGiven.empty() && line.action != CommandAction::Silent &&
      line.action != CommandAction::Uninstall && line.action != CommandAction::Verify) {
    error = "--target needs --silent, --uninstall or --verify";
    return std::nullopt;
  }
  // The windows show every message; the runs that only print have no log to keep.
  const bool unattendedRun = line.action == CommandAction::Silent ||
                             (line.action == CommandAction::Uninstall && line.silent);
  // Leaves out List, Check, Version and Verify; Help has returned already.
  const bool keepsLog = unattendedRun || line.action == CommandAction::Windows ||
                        line.action == CommandAction::Uninstall;
  if (!quietGiven.empty() && !unattendedRun) {
    // An uninstall that gets here is one with windows, as the silent one counts as unattended.
    // "--uninstall --quiet" is therefore told that --quiet needs --silent, whereas "--list
    // --quiet" is told that the two do not go together, since --silent would not help there.
    const bool withWindows =
        line.action == CommandAction::Windows || line.action == CommandAction::Uninstall;
    error = withWindows ? "--quiet needs --silent"
                        : "--quiet does not go with " + ActionOption(line.action);
    return std::nullopt;
  }
  if (!logGiven.empty() && !keepsLog) {
    error = "--log does not go with " + ActionOption(line.action);
    return std::nullopt;
  }
  return line;
}

// Plain text that nothing ties to the code: a change to an option, a default or an exit status has
// to be carried over by hand, here and in HelpText. The uninstaller shares the parser with the
// installer, so what it lists is a choice of the options accepted, not a separate set.
std::string UninstallerHelpText(const std::string& program) {
  // `program` is put in anew on each usage line. The seven blanks before the later ones match the
  // width of "usage: ", so the program names line up.
  return "usage: " + program +
         "                                   remove VORDA-Control with windows\n"
         "       " +
         program +
         " --uninstall [--silent] [--purge]  remove it (without windows: --silent)\n"
         "       " +
         program +
         " --verify                          compare it with its install record\n"
         "\n"
         "The uninstaller of the VORDA-Control installation in this program's folder. It\n"
         "removes exactly the files the installations put there that are unchanged; changed\n"
         "files and your own stay. Messages go to standard error.\n"
         "\n"
         "  --uninstall        remove the installation (asks first unless --silent)\n"
         "  --silent           without windows and without questions\n"
         "  --purge            remove the product's data (vorda.cfg) too\n"
         "  --verify           name every installed file that is missing or changed\n"
         "  --target DIR       the installation in DIR instead of this program's folder\n"
         "  --lang de|en       language of the messages (default: the installation's)\n"
         "  --quiet            show errors only\n"
         "  --log FILE         write each step and each file removed to FILE, which must\n"
         "                     lie outside the folder removed (else exit 5)\n"
         "\n"
         "An option's value follows it or is joined to it by '=' (--target=DIR); a value\n"
         "that begins with '-' only joined. --quiet needs --silent; --purge, --log and\n"
         "--quiet do not go with --verify.\n"
         "\n"
         "Exit status:\n"
         "  0  removed (or verify: intact)\n"
         "  1  usage error, or no display for the windows\n"
         "  3  not confirmed\n"
         "  5  could not remove a file, the record or this program (run again to finish),\n"
         "     a --log refused, or another user controls the folder's path (a link or a\n"
         "     folder on the way)\n"
         "  6  an installation into the folder is running\n"
         "  7  verify found differences, or the install record cannot be trusted\n"
         "  8  no installation in that folder\n"
         "  9  ended by SIGINT, SIGTERM or SIGHUP (Ctrl+C) between two files: what is left\n"
         "     stays listed; run again to finish\n";
}

// The default language stated here is the initial value of CommandLine::language, and the option
// rules near the end describe the checks in ParseCommandLine; they have to change together.
std::string HelpText(const std::string& program) {
  return "usage: " + program +
         " [--log FILE]                      install with windows\n"
         "       " +
         program +
         " --silent --accept-licence [OPTIONS]  install without windows\n"
         "       " +
         program +
         " --check | --list | --version | --help\n"
         "       " +
         program +
         " --uninstall [--silent] [--purge] [--target DIR]  remove the installation\n"
         "       " +
         program +
         " --verify [--target DIR]  compare the installation with its record\n"
         "\n"
         "Installs VORDA-Control from this file. Without options the installer shows its\n"
         "windows; with --silent it installs without any window, every question answered\n"
         "by an option or its default. Messages go to standard error.\n"
         "\n"
         "  --check            check the whole installer (directory, chunk bounds, CRC-32,\n"
         "                     expansion) and print its SHA-256. This finds damage, not\n"
         "                     tampering: a changed installer can print anything. Compare\n"
         "                     the published digest with one taken of the downloaded file by\n"
         "                     another program: sha256sum FILE (Get-FileHash FILE on Windows)\n"
         "  --list             list the files and folders it installs\n"
         "  --version          print the product, installer version and build\n"
         "  --silent           install without windows:\n"
         "  --accept-licence   accept the licence agreement (also --accept-license); without\n"
         "                     it the agreement is printed and nothing is installed\n"
         "  --target DIR       install into DIR; default: the folder of an earlier\n"
         "                     installation, else VORDA under the program-files folder.\n"
         "                     DIR and the default are checked for free space (about 1.0MB)\n"
         "                     and for existing data (DIR/vorda.cfg), which is updated with\n"
         "                     the marked files kept. A root, a home folder, the program-\n"
         "                     files folder itself and a name with a control character\n"
         "                     are refused (exit 5)\n"
         "  --replace-data     install the marked files over existing data too\n"
         "  --no-start         do not start VORDA.exe /cg afterwards\n"
         "  --lang de|en       language of the messages (default: de)\n"
         "  --quiet            show errors only\n"
         "  --log FILE         write each step and each file written (path, size, CRC-32)\n"
         "                     and the outcome to FILE, each line at once; also with\n"
         "                     windows. FILE must be a file of yours or new: a symbolic\n"
         "                     link or another user's file there is refused (exit 5), as\n"
         "                     is a name an installation writes (its record, uninstaller,\n"
         "                     files) in the target, or in an installation FILE lies in\n"
         "\n"
         "  --uninstall        remove the installation in DIR (default: the folder of the\n"
         "                     uninstaller run, else as --target above): exactly the files\n"
         "                     it installed, unless changed; asks first unless --silent\n"
         "  --purge            with --uninstall: remove the product's data (vorda.cfg) too\n"
         "  --verify           name every installed file that is missing or changed, and\n"
         "                     tell whether DIR holds this installer's version\n"
         "\n"
         "An option's value follows it or is joined to it by '=' (--target=DIR); a value\n"
         "that begins with '-' only joined (--log=-x.log). \"--\" ends the options; the\n"
         "installer takes no other arguments. An option that the chosen action does not\n"
         "use is a usage error: --log with --check, --list, --version or --verify, --quiet\n"
         "without --silent, --target without --silent, --uninstall or --verify, --lang\n"
         "with the windows, which ask for the language.\n"
         "\n"
         "A file in use is tried again a few times, a second apart. Running the installer\n"
         "again repairs an installation that --verify finds changed.\n"
         "\n"
         "Exit status:\n"
         "  0  installed (or check, list fine)\n"
         "  1  usage error, or no display for the windows\n"
         "  2  installer damaged or unreadable\n"
         "  3  agreement not accepted, or cancelled\n"
         "  4  not enough free space\n"
         "  5  could not write (file in use after the retries, no permission, disk full),\n"
         "     a folder or a --log refused, or out of memory, or another user controls\n"
         "     the folder's path (a link or a folder on the way)\n"
         "  6  another installation into the folder is running\n"
         "  7  verify found differences, or the install record cannot be trusted\n"
         "  8  no installation in that folder\n"
         "  9  ended by SIGINT, SIGTERM or SIGHUP (Ctrl+C) at the next file or block:\n"
         "     no temporary or half-written file is left\n";
}

}  // namespace vorda
