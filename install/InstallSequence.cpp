#include "install/InstallSequence.h"

#include "install/AgreementText.h"
#include "install/TargetDirectory.h"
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

}  // namespace

void RunInstallation(TLanguageCode language, Environment& environment) {
  InstallState state(language);
  ShowWelcome(language, environment.ui);
  if (!AcceptAgreement(language, environment)) return;

  std::string targetDirectory;
  if (!ChooseTargetDirectory(language, targetDirectory, state, environment)) return;

  // From here on the cursor stays the hourglass on every early end, until the program ends.
  environment.ui.SetCursor(CursorShape::Hourglass);
  CreateDirectoryWithParents(targetDirectory, environment.files);

  std::optional<PayloadArchive> directory =
      ReadPayloadDirectory(environment.system.OwnExecutablePath(), state, environment);
  if (!directory) return;
  if (!InstallPayload(*directory, targetDirectory, language, state, environment)) return;

  environment.system.StartProgram(JoinPath(targetDirectory, ProductProgram),
                                  std::string(ProductProgramArgument));
  environment.ui.SetCursor(CursorShape::Default);
}

}  // namespace vorda
