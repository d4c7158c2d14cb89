// Stands in for the uninstaller in the hand-over tests: the same decision and hand-over as
// the installer program, and for the work of the uninstall a report of how it was started.
// Options: --target DIR (the folder), --exit N (the copy's exit status), --report FILE
// (where the copy writes what it saw), --remove-folder (the copy removes the folder, which
// only works when nothing of the first process stays in it), --take-place (the copy puts a
// file where the folder was). VORDA_HAND_OVER_ROOT names the temporary folder to use.
#include <cstdio>
#include <string>
#include <vector>

#include "app/win32/SelfRemoval.h"
#include "app/win32/UninstallerRelaunch.h"
#include "platform/Path.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowsApi.h"

namespace {

using namespace vorda;

std::string OwnPath() {
  wchar_t buffer[MAX_PATH] = {};
  DWORD length = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return win32::ToUtf8(std::wstring_view(buffer, length));
}

std::string Value(const std::vector<std::string>& arguments, const std::string& name) {
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == name) return arguments[i + 1];
  }
  return {};
}

bool Has(const std::vector<std::string>& arguments, const std::string& name) {
  for (const auto& argument : arguments) {
    if (argument == name) return true;
  }
  return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(win32::ToUtf8(argv[i]));
  const std::string own = OwnPath();
  wchar_t rootBuffer[MAX_PATH] = {};
  DWORD rootLength = ::GetEnvironmentVariableW(L"VORDA_HAND_OVER_ROOT", rootBuffer, MAX_PATH);
  const std::string root = rootLength > 0 && rootLength < MAX_PATH
                               ? win32::ToUtf8(std::wstring_view(rootBuffer, rootLength))
                               : win32::TemporaryRoot();
  win32::RemoveStaleHandOverFolders(root, own);

  std::string folder = Value(arguments, "--target");
  if (folder.empty()) folder = FolderPart(own);
  RelaunchRequest request;
  request.arguments = arguments;
  request.uninstallerUninstalls = true;
  request.ownPath = own;
  request.folder = folder;
  auto copy = CopyArguments(request, [](const std::string& a, const std::string& b) {
    return ComparablePath(a) == ComparablePath(b);
  });
  if (copy) {
    std::string failure;
    std::optional<int> status = win32::RunFromTemporaryFolder(own, root, *copy, &failure);
    if (!status) std::fprintf(stderr, "cannot hand over: %s\n", failure.c_str());
    return status ? *status : 5;
  }

  // The copy: what the uninstall would see.
  std::string report = "own=" + own + "\n";
  for (const auto& argument : arguments) report += "arg=" + argument + "\n";
  const std::string uninstaller = JoinPath(folder, "uninstall.exe");
  report +=
      std::string("uninstaller there=") +
      (::GetFileAttributesW(win32::ToWide(uninstaller).c_str()) != INVALID_FILE_ATTRIBUTES ? "yes"
                                                                                           : "no") +
      "\n";
  wchar_t current[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, current);
  report += "cwd=" + win32::ToUtf8(current) + "\n";
  if (Has(arguments, "--take-place")) {
    // The folder goes and a file takes its name: the uninstaller has no place to go back to.
    ::RemoveDirectoryW(win32::ToWide(folder).c_str());
    if (std::FILE* file = _wfopen(win32::ToWide(folder).c_str(), L"wb")) std::fclose(file);
  }
  if (Has(arguments, "--remove-folder")) {
    report += std::string("folder removed=") +
              (::RemoveDirectoryW(win32::ToWide(folder).c_str()) ? "yes" : "no") + "\n";
  }
  std::string reportPath = Value(arguments, "--report");
  if (!reportPath.empty()) {
    if (std::FILE* file = _wfopen(win32::ToWide(reportPath).c_str(), L"wb")) {
      std::fwrite(report.data(), 1, report.size(), file);
      std::fclose(file);
    }
  }
  std::string exit = Value(arguments, "--exit");
  return exit.empty() ? 0 : std::stoi(exit);
}
