// A stand-in for the installed program: started by the tests, it waits until the test
// lets it go (a file "go" beside it), so the test sees that its starter did not wait,
// then writes its arguments and working folder, one per line in UTF-8, to "started.txt"
// beside it.
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/WideText.h"
#include "platform/win32/WindowsApi.h"

// After windows.h.
#include <shellapi.h>

int wmain() {
  wchar_t own[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, own, MAX_PATH);
  std::wstring folder(own);
  folder.resize(folder.find_last_of(L'\\'));
  for (int wait = 0; wait < 200; ++wait) {
    if (::GetFileAttributesW((folder + L"\\go").c_str()) != INVALID_FILE_ATTRIBUTES) break;
    ::Sleep(50);
  }
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  wchar_t current[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, current);
  std::ofstream out(std::filesystem::path(folder + L"\\started.txt.part"), std::ios::binary);
  for (int i = 0; i < count; ++i) out << vorda::win32::ToUtf8(arguments[i]) << "\n";
  out << "cwd=" << vorda::win32::ToUtf8(current) << "\n";
  out.close();
  ::LocalFree(arguments);
  ::MoveFileW((folder + L"\\started.txt.part").c_str(), (folder + L"\\started.txt").c_str());
  return 0;
}
