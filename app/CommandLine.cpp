#include "app/CommandLine.h"

namespace vorda {
namespace {

struct ActionName {
  const char* option;
  CommandAction action;
};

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

}  // namespace

std::optional<CommandLine> ParseCommandLine(std::span<const std::string> arguments,
                                            std::string& error) {
  CommandLine line;
  std::optional<CommandAction> action;
  // Options that only an unattended installation uses; named here to reject them elsewhere.
  std::string silentOnly;
  bool helpAsked = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    auto value = [&]() -> const std::string* {
      if (i + 1 >= arguments.size()) return nullptr;
      return &arguments[++i];
    };

    bool isAction = false;
    for (const auto& name : actions) {
      if (argument != name.option) continue;
      isAction = true;
      const bool uninstallSilently =
          action &&
          ((*action == CommandAction::Uninstall && name.action == CommandAction::Silent) ||
           (*action == CommandAction::Silent && name.action == CommandAction::Uninstall));
      if (name.action == CommandAction::Help) {
        helpAsked = true;
      } else if (uninstallSilently) {
        action = CommandAction::Uninstall;
        line.silent = true;
      } else if (action && *action != name.action) {
        error = "choose one of --list, --check, --silent, --uninstall, --verify and --version";
        return std::nullopt;
      } else {
        action = name.action;
      }
    }
    if (isAction) continue;

    if (argument == "--accept-licence" || argument == "--accept-license") {
      line.acceptLicence = true;
      silentOnly = argument;
    } else if (argument == "--replace-data") {
      line.replaceData = true;
      silentOnly = argument;
    } else if (argument == "--no-start") {
      line.startProduct = false;
      silentOnly = argument;
    } else if (argument == "--purge") {
      line.purge = true;
    } else if (argument == "--quiet") {
      line.quiet = true;
    } else if (argument == "--target" || argument == "--lang" || argument == "--log") {
      const std::string* given = value();
      if (!given || given->empty()) {
        error = argument + " needs a value";
        return std::nullopt;
      }
      if (argument == "--target") {
        line.target = *given;
        silentOnly = argument;
      } else if (argument == "--log") {
        line.logFile = *given;
      } else if (*given == "de") {
        line.language = langGerman;
        line.languageGiven = true;
      } else if (*given == "en") {
        line.language = langEnglish;
        line.languageGiven = true;
      } else {
        error = "--lang takes de or en, not " + *given;
        return std::nullopt;
      }
    } else {
      error = "unknown option " + argument;
      return std::nullopt;
    }
  }

  if (helpAsked) {
    line.action = CommandAction::Help;
    return line;
  }
  line.action = action.value_or(CommandAction::Windows);
  if (line.action == CommandAction::Silent) line.silent = true;
  const bool namesFolder =
      line.action == CommandAction::Uninstall || line.action == CommandAction::Verify;
  const bool installOnly = line.acceptLicence || line.replaceData || !line.startProduct;
  if (line.action != CommandAction::Silent && !silentOnly.empty() &&
      (!namesFolder || installOnly)) {
    error = silentOnly + " needs --silent";
    return std::nullopt;
  }
  if (line.purge && line.action != CommandAction::Uninstall) {
    error = "--purge needs --uninstall";
    return std::nullopt;
  }
  return line;
}

std::string UninstallerHelpText(const std::string& program) {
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
         "  --log FILE         write each step and each file removed to FILE\n"
         "\n"
         "Exit status:\n"
         "  0  removed (or verify: intact)\n"
         "  1  usage error, or no display for the windows\n"
         "  3  not confirmed\n"
         "  5  could not remove a file (it stays listed; run again to finish)\n"
         "  6  an installation into the folder is running\n"
         "  7  verify found differences, or the install record cannot be trusted\n"
         "  8  no installation in that folder\n";
}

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
         "                     expansion) and print its SHA-256 to compare with a published one\n"
         "  --list             list the files and folders it installs\n"
         "  --version          print the product, installer version and build\n"
         "  --silent           install without windows:\n"
         "  --accept-licence   accept the licence agreement (also --accept-license); without\n"
         "                     it the agreement is printed and nothing is installed\n"
         "  --target DIR       install into DIR; default: the folder of an earlier\n"
         "                     installation, else VORDA under the program-files folder.\n"
         "                     DIR and the default are checked for free space (about 1.0MB)\n"
         "                     and for existing data (DIR/vorda.cfg), which is updated with\n"
         "                     the marked files kept\n"
         "  --replace-data     install the marked files over existing data too\n"
         "  --no-start         do not start VORDA.exe /cg afterwards\n"
         "  --lang de|en       language of the messages (default: de)\n"
         "  --quiet            show errors only\n"
         "  --log FILE         write each step and each file written (path, size, CRC-32)\n"
         "                     and the outcome to FILE; also with windows\n"
         "\n"
         "  --uninstall        remove the installation in DIR (default: the folder of the\n"
         "                     uninstaller run, else as --target above): exactly the files\n"
         "                     it installed, unless changed; asks first unless --silent\n"
         "  --purge            with --uninstall: remove the product's data (vorda.cfg) too\n"
         "  --verify           name every installed file that is missing or changed, and\n"
         "                     tell whether DIR holds this installer's version\n"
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
         "  5  could not write (file in use after the retries, no permission, disk full)\n"
         "  6  another installation into the folder is running\n"
         "  7  verify found differences, or the install record cannot be trusted\n"
         "  8  no installation in that folder\n";
}

}  // namespace vorda
