#include "app/CommandLineRun.h"

#include <memory>
#include <optional>

#include "app/InstallLog.h"
#include "install/TargetDirectory.h"
#include "install/UnattendedUserInterface.h"
#include "payload/ArchiveReport.h"
#include "payload/InstallState.h"
#include "payload/PayloadArchive.h"
#include "payload/PayloadEntry.h"
#include "payload/Product.h"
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

UnattendedAnswers AnswersFor(const CommandLine& line, const Console& console, RetryPolicy retry) {
  UnattendedAnswers answers;
  answers.program = console.program;
  answers.acceptAgreement = line.acceptLicence;
  answers.retries = retry.retries;
  answers.retryWait = retry.wait;
  answers.quiet = line.quiet;
  answers.terminal = console.errIsTerminal;
  return answers;
}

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
  UnattendedUserInterface unattended(console.err, AnswersFor(line, console, retry));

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

std::optional<InstallerIdentity> OwnIdentity(FileSystem& files, SystemServices& system) {
  try {
    auto file = files.OpenRead(system.OwnExecutablePath());
    std::string fault;
    auto archive = ReadPayloadArchive(*file, fault);
    if (!archive) return std::nullopt;
    InstallerIdentity identity;
    identity.productVersion = archive->productVersion;
    identity.sha256 = HexDigest(Sha256OfFile(*file));
    return identity;
  } catch (const IoError&) {
    return std::nullopt;
  }
}

int Verify(const CommandLine& line, FileSystem& files, SystemServices& system,
           const Console& console) {
  const bool uninstaller = IsUninstallerFile(files, system);
  std::optional<InstallerIdentity> installer;
  if (!uninstaller) {
    installer = OwnIdentity(files, system);
    if (!installer) {
      std::fprintf(console.err, "%s: %s\n", console.program.c_str(),
                   DamagedMessage(FileNamePart(system.OwnExecutablePath()), langEnglish).c_str());
      return exitDamaged;
    }
  }
  UnattendedUserInterface unattended(console.err, AnswersFor(line, console, {}));
  Environment environment{unattended, files, system};
  VerifyReport report = VerifyInstallation(InstallationFolder(line, uninstaller, files, system),
                                           installer, environment);
  for (const auto& text : report.lines) std::fprintf(console.out, "%s\n", text.c_str());
  switch (report.status) {
    case VerifyReport::Status::Intact:
      return exitInstalled;
    case VerifyReport::Status::Differences:
      return exitDifferences;
    case VerifyReport::Status::Refused:
      return exitCannotWrite;
    case VerifyReport::Status::NotInstalled:
      break;
  }
  return exitNotInstalled;
}

}  // namespace

bool IsUninstallerFile(FileSystem& files, SystemServices& system) {
  try {
    auto file = files.OpenRead(system.OwnExecutablePath());
    std::string fault;
    auto archive = ReadPayloadArchive(*file, fault);
    return archive && archive->entries.empty() &&
           EntryName(archive->directory.front()) == UninstallerName;
  } catch (const IoError&) {
    return false;
  }
}

std::string InstallationFolder(const CommandLine& line, bool uninstaller, FileSystem& files,
                               SystemServices& system) {
  if (!line.target.empty()) return AbsolutePath(line.target);
  if (uninstaller) return FolderPart(system.OwnExecutablePath());
  UnattendedUserInterface nobody(stderr, {.quiet = true});
  Environment environment{nobody, files, system};
  std::string program = FindPreviousInstallation(environment);
  if (!program.empty()) return FolderPart(program);
  std::string base = system.ProgramFilesFolder();
  RemoveTrailingSeparator(base);
  return JoinPath(base, ProductFolder);
}

int RunUninstallWith(const CommandLine& line, UserInterface& ui, FileSystem& files,
                     SystemServices& system, const Console& console) {
  const bool uninstaller = IsUninstallerFile(files, system);
  std::optional<LoggedEnvironment> run;
  try {
    run.emplace(line.logFile.empty() ? std::string() : AbsolutePath(line.logFile),
                "start " + VersionText() + ", uninstall" + (line.silent ? ", unattended" : ""), ui,
                files, system);
  } catch (const IoError& error) {
    std::fprintf(console.err, "%s: %s\n", console.program.c_str(), error.what());
    return exitCannotWrite;
  }
  UninstallChoices choices;
  choices.folder = InstallationFolder(line, uninstaller, files, system);
  if (line.languageGiven) choices.language = line.language;
  choices.purge = line.purge;
  choices.askQuestions = !line.silent;
  UninstallOutcome outcome = UninstallOutcome::CannotWrite;
  try {
    outcome = RunUninstall(choices, run->Get());
  } catch (const IoError& error) {
    run->Get().ui.MessageDialog(error.what(), dkError, dbOk, line.language);
  }
  run->LogLine(std::string("outcome ") + OutcomeName(outcome) + ", exit status " +
               std::to_string(ExitStatusOf(outcome)));
  return ExitStatusOf(outcome);
}

int ExitStatusOf(UninstallOutcome outcome) {
  switch (outcome) {
    case UninstallOutcome::Removed:
      return exitInstalled;
    case UninstallOutcome::NotInstalled:
      return exitNotInstalled;
    case UninstallOutcome::Untrusted:
      return exitDifferences;
    case UninstallOutcome::Refused:
      return exitRefused;
    case UninstallOutcome::FolderBusy:
      return exitFolderBusy;
    case UninstallOutcome::CannotWrite:
      break;
  }
  return exitCannotWrite;
}

const char* OutcomeName(UninstallOutcome outcome) {
  switch (outcome) {
    case UninstallOutcome::Removed:
      return "removed";
    case UninstallOutcome::NotInstalled:
      return "not installed";
    case UninstallOutcome::Untrusted:
      return "record not trusted, nothing removed";
    case UninstallOutcome::Refused:
      return "refused";
    case UninstallOutcome::FolderBusy:
      return "another installation into the folder is running";
    case UninstallOutcome::CannotWrite:
      break;
  }
  return "could not remove";
}

int ExitStatusOf(InstallOutcome outcome) {
  switch (outcome) {
    case InstallOutcome::Installed:
      return exitInstalled;
    case InstallOutcome::Damaged:
      return exitDamaged;
    case InstallOutcome::Refused:
      return exitRefused;
    case InstallOutcome::Cancelled:
      return exitCancelled;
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
    case InstallOutcome::Cancelled:
      return "cancelled";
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
      std::fputs((IsUninstallerFile(files, system) ? UninstallerHelpText(console.program)
                                                   : HelpText(console.program))
                     .c_str(),
                 console.out);
      return exitInstalled;
    case CommandAction::Version:
      std::fprintf(console.out, "%s\n", VersionText().c_str());
      return exitInstalled;
    case CommandAction::List:
    case CommandAction::Check:
      return ListOrCheck(line, files, system, console);
    case CommandAction::Silent:
      if (IsUninstallerFile(files, system)) {
        std::fprintf(console.err,
                     "%s: this is the uninstaller of an installation: use --uninstall or "
                     "--verify\n",
                     console.program.c_str());
        return exitUsage;
      }
      return Silent(line, files, system, console, retry);
    case CommandAction::Verify:
      return Verify(line, files, system, console);
    case CommandAction::Uninstall: {
      if (!line.silent) break;
      UnattendedUserInterface unattended(console.err, AnswersFor(line, console, retry));
      return RunUninstallWith(line, unattended, files, system, console);
    }
    case CommandAction::Windows:
      break;
  }
  // The windows are the program's own business; nothing to do here.
  return exitUsage;
}

}  // namespace vorda
