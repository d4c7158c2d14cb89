/*
 * Turns the outcome of an installation or an uninstall into a process exit status and into the
 * words the log uses for it. LoggedEnvironment::LogOutcome joins the two, so NotEnoughSpace is
 * logged as "outcome not enough space, exit status 4". The functions are plain lookups without
 * shared state; a new outcome needs a case in both the status and the name function of its type.
 */
#include "app/ExitStatus.h"

namespace vorda {

int ExitStatusOf(UninstallOutcome outcome) {
  switch (outcome) {
    case UninstallOutcome::Removed:
      // A removal that succeeded ends with 0, so it shares the constant named for an installation.
      return exitInstalled;
    case UninstallOutcome::NotInstalled:
      return exitNotInstalled;
    case UninstallOutcome::Untrusted:
      return exitDifferences;
    case UninstallOutcome::Refused:
      return exitRefused;
    case UninstallOutcome::FolderBusy:
      return exitFolderBusy;
    case UninstallOutcome::Cancelled:
      return exitCancelled;
    // Leaves the switch for the return below it, which also answers a value that no case names.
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
    case UninstallOutcome::Cancelled:
      return "cancelled";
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

// The names are string literals, so a caller may keep the pointer and must not free it.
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

}  // namespace vorda
