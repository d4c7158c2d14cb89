/*
 * Carries out a parsed command line and turns the result into an exit status. RunCommandLine picks
 * the path by action, and the OwnProgram made beforehand by IdentifyOwnProgram tells whether the
 * uninstaller or the installer is running. Installing and uninstalling follow one order:
 * LogFileRefusal judges the log, LoggedEnvironment opens it, the work runs, and its outcome is
 * logged and converted. InstallationFolder and LogFilePath serve both the check and the work, so
 * both go by the same paths.
 */
#include "app/CommandLineRun.h"

#include <memory>
#include <optional>
#include <vector>

#include "app/ExitStatus.h"
#include "app/InstallLog.h"
#include "install/TargetDirectory.h"
#include "install/TargetRefusal.h"
#include "install/UnattendedUserInterface.h"
#include "lifecycle/Verify.h"
#include "payload/ArchiveReport.h"
#include "payload/CancelRequest.h"
#include "payload/InstallState.h"
#include "payload/PayloadArchive.h"
#include "payload/PayloadEntry.h"
#include "payload/Product.h"
#include "payload/Sha256.h"
#include "platform/Path.h"

#ifndef VORDA_VERSION
// Has to be a string literal, as does the build below: VersionText joins them to its text at
// compile time.
#define VORDA_VERSION "unknown"
#endif
#ifndef VORDA_BUILD
#define VORDA_BUILD "unknown"
#endif

