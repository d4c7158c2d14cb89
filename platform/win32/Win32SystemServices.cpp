#include "platform/win32/Win32SystemServices.h"

#include <stdexcept>
#include <vector>

#include "platform/win32/ComRef.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowsApi.h"

// After windows.h.
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace vorda {
namespace {

using win32::ComRef;
using win32::ToUtf8;
using win32::ToWide;

class RegistryKey {
 public:
  RegistryKey(HKEY root, const wchar_t* path) {
    // Read rights only: the values are never written.
    if (::RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// A text value of an open key, unexpanded; a missing value reads as empty, a value of
// another type raises.
std::string ReadText(HKEY key, const wchar_t* keyPath, const wchar_t* name) {
  DWORD type = 0;
  DWORD bytes = 0;
  LONG status = ::RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes);
  if (status == ERROR_FILE_NOT_FOUND) return {};
  if (status != ERROR_SUCCESS) {
    throw std::runtime_error("cannot read registry value " + ToUtf8(keyPath) + "\\" + ToUtf8(name) +
                             ": " + win32::SystemErrorText(static_cast<unsigned long>(status)));
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    throw std::runtime_error("registry value " + ToUtf8(keyPath) + "\\" + ToUtf8(name) +
                             " is not text");
  }
  std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
  DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  status =
      ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
  if (status != ERROR_SUCCESS) {
    throw std::runtime_error("cannot read registry value " + ToUtf8(keyPath) + "\\" + ToUtf8(name) +
                             ": " + win32::SystemErrorText(static_cast<unsigned long>(status)));
  }
  buffer.back() = L'\0';  // the stored text need not end in a zero
  return ToUtf8(buffer.data());
}

// The folder of the value, followed by the separator; empty when the key cannot be opened.
std::string FolderFromRegistry(HKEY root, const wchar_t* keyPath, const wchar_t* name) {
  RegistryKey key(root, keyPath);
  if (key.Get() == nullptr) return {};
  return ReadText(key.Get(), keyPath, name) + "\\";
}

}  // namespace

SpaceQuery Win32SystemServices::AvailableSpace(const std::string& folder) {
  SpaceQuery query;
  if (folder.empty()) return query;
  std::wstring wide = ToWide(folder);
  DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return query;
  }
  ULARGE_INTEGER available{};
  if (!::GetDiskFreeSpaceExW(wide.c_str(), &available, nullptr, nullptr)) {
    query.status = SpaceQuery::Status::QueryFailed;
    return query;
  }
  query.status = SpaceQuery::Status::Available;
  query.bytes = available.QuadPart;
  return query;
}

std::string Win32SystemServices::ProgramFilesFolder() {
  return FolderFromRegistry(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                            L"ProgramFilesDir");
}

std::string Win32SystemServices::ProgramsFolder() {
  return FolderFromRegistry(
      HKEY_CURRENT_USER, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
      L"Programs");
}

std::string Win32SystemServices::ResolveShortcut(const std::string& linkPath) {
  ComRef<IShellLinkW> link;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.Out()))) {
    throw std::runtime_error("cannot create the shell-link object to read " + linkPath);
  }
  ComRef<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.Out()))) {
    throw std::runtime_error("the shell-link object cannot load " + linkPath);
  }
  // The results are not examined: a link that loads but cannot be resolved still gives
  // the path stored in it, and one that cannot be loaded gives an empty path.
  file->Load(ToWide(linkPath).c_str(), 0);
  link->Resolve(nullptr, SLR_NO_UI | SLR_ANY_MATCH);
  wchar_t target[MAX_PATH] = {};
  WIN32_FIND_DATAW found{};
  link->GetPath(target, MAX_PATH, &found, SLGP_UNCPRIORITY);
  target[MAX_PATH - 1] = L'\0';
  return ToUtf8(target);
}

std::string Win32SystemServices::OwnExecutablePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return ToUtf8(std::wstring_view(buffer.data(), length));
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

void Win32SystemServices::StartProgram(const std::string& program, const std::string& argument) {
  // The program's path is given twice: as the module to run, so no search along the PATH
  // can pick another file, and quoted at the head of the command line, so blanks in it
  // are not taken for the end of the program's name.
  std::wstring module = ToWide(program);
  std::wstring commandLine = L"\"" + module + L"\" " + ToWide(argument);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process{};
  if (::CreateProcessW(module.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &process)) {
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
}

}  // namespace vorda
