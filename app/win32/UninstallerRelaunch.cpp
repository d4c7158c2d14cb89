#include "app/win32/UninstallerRelaunch.h"

#include "platform/Path.h"

namespace vorda {

std::optional<std::vector<std::string>> CopyArguments(const RelaunchRequest& request,
                                                      const SameFolder& sameFolder) {
  if (!request.uninstallerUninstalls || request.ownPath.empty() || request.folder.empty())
    return std::nullopt;
  if (!sameFolder(FolderPart(request.ownPath), request.folder)) return std::nullopt;

  std::vector<std::string> copy;
  bool uninstallNamed = false;
  bool targetNamed = false;
  for (std::size_t i = 0; i < request.arguments.size(); ++i) {
    const std::string& argument = request.arguments[i];
    // "--" ends the options and nothing may follow it, so the copy's options go before.
    if (argument == "--") continue;
    // The joined forms name the same paths as the separate ones below.
    if (argument.starts_with("--target=")) {
      targetNamed = true;
      copy.push_back("--target=" + request.folder);
      continue;
    }
    if (argument.starts_with("--log=")) {
      copy.push_back(request.logFile.empty() ? argument : "--log=" + request.logFile);
      continue;
    }
    copy.push_back(argument);
    if (argument == "--uninstall") uninstallNamed = true;
    // The values of these two are paths, which the copy reads in another folder.
    if ((argument == "--target" || argument == "--log") && i + 1 < request.arguments.size()) {
      ++i;
      if (argument == "--target") {
        targetNamed = true;
        copy.push_back(request.folder);
      } else {
        copy.push_back(request.logFile.empty() ? request.arguments[i] : request.logFile);
      }
    }
  }
  if (!uninstallNamed) copy.insert(copy.begin(), "--uninstall");
  if (!targetNamed) {
    copy.push_back("--target");
    copy.push_back(request.folder);
  }
  return copy;
}

}  // namespace vorda
