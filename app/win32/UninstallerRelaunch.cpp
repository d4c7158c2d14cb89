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

namespace {

std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and the quote escaped; elsewhere they stand.
    if (c == L'"') backslashes = backslashes * 2 + 1;
    quoted.append(backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

}  // namespace

std::wstring CommandLineOf(const std::wstring& program,
                           const std::vector<std::wstring>& arguments) {
  // The program's name is read up to the next quote, without escapes; a path holds none.
  std::wstring line = L"\"" + program + L"\"";
  for (const auto& argument : arguments) line += L" " + Quoted(argument);
  return line;
}

}  // namespace vorda
