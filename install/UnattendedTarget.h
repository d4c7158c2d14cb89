// The target folder of an unattended installation, chosen by the same rules as the
// windowed one but from answers given before the run: a named folder, else the folder of
// an earlier installation (found through the shortcut, taken without further checks),
// else the product folder under the program-files folder. A named folder and the default
// are checked for free space and for product data already there (a folder on the way that
// the user may not enter is named as such, not as a full disk); data is updated with
// the marked files kept (the run's KeepMarkedFiles) unless the answers say to replace them too.
// Whichever way it was found, a folder that no installation may take is refused with the
// reason (see TargetRefusal.h).
// Nothing is created here; the messages go through the UserInterface.
#pragma once

#include <string>

#include "payload/InstallState.h"
#include "platform/Environment.h"

namespace vorda {

struct UnattendedTargetAnswers {
  std::string folder;  // the folder that receives the payload; empty for the default
  bool replaceData = false;
};

enum class UnattendedTargetResult {
  Chosen,
  NotEnoughSpace,
  NoPermission,  // the user may not enter the folder, or the nearest one above it that exists
  Refused,       // no installation may take the folder (see TargetRefusal.h)
};

UnattendedTargetResult ChooseUnattendedTarget(const UnattendedTargetAnswers& answers,
                                              TLanguageCode language, std::string& targetDirectory,
                                              InstallState& state, Environment& environment);

}  // namespace vorda
