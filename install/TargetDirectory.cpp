#include "install/TargetDirectory.h"

#include "install/DirectoryChecks.h"
#include "install/TargetRefusal.h"
#include "lifecycle/FolderTrust.h"
#include "payload/Product.h"
#include "platform/Path.h"

namespace vorda {
namespace {

constexpr TDialogButtons CancelYesNo = dbCancel | dbYes | dbNo;

std::string ProposalText(const std::string& base, TLanguageCode language) {
  return ByLanguage(language, "Welches Verzeichnis?\n\rInstallieren in ",
                    "Which directory?\n\rInstallation in ") +
         ProductFolderForDisplay(base) + " ?";
}

enum class Verdict { Take, ChooseAgain, Stop };

// Whether the folder may receive the installation. When it may not, the reason is shown,
// and the user chooses another folder (OK) or stops (Cancel).
Verdict Judge(const std::string& target, TLanguageCode language, const InstallState& state,
              Environment& environment) {
  auto refusal = TargetRefusal(target, state.LogFile, state.Payload, language, environment);
  if (!refusal) refusal = ForeignPathRefusal(target, environment.files, language);
  if (!refusal) return Verdict::Take;
  std::string text = *refusal + LineBreak +
                     ByLanguage(language, "Bitte wählen Sie ein anderes Verzeichnis.",
                                "Please choose another directory.");
  int answer = environment.ui.MessageDialog(text, dkError, dbOk | dbCancel, language);
  return answer == idOk ? Verdict::ChooseAgain : Verdict::Stop;
}

// The checks and the final question of both loops. Nothing when the user cancelled,
// otherwise whether the folder can be accepted.
std::optional<bool> CheckAndConfirm(std::string& base, TLanguageCode language, InstallState& state,
                                    Environment& environment) {
  if (!EnsureFreeSpace(base, MinimumFreeSpace, state, environment)) return std::nullopt;
  ConfirmExistingData(base, state, environment);
  int answer =
      environment.ui.MessageDialog("Installation in " + ProductFolderForDisplay(base) + " ?",
                                   dkInstaller, CancelYesNo, language);
  if (answer == idCancel) return std::nullopt;
  // The last look demands more than the minimum, so a folder with exactly enough space
  // keeps the loop going.
  return answer == idYes && FreeSpace(base, environment) > MinimumFreeSpace;
}

// Repairs the proposed folder after it failed its first look; the checks offer the browser.
bool RepairDefault(std::string& base, TLanguageCode language, InstallState& state,
                   Environment& environment) {
  for (;;) {
    std::optional<bool> accepted = CheckAndConfirm(base, language, state, environment);
    if (!accepted) return false;
    if (*accepted) return true;
  }
}

// Lets the user choose another folder; the browser comes first every time round.
bool ChooseOtherFolder(std::string& base, TLanguageCode language, InstallState& state,
                       Environment& environment) {
  for (;;) {
    BrowseForDirectory(BrowseTitle(language), base, environment);
    RemoveTrailingSeparator(base);
    // A folder no installation may take is named before any question about it.
    Verdict verdict = Judge(JoinPath(base, ProductFolder), language, state, environment);
    if (verdict == Verdict::Stop) return false;
    if (verdict == Verdict::ChooseAgain) continue;
    std::optional<bool> accepted = CheckAndConfirm(base, language, state, environment);
    if (!accepted) return false;
    if (*accepted) return true;
  }
}

}  // namespace

std::string FindPreviousInstallation(FileSystem& files, SystemServices& system) {
  try {
    std::string programs = system.ProgramsFolder();
    // Without a programs folder there is no shortcut of ours to find. Looking for it
    // relative to the current folder would let any folder the installer is started from
    // choose the target without a question.
    if (programs.empty()) return {};
    // A shortcut left behind by an older version may stand beside the one the product
    // makes now; the first that leads to an existing program wins.
    for (const std::string& file : system.ShortcutFileNames(ShortcutName)) {
      std::string link = programs + JoinPath(ShortcutFolder, file);
      if (!files.FileExists(link)) continue;
      std::string target = system.ResolveShortcut(link);
      // A bare file name has no folder to install into; the payload would land in the root.
      if (FolderPart(target).empty()) continue;
      if (files.FileExists(target)) return target;
    }
  } catch (...) {
    // A broken shell or registry only means that no earlier installation is known.
  }
  return {};
}

std::string AbortedByUserText(TLanguageCode language) {
  return ByLanguage(language, "Installation vom Nutzer abgebrochen!",
                    "Installation aborted by user!");
}

bool ChooseTargetDirectory(TLanguageCode language, std::string& targetDirectory,
                           InstallState& state, Environment& environment) {
  std::string previous = FindPreviousInstallation(environment.files, environment.system);
  if (!previous.empty()) {
    const std::string folder = FolderPart(previous);
    auto refusal = TargetRefusal(folder, state.LogFile, state.Payload, language, environment);
    if (!refusal) {
      targetDirectory = folder;
      return true;
    }
    // The shortcut leads to a folder no installation may take: named, and the choice
    // goes on as if there were no earlier installation.
    environment.ui.MessageDialog(*refusal, dkError, dbOk, language);
  }

  std::string base = environment.system.ProgramFilesFolder();
  if (base.empty()) base = FileSystemRoot;
  RemoveTrailingSeparator(base);

  int answer = environment.ui.MessageDialog(ProposalText(base, language), dkConfirmation,
                                            CancelYesNo, language);
  bool accepted = false;
  if (answer == idCancel) {
    environment.ui.MessageDialog(AbortedByUserText(language), dkInstaller, dbOk, language);
    return false;
  } else if (answer == idYes) {
    accepted = (FreeSpace(base, environment) >= MinimumFreeSpace &&
                !environment.files.FileExists(ExistingDataMarkerPath(base))) ||
               RepairDefault(base, language, state, environment);
  } else {
    accepted = ChooseOtherFolder(base, language, state, environment);
  }
  // The checks may have let the user browse; the folder taken last is judged.
  for (;;) {
    if (!accepted) return false;
    switch (Judge(JoinPath(base, ProductFolder), language, state, environment)) {
      case Verdict::Take:
        targetDirectory = JoinPath(base, ProductFolder);
        return true;
      case Verdict::Stop:
        return false;
      case Verdict::ChooseAgain:
        accepted = ChooseOtherFolder(base, language, state, environment);
        break;
    }
  }
}

}  // namespace vorda
