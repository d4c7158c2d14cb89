#include "install/InstallSequence.h"

#include "install/AgreementText.h"
#include "install/TargetDirectory.h"
#include "install/UnattendedTarget.h"
#include "lifecycle/FolderTrust.h"
#include "lifecycle/InstallRecordKeeper.h"
#include "payload/CancelRequest.h"
#include "payload/InstallState.h"
#include "payload/PayloadArchive.h"
#include "payload/PayloadDirectory.h"
#include "payload/PayloadInstaller.h"
#include "payload/Product.h"
#include "platform/Path.h"

namespace vorda {
namespace {

// Makes the folder and every missing one above it, from the top down. A level that cannot
// be made is left to show up when the first file is written into it.
void CreateDirectoryWithParents(const std::string& path, FileSystem& files) {
  if (path.empty()) return;
  for (auto end = path.find(PathSeparator, 1); end != std::string::npos;
       end = path.find(PathSeparator, end + 1)) {
    std::string level = path.substr(0, end);
    if (!files.DirectoryExists(level)) files.CreateDirectory(level);
  }
  if (!files.DirectoryExists(path)) files.CreateDirectory(path);
}

void ShowWelcome(TLanguageCode language, UserInterface& ui) {
  if (IsGerman(language)) {
    ui.MessageDialog(
        "Willkommen bei der Installation von QUENTRA's VORDA-Control !\n\r\n\r"
        "Dieses Programm wird alle notwendigen Dateien auf Ihre\n\r"
        "Festplatte kopieren und Einstellungen treffen, damit 'VORDA-Control'\n\r"
        "ordnungsgemäß funktioniert.",
        dkInstaller, dbOk, langGerman);
  } else {
    ui.MessageDialog(
        "Welcome to VORDA-Control Installation!\n\r\n\r"
        "This will setup all required files for working with QUENTRA's VORDA-Control.",
        dkInstaller, dbOk, langEnglish);
  }
}

bool AcceptAgreement(TLanguageCode language, Environment& environment) {
  std::string installerName = FileNamePart(environment.system.OwnExecutablePath());
  int answer = environment.ui.MessageDialog(AgreementText(language, installerName), dkInstaller,
                                            dbYes | dbNo, language);
  if (answer == idYes) return true;
  environment.ui.MessageDialog(AbortedByUserText(language), dkInstaller, dbOk, language);
  return false;
}

enum class ProductStart { Start, Leave };

// The payload's directory, read without a word, so that the choice of the target keeps
// the log off the payload's names too; nothing without a log or when it cannot be read
// (the damage is named when the directory is read for the installation).
std::optional<PayloadArchive> PayloadBesideLog(const std::string& logFile,
                                               Environment& environment) {
  if (logFile.empty()) return std::nullopt;
  try {
    auto file = environment.files.OpenRead(environment.system.OwnExecutablePath());
    std::string fault;
    return ReadPayloadArchive(*file, fault);
  } catch (const IoError&) {
    return std::nullopt;
  }
}

// The sequence after the agreement; `chooseTarget` sets the target folder or gives the
// outcome that ends the run.
template <typename ChooseTarget>
InstallOutcome InstallInto(TLanguageCode language, InstallState& state, Environment& environment,
                           ChooseTarget chooseTarget, ProductStart start) {
  std::string targetDirectory;
  if (auto ended = chooseTarget(targetDirectory)) return *ended;
  // A request that came during the questions ends the run before anything is made.
  if (CancelRequested()) return InstallOutcome::Cancelled;

  // Before anything is made, and again once the missing folders are: one that another user
  // made meanwhile in a folder open to all (the sticky /tmp) is theirs to swap.
  auto foreign = [&] {
    auto refusal = ForeignPathRefusal(targetDirectory, environment.files, language);
    if (refusal) environment.ui.MessageDialog(*refusal, dkError, dbOk, language);
    return refusal.has_value();
  };
  if (foreign()) return InstallOutcome::CannotWrite;

  // From here on the cursor stays the hourglass on every early end, until the program ends.
  environment.ui.SetCursor(CursorShape::Hourglass);
  const bool targetMade = !environment.files.DirectoryExists(targetDirectory);
  CreateDirectoryWithParents(targetDirectory, environment.files);
  if (foreign()) return InstallOutcome::CannotWrite;

  std::optional<PayloadArchive> directory =
      ReadPayloadDirectory(environment.system.OwnExecutablePath(), state, environment);
  if (!directory) return InstallOutcome::Damaged;
  InstallRecordKeeper keeper({.targetDirectory = targetDirectory,
                              .targetMade = targetMade,
                              .language = language,
                              .archive = &*directory},
                             environment);
  state.Recording = &keeper;
  PayloadFailure failure = PayloadFailure::None;
  if (!InstallPayload(*directory, targetDirectory, language, state, environment, &failure)) {
    switch (failure) {
      case PayloadFailure::Damaged:
        return InstallOutcome::Damaged;
      case PayloadFailure::Cancelled:
        return CancelRequested() ? InstallOutcome::Cancelled : InstallOutcome::Refused;
      case PayloadFailure::FolderBusy:
        return InstallOutcome::FolderBusy;
      case PayloadFailure::None:
      case PayloadFailure::CannotWrite:
        break;
    }
    return InstallOutcome::CannotWrite;
  }

  if (start == ProductStart::Start) {
    environment.system.StartProgram(JoinPath(targetDirectory, ProductProgram),
                                    std::string(ProductProgramArgument));
  }
  environment.ui.SetCursor(CursorShape::Default);
  return InstallOutcome::Installed;
}

std::string InstalledText(const std::string& targetDirectory, TLanguageCode language) {
  return ByLanguage(language, "VORDA-Control wurde installiert in '",
                    "VORDA-Control was installed in '") +
         targetDirectory + "'.";
}

}  // namespace

InstallOutcome RunInstallation(TLanguageCode language, Environment& environment,
                               const std::string& logFile) {
  InstallState state(language);
  state.LogFile = logFile;
  const std::optional<PayloadArchive> payload = PayloadBesideLog(logFile, environment);
  if (payload) state.Payload = &*payload;
  ShowWelcome(language, environment.ui);
  if (!AcceptAgreement(language, environment)) return InstallOutcome::Refused;
  return InstallInto(
      language, state, environment,
      [&](std::string& target) -> std::optional<InstallOutcome> {
        if (ChooseTargetDirectory(language, target, state, environment)) return std::nullopt;
        return InstallOutcome::Refused;
      },
      ProductStart::Start);
}

InstallOutcome RunUnattendedInstallation(TLanguageCode language, const UnattendedChoices& choices,
                                         Environment& environment) {
  InstallState state(language);
  state.LogFile = choices.logFile;
  const std::optional<PayloadArchive> payload = PayloadBesideLog(choices.logFile, environment);
  if (payload) state.Payload = &*payload;
  ShowWelcome(language, environment.ui);
  if (!AcceptAgreement(language, environment)) return InstallOutcome::Refused;
  std::string chosen;
  InstallOutcome outcome = InstallInto(
      language, state, environment,
      [&](std::string& target) -> std::optional<InstallOutcome> {
        switch (ChooseUnattendedTarget(choices.target, language, target, state, environment)) {
          case UnattendedTargetResult::NotEnoughSpace:
            return InstallOutcome::NotEnoughSpace;
          case UnattendedTargetResult::NoPermission:
          case UnattendedTargetResult::Refused:
            return InstallOutcome::CannotWrite;
          case UnattendedTargetResult::Chosen:
            break;
        }
        chosen = target;
        return std::nullopt;
      },
      choices.startProduct ? ProductStart::Start : ProductStart::Leave);
  // Nobody answers the question after a file could not be created: a cancel there means
  // the retries ran out.
  if (outcome == InstallOutcome::Refused && !chosen.empty()) return InstallOutcome::CannotWrite;
  if (outcome == InstallOutcome::Installed) {
    environment.ui.MessageDialog(InstalledText(chosen, language), dkInformation, dbOk, language);
  }
  return outcome;
}

InstallOutcome OutcomeOfIoError(const IoError& error, const std::string& installerPath) {
  if (error.Path() == installerPath && error.Kind() != IoErrorKind::Write &&
      error.Kind() != IoErrorKind::DiskFull) {
    return InstallOutcome::Damaged;
  }
  return InstallOutcome::CannotWrite;
}

}  // namespace vorda
