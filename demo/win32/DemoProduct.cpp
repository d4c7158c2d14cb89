// The demo product's VORDA.exe for Windows: it shows which program was started and with
// which argument, so a person can see the installer's hand-over. When VORDA_DEMO_REPORT
// names a file, it writes the same facts there (UTF-8, one per line) instead of showing
// them, which is how the tests look at the hand-over.
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/WideText.h"
#include "platform/win32/WindowsApi.h"

// After windows.h.
#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using vorda::win32::ToUtf8;
  wchar_t own[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, own, MAX_PATH);
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::wstring argument;
  for (int i = 1; i < count; ++i) argument += (i > 1 ? L" " : L"") + std::wstring(arguments[i]);
  ::LocalFree(arguments);

  wchar_t report[MAX_PATH] = {};
  if (::GetEnvironmentVariableW(L"VORDA_DEMO_REPORT", report, MAX_PATH) > 0) {
    std::ofstream out(std::filesystem::path(report), std::ios::binary);
    out << "program=" << ToUtf8(own) << "\nargument=" << ToUtf8(argument) << "\n";
    return 0;
  }
  std::wstring text = L"VORDA-Control (Demo)\n\nProgramm: " + std::wstring(own) + L"\nArgument: " +
                      (argument.empty() ? L"(keines)" : argument);
  ::MessageBoxW(nullptr, text.c_str(), L"VORDA-Control", MB_OK | MB_ICONINFORMATION);
  return 0;
}
