// The demo product's VORDA.exe for Windows: it shows which program was started and with
// which argument, so a person can see the installer's hand-over. Started with "/cg" alone,
// it first makes its program group, the Start-menu shortcut "V O R D A\VORDA Control".
// When VORDA_DEMO_REPORT names a file, it writes the same facts there (UTF-8, one per
// line) instead of showing them, which is how the tests look at the hand-over.
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "demo/win32/ProgramGroup.h"
#include "payload/Product.h"
#include "platform/win32/ComApartment.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowsApi.h"

// After windows.h.
#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using vorda::win32::ToUtf8;
  using vorda::win32::ToWide;
  vorda::win32::ComApartment com;
  wchar_t own[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, own, MAX_PATH);
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::wstring argument;
  for (int i = 1; i < count; ++i) argument += (i > 1 ? L" " : L"") + std::wstring(arguments[i]);
  bool makeGroup = count == 2 && arguments[1] == ToWide(vorda::ProductProgramArgument);
  ::LocalFree(arguments);

  std::wstring group;
  std::string groupError;
  if (makeGroup) {
    try {
      group = vorda::demo::MakeProgramGroup(own);
    } catch (const std::exception& error) {
      groupError = error.what();
    }
  }

  wchar_t report[MAX_PATH] = {};
  if (::GetEnvironmentVariableW(L"VORDA_DEMO_REPORT", report, MAX_PATH) > 0) {
    // Moved into place when complete, so a reader never sees half a report.
    std::wstring partial = std::wstring(report) + L".part";
    {
      std::ofstream out(std::filesystem::path(partial), std::ios::binary);
      out << "program=" << ToUtf8(own) << "\nargument=" << ToUtf8(argument) << "\n";
      if (!group.empty()) out << "group=" << ToUtf8(group) << "\n";
      if (!groupError.empty()) out << "group-error=" << groupError << "\n";
    }
    ::MoveFileExW(partial.c_str(), report, MOVEFILE_REPLACE_EXISTING);
    return groupError.empty() ? 0 : 1;
  }
  std::wstring text = L"VORDA-Control (Demo)\n\nProgramm: " + std::wstring(own) + L"\nArgument: " +
                      (argument.empty() ? L"(keines)" : argument);
  if (!group.empty()) text += L"\n\nProgrammgruppe: " + group;
  if (!groupError.empty()) text += L"\n\nKeine Programmgruppe: " + ToWide(groupError);
  ::MessageBoxW(nullptr, text.c_str(), L"VORDA-Control", MB_OK | MB_ICONINFORMATION);
  return 0;
}
