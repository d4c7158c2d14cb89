#include "install/ShellLookups.h"

#include "payload/Product.h"
#include "platform/Path.h"

namespace vorda {

std::string ProgramFilesFolder(Environment& environment) {
  return environment.system.ProgramFilesFolder();
}

std::string ProgramsFolder(Environment& environment) {
  return environment.system.ProgramsFolder();
}

std::string ResolveShortcut(const std::string& linkPath, Environment& environment) {
  return environment.system.ResolveShortcut(linkPath);
}

std::string FindPreviousInstallation(Environment& environment) {
  try {
    std::string programs = ProgramsFolder(environment);
    // Without a programs folder there is no shortcut of ours to find. Looking for it
    // relative to the current folder would let any folder the installer is started from
    // choose the target without a question.
    if (programs.empty()) return {};
    // A shortcut left behind by an older version may stand beside the one the product
    // makes now; the first that leads to an existing program wins.
    for (const std::string& file : environment.system.ShortcutFileNames(ShortcutName)) {
      std::string link = programs + JoinPath(ShortcutFolder, file);
      if (!environment.files.FileExists(link)) continue;
      std::string target = ResolveShortcut(link, environment);
      // A bare file name has no folder to install into; the payload would land in the root.
      if (FolderPart(target).empty()) continue;
      if (environment.files.FileExists(target)) return target;
    }
  } catch (...) {
    // A broken shell or registry only means that no earlier installation is known.
  }
  return {};
}

}  // namespace vorda