namespace vorda {
namespace {

// Gathers what the unattended interface needs to stand in for a user: the consent from the command
// line, the retries from the caller, and the name and kind of output from the console.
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

// Both actions read the program's own file and share its opening and error handling. The list
// needs only the directory, so it returns before the test and the digest, which read further.
int ListOrCheck(const CommandLine& line, FileSystem& files, SystemServices& system,
                const Console& console) {
  std::string own = system.OwnExecutablePath();
  try {
    auto file = files.OpenRead(own);
    auto archive = OpenArchiveReporting(*file, own, console.program.c_str(), console.err);
    // OpenArchiveReporting has been given the error stream, so no message is added here.
    if (!archive) return exitDamaged;
    if (line.action == CommandAction::List) {
      PrintArchiveList(*file, *archive, own, console.out);
      return exitInstalled;
    }
    bool sound = PrintArchiveTest(*file, *archive, own, console.out);
    // Printed even when the test failed, as the digest describes the file as it is; only `sound`
    // decides the exit status. Digest, two blanks and file name follow the layout of sha256sum,
    // which makes the two easy to compare.
    std::fprintf(console.out, "SHA-256: %s  %s\n", HexDigest(Sha256OfFile(*file)).c_str(),
                 FileNamePart(own).c_str());
    return sound ? exitInstalled : exitDamaged;
  } catch (const IoError& error) {
    std::fprintf(console.err, "%s: %s\n", console.program.c_str(), error.what());
    return exitDamaged;
  }
}

int Silent(const CommandLine& line, const OwnProgram& own, FileSystem& files,
           SystemServices& system, const Console& console, RetryPolicy retry) {
  UnattendedUserInterface unattended(console.err, AnswersFor(line, console, retry));
  // Has to come before the log is opened below. The refusal goes to the interface directly, since
  // there is no logged environment yet.
  if (auto refusal = LogFileRefusal(line, own, files, system)) {
    unattended.MessageDialog(*refusal, dkError, dbOk, line.language);
    return exitCannotWrite;
  }

  // A relative --target or --log counts from the current folder, made absolute once so
  // every message and log line names the same place.
  std::optional<LoggedEnvironment> run;
  try {
    // Built inside an optional because opening the log can throw, while the environment must
    // outlive this try block.
    run.emplace(LogFilePath(line), "start " + VersionText() + ", unattended", unattended, files,
                system);
  } catch (const IoError& error) {
    std::fprintf(console.err, "%s: %s\n", console.program.c_str(), error.what());
    return exitCannotWrite;
  }
  Environment& environment = run->Get();

  UnattendedChoices choices;
  // Without --target the folder keeps its initial value, which leaves the choice to the
  // installation.
  if (!line.target.empty()) choices.target.folder = AbsolutePath(line.target);
  choices.target.replaceData = line.replaceData;
  choices.startProduct = line.startProduct;
  choices.logFile = LogFilePath(line);

  InstallOutcome outcome = InstallOutcome::CannotWrite;
  try {
    outcome = RunUnattendedInstallation(line.language, choices, environment);
  } catch (const IoError& error) {
    // The error becomes an outcome instead of leaving the function, so the log still gets its
    // closing entry and the exit status is derived in one place.
    outcome = OutcomeOfIoError(error, system.OwnExecutablePath());
    environment.ui.MessageDialog(error.what(), dkError, dbOk, line.language);
  }
  run->LogOutcome(outcome);
  return ExitStatusOf(outcome);
}

// The product version and digest of the running installer, for comparison with an installation.
// The reason for a failure is dropped; the caller has one message for all of them.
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

// The path sits in the middle of the sentence, so each language supplies a part before it and a
// part after it.
std::string UnknownFolderText(const OwnProgram& own, TLanguageCode language) {
  return ByLanguage(language, "Die eigene Datei ", "Cannot read its own file ") + own.path +
         ByLanguage(language,
                    " kann nicht gelesen werden; welche Installation gemeint ist, sagt --target.",
                    "; --target names the installation meant.");
}

int Verify(const CommandLine& line, const OwnProgram& own, FileSystem& files,
           SystemServices& system, const Console& console) {
  // Stays empty for the uninstaller, and VerifyInstallation is then called without an identity to
  // compare with.
  std::optional<InstallerIdentity> installer;
  if (!own.IsUninstaller()) {
    installer = OwnIdentity(files, system);
    // Ends the run even when --target names a folder: an installer that cannot read itself has no
    // version to compare.
    if (!installer) {
      std::fprintf(console.err, "%s: %s\n", console.program.c_str(),
                   DamagedMessage(FileNamePart(system.OwnExecutablePath()), langEnglish).c_str());
      return exitDamaged;
    }
  }
  // The empty braces give the default RetryPolicy, three retries one second apart; a verify takes
  // no policy from its caller.
  UnattendedUserInterface unattended(console.err, AnswersFor(line, console, {}));
  Environment environment{unattended, files, system};
  std::optional<std::string> folder = InstallationFolder(line, own, files, system);
  if (!folder) {
    std::fprintf(console.err, "%s: %s\n", console.program.c_str(),
                 UnknownFolderText(own, langEnglish).c_str());
    return exitNotInstalled;
  }
  VerifyReport report = VerifyInstallation(*folder, installer, environment);
  // The findings are the result of this action, so they go to the output stream, while failures to
  // start go to the error stream. They are printed before the status is looked at, whatever it is.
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

OwnProgram IdentifyOwnProgram(FileSystem& files, SystemServices& system) {
  OwnProgram own;
  // The path is kept even when reading fails below, because UnknownFolderText names it.
  own.path = system.OwnExecutablePath();
  try {
    auto file = files.OpenRead(system.OwnExecutableToRead());
    std::string fault;
    auto archive = ReadPayloadArchive(*file, fault);
    if (!archive) {
      own.kind = OwnProgram::Kind::Unreadable;
    } else if (archive->entries.empty() &&
               EntryName(archive->directory.front()) == UninstallerName) {
      own.kind = OwnProgram::Kind::Uninstaller;
    }
  } catch (const IoError&) {
    own.kind = OwnProgram::Kind::Unreadable;
  }
  return own;
}

std::optional<std::string> InstallationFolder(const CommandLine& line, const OwnProgram& own,
                                              FileSystem& files, SystemServices& system) {
  // Comes first, so that a named folder works even for a program that cannot read its own file.
  if (!line.target.empty()) return AbsolutePath(line.target);
  if (own.IsUninstaller()) {
    std::string folder = FolderPart(own.path);
    if (folder.empty()) return std::nullopt;
    return folder;
  }
  if (own.kind == OwnProgram::Kind::Unreadable) return std::nullopt;
  // The search yields the path of a program file, so its folder part is the answer; an empty
  // result means that no earlier installation was found.
  std::string program = FindPreviousInstallation(files, system);
  if (!program.empty()) return FolderPart(program);
  std::string base = system.ProgramFilesFolder();
  RemoveTrailingSeparator(base);
  return JoinPath(base, ProductFolder);
}

std::string LogFilePath(const CommandLine& line) {
  // The empty string is passed on as it is, because callers take an empty path to mean that no log
  // is wanted.
  return line.logFile.empty() ? std::string() : AbsolutePath(line.logFile);
}

// Collects the folders whose owned names the log must not take, then tests the log against each.
// An uninstall is first held to the stricter rule that the log lies outside its folder altogether;
// if it passes, the search at and above the log still applies to it.
std::optional<std::string> LogFileRefusal(const CommandLine& line, const OwnProgram& own,
                                          FileSystem& files, SystemServices& system) {
  const std::string log = LogFilePath(line);
  if (log.empty()) return std::nullopt;
  std::vector<std::string> targets;
  if (line.action == CommandAction::Uninstall) {
    // A run that cannot tell its folder ends before it removes anything.
    const std::optional<std::string> folder = InstallationFolder(line, own, files, system);
    if (folder && IsInsideFolder(log, *folder, files)) {
      return ByLanguage(line.language, "Die Protokolldatei '", "The log file '") +
             VisibleControlCharacters(log) +
             ByLanguage(line.language, "' liegt im Ordner '", "' lies inside '") +
             VisibleControlCharacters(*folder) +
             ByLanguage(line.language, "', den die Deinstallation entfernt !",
                        "', which the uninstall removes !");
    }
  } else if (!line.target.empty()) {
    targets.push_back(AbsolutePath(line.target));
  } else {
    // The earlier installation's folder, else the default; the windows may still choose
    // the default after all, so with them both are looked at.
    if (auto folder = InstallationFolder(line, own, files, system)) targets.push_back(*folder);
    std::string base = system.ProgramFilesFolder();
    RemoveTrailingSeparator(base);
    // Without an earlier installation InstallationFolder has already given the default, so it may
    // be in the list twice; that only repeats a test.
    if (line.action == CommandAction::Windows) targets.push_back(JoinPath(base, ProductFolder));
  }
  std::optional<PayloadArchive> archive;
  try {
    auto file = files.OpenRead(system.OwnExecutableToRead());
    std::string fault;
    archive = ReadPayloadArchive(*file, fault);
  } catch (const IoError&) {
    // A damaged installer is named as such later; the names every installation owns are
    // looked at anyway.
  }
  // Without a readable archive the null pointer stands for "no payload known".
  const std::vector<std::string> names = OwnedNames(archive ? &*archive : nullptr);
  // Whatever the run works on, a log never empties a file of another installation: the
  // folders at and above the log that hold a record, or the journal of a run that stopped
  // halfway, are looked at too. This also covers the windows' choice of a folder that is
  // not known yet.
  for (std::string folder = FolderPart(log);;) {
    if (files.KindOf(JoinPath(folder, InstallRecordName)) == EntryKind::File ||
        files.KindOf(JoinPath(folder, InstallJournalName)) == EntryKind::File) {
      targets.push_back(folder);
    }
    std::string parent = FolderPart(folder);
    // At the top of the path FolderPart may give nothing or the same folder again; without both
    // tests the loop might not end. For /srv/x/run.log it looks at /srv/x, then /srv, and so on
    // up.
    if (parent.empty() || parent == folder) break;
    folder = std::move(parent);
  }
  for (const std::string& target : targets) {
    if (IsOwnedName(log, target, names, files)) {
      return LogTakesOwnedNameText(log, target, line.language);
    }
  }
  return std::nullopt;
}

int RunUninstallWith(const CommandLine& line, const OwnProgram& own, UserInterface& ui,
                     FileSystem& files, SystemServices& system, const Console& console) {
  if (auto refusal = LogFileRefusal(line, own, files, system)) {
    ui.MessageDialog(*refusal, dkError, dbOk, line.language);
    return exitCannotWrite;
  }
  std::optional<LoggedEnvironment> run;
  try {
    run.emplace(LogFilePath(line),
                "start " + VersionText() + ", uninstall" + (line.silent ? ", unattended" : ""), ui,
                files, system);
  } catch (const IoError& error) {
    // Written to the console and not through `ui`, so with windows too this failure appears on the
    // error stream.
    std::fprintf(console.err, "%s: %s\n", console.program.c_str(), error.what());
    return exitCannotWrite;
  }
  std::optional<std::string> folder = InstallationFolder(line, own, files, system);
  // Stands when the folder cannot be told: nothing was looked at, and the run reports that there
  // is no installation.
  UninstallOutcome outcome = UninstallOutcome::NotInstalled;
  if (!folder) {
    run->Get().ui.MessageDialog(UnknownFolderText(own, line.language), dkError, dbOk,
                                line.language);
  } else {
    UninstallChoices choices;
    choices.folder = *folder;
    // `language` always holds a value, German at first, so it is passed on only when it was really
    // named; otherwise it would override the language of the installation.
    if (line.languageGiven) choices.language = line.language;
    choices.purge = line.purge;
    choices.askQuestions = !line.silent;
    // Set before the call so that an IoError thrown out of it leaves this outcome.
    outcome = UninstallOutcome::CannotWrite;
    try {
      outcome = RunUninstall(choices, run->Get());
    } catch (const IoError& error) {
      run->Get().ui.MessageDialog(error.what(), dkError, dbOk, line.language);
    }
    // A signal during a question closes it, which the uninstall takes for a No.
    if (CancelRequested() && outcome != UninstallOutcome::Removed) {
      outcome = UninstallOutcome::Cancelled;
    }
  }
  // Reached with and without a known folder, so a log that was opened ends with the outcome and
  // the same number that is returned.
  run->LogLine(std::string("outcome ") + OutcomeName(outcome) + ", exit status " +
               std::to_string(ExitStatusOf(outcome)));
  return ExitStatusOf(outcome);
}

// With neither macro defined by the build this gives "VORDA-Control installer unknown (build
// unknown)".
std::string VersionText() {
  return "VORDA-Control installer " VORDA_VERSION " (build " VORDA_BUILD ")";
}

int RunCommandLine(const CommandLine& line, const OwnProgram& own, FileSystem& files,
                   SystemServices& system, const Console& console, RetryPolicy retry) {
  switch (line.action) {
    case CommandAction::Help:
      std::fputs(
          (own.IsUninstaller() ? UninstallerHelpText(console.program) : HelpText(console.program))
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
      // --silent alone means an installation, and the uninstaller's archive holds no files to
      // install. The parser cannot refuse this, as it does not know which program is running.
      if (own.IsUninstaller()) {
        std::fprintf(console.err,
                     "%s: this is the uninstaller of an installation: use --uninstall or "
                     "--verify\n",
                     console.program.c_str());
        return exitUsage;
      }
      return Silent(line, own, files, system, console, retry);
    case CommandAction::Verify:
      return Verify(line, own, files, system, console);
    // The braces are needed: without them the jump to the next case would skip the initialisation
    // of `unattended`, which does not compile.
    case CommandAction::Uninstall: {
      // An uninstall with windows is not run from here and gives the usage status; the caller has
      // to start it through RunUninstallWith with its own interface.
      if (!line.silent) break;
      UnattendedUserInterface unattended(console.err, AnswersFor(line, console, retry));
      return RunUninstallWith(line, own, unattended, files, system, console);
    }
    case CommandAction::Windows:
      break;
  }
  // The windows are the program's own business; nothing to do here.
  return exitUsage;
}

}  // namespace vorda
