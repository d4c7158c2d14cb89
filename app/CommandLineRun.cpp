#include "app/CommandLineRun.h"

#include <memory>
#include <optional>

#include "app/InstallLog.h"
#include "install/UnattendedUserInterface.h"
#include "payload/ArchiveReport.h"
#include "payload/InstallState.h"
#include "payload/Sha256.h"
#include "platform/Path.h"

#ifndef VORDA_VERSION
#define VORDA_VERSION "unknown"
#endif
#ifndef VORDA_BUILD
#define VORDA_BUILD "unknown"
#endif

namespace vorda {
namespace {

int ListOrCheck(const CommandLine& line, FileSystem& files, SystemServices& system,
                const Console& console) {
  std::string own = system.OwnExecutablePath();
  try {
    auto file = files.OpenRead(own);
    auto archive = OpenArchiveReporting(*file, own, console.program.c_str(), console.err);
    if (!archive) return exitDamaged;
    if (line.action == CommandAction::List) {
      PrintArchiveList(*file, *archive, own, console.out);
      return exitInstalled;
    }
    bool sound = PrintArchiveTest(*file, *archive, own, console.out);
    std::fprintf(console.out, "SHA-256: %s  %s\n", HexDigest(Sha256OfFile(*file)).c_str(),
                 FileNamePart(own).c_str());
    return sound ? exitInstalled : exitDamaged;
  } catch (const IoError& error) {
    std::fprintf(console.err, "%s: %s\n", console.program.c_str(), error.what());
    return exitDamaged;
  }
}

int Silent(const CommandLine& line, FileSystem& files, SystemServices& system,
           const Console& console, RetryPolicy retry) {
  UnattendedAnswers answers;
  answers.program = console.program;
  answers.acceptAgreement = line.acceptLicence;
  answers.retries = retry.retries;
  answers.retryWait = retry.wait;
  answers.quiet = line.quiet;
  answers.terminal = console.errIsTerminal;
  UnattendedUserInterface unattended(console.err, answers);

  // A relative --target or --log counts from the current folder, made absolute once so
  // every message and log line names the same place.
  std::optional<LoggedEnvironment> run;
  try {
    run.emplace(line.logFile.empty() ? std::string() : AbsolutePath(line.logFile),
                "start " + VersionText() + ", unattended", unattended, files, system);
  } catch (const IoError& error) {
    std::fprintf(console.err, "%s: %s\n", console.program.c_str(), error.what());
    return exitCannotWrite;
  }
  Environment& environment = run->Get();

  UnattendedChoices choices;
  if (!line.target.empty()) choices.target.folder = AbsolutePath(line.target);
  choices.target.replaceData = line.replaceData;
  choices.startProduct = line.startProduct;

  InstallOutcome outcome = InstallOutcome::CannotWrite;
  try {
    outcome = RunUnattendedInstallation(line.language, choices, environment);
  } catch (const IoError& error) {
    outcome = OutcomeOfIoError(error, system.OwnExecutablePath());
    environment.ui.MessageDialog(error.what(), dkError, dbOk, line.language);
  }
  run->LogOutcome(outcome);
  return ExitStatusOf(outcome);
}

}  // namespace

int ExitStatusOf(InstallOutcome outcome) {
  switch (outcome) {
    case InstallOutcome::Installed:
      return exitInstalled;
    case InstallOutcome::Damaged:
      return exitDamaged;
    case InstallOutcome::Refused:
      return exitRefused;
    case InstallOutcome::NotEnoughSpace:
      return exitNoSpace;
    case InstallOutcome::FolderBusy:
      return exitFolderBusy;
    case InstallOutcome::CannotWrite:
      break;
  }
  return exitCannotWrite;
}

const char* OutcomeName(InstallOutcome outcome) {
  switch (outcome) {
    case InstallOutcome::Installed:
      return "installed";
    case InstallOutcome::Damaged:
      return "damaged";
    case InstallOutcome::Refused:
      return "refused";
    case InstallOutcome::NotEnoughSpace:
      return "not enough space";
    case InstallOutcome::FolderBusy:
      return "another installation into the folder is running";
    case InstallOutcome::CannotWrite:
      break;
  }
  return "could not write";
}

std::string VersionText() {
  return "VORDA-Control installer " VORDA_VERSION " (build " VORDA_BUILD ")";
}

int RunCommandLine(const CommandLine& line, FileSystem& files, SystemServices& system,
                   const Console& console, RetryPolicy retry) {
  switch (line.action) {
    case CommandAction::Help:
      std::fputs(HelpText(console.program).c_str(), console.out);
      return exitInstalled;
    case CommandAction::Version:
      std::fprintf(console.out, "%s\n", VersionText().c_str());
      return exitInstalled;
    case CommandAction::List:
    case CommandAction::Check:
      return ListOrCheck(line, files, system, console);
    case CommandAction::Silent:
      return Silent(line, files, system, console, retry);
    case CommandAction::Windows:
      break;
  }
  // The windows are the program's own business; nothing to do here.
  return exitUsage;
}

}  // namespace vorda
