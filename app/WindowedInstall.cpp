#include "app/WindowedInstall.h"

#include <optional>

#include "app/CommandLineRun.h"
#include "app/ExitStatus.h"
#include "app/InstallLog.h"
#include "payload/CancelRequest.h"

namespace vorda {

int RunWindowedInstall(const CommandLine& line, ChooserWindow& chooser, UserInterface& windowUi,
                       FileSystem& files, SystemServices& system) {
  // A relative log counts from the current folder, as in the unattended run.
  const std::string logFile = LogFilePath(line);
  std::optional<LoggedEnvironment> run;
  try {
    run.emplace(logFile, "start " + VersionText() + ", with windows", windowUi, files, system);
  } catch (const IoError& error) {
    chooser.complain(error.what());
    return exitCannotWrite;
  }

  // The chooser shows its messages, and an error that escapes the installation, through
  // the logged windows, so the log holds every message shown.
  Language language(chooser.view, run->Get().ui);
  chooser.connect(language);
  // The installation runs on the GUI thread, with the chosen language; when it returns
  // (or throws), weiterButtonClick ends the program.
  InstallOutcome outcome = InstallOutcome::Refused;
  language.SetInstallHook(
      [&](TLanguageCode chosen) { RunWindowedInstallation(chosen, run->Get(), outcome, logFile); });
  chooser.showAndRun();
  if (CancelRequested() && outcome != InstallOutcome::Installed) {
    outcome = InstallOutcome::Cancelled;
  }
  run->LogOutcome(outcome);
  return ExitStatusOf(outcome);
}

}  // namespace vorda
