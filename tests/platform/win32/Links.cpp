#include "tests/platform/win32/Links.h"

#include <cstring>
#include <vector>

#include "platform/win32/WideText.h"
#include "platform/win32/WindowsApi.h"

// After windows.h.
#include <winioctl.h>

namespace vorda::testing {
namespace {

using win32::ToUtf8;
using win32::ToWide;

// Wine's own export that gives the host's name of a Windows path (allocated on the process
// heap); nothing on Windows.
std::string HostPath(const std::string& path) {
  using Convert = char*(CDECL*)(const wchar_t*);
  auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  if (convert == nullptr) return {};
  char* name = convert(ToWide(path).c_str());
  if (name == nullptr) return {};
  std::string result = name;
  ::HeapFree(::GetProcessHeap(), 0, name);
  return result;
}

// Wine starts a host program named by its path on drive Z:, which is the host's root. It
// gives no handle to wait on for such a program, so the link is waited for instead.
bool RunHostLn(const std::string& target, const std::string& link, const std::string& windowsLink) {
  std::wstring commandLine = L"/bin/ln -s \"" + ToWide(target) + L"\" \"" + ToWide(link) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(L"Z:\\bin\\ln", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    return false;
  }
  if (process.hThread != nullptr) ::CloseHandle(process.hThread);
  if (process.hProcess != nullptr) ::CloseHandle(process.hProcess);
  for (int wait = 0; wait < 200; ++wait) {
    if (::GetFileAttributesW(ToWide(windowsLink).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    ::Sleep(50);
  }
  return false;
}

// The reparse data of a junction: the target in the kernel's form and as shown.
struct MountPointData {
  DWORD tag;
  WORD dataLength;
  WORD reserved;
  WORD substituteOffset;
  WORD substituteLength;
  WORD printOffset;
  WORD printLength;
  wchar_t names[1024];
};

bool MakeJunction(const std::wstring& link, const std::wstring& target) {
  std::wstring substitute = L"\\??\\" + target;
  if (substitute.size() + target.size() + 2 > 1024) return false;
  if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
  HANDLE folder = ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  MountPointData data{};
  data.tag = IO_REPARSE_TAG_MOUNT_POINT;
  data.substituteLength = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  data.printOffset = static_cast<WORD>(data.substituteLength + sizeof(wchar_t));
  data.printLength = static_cast<WORD>(target.size() * sizeof(wchar_t));
  std::memcpy(data.names, substitute.c_str(), data.substituteLength);
  std::memcpy(data.names + substitute.size() + 1, target.c_str(), data.printLength);
  data.dataLength =
      static_cast<WORD>(8u + data.substituteLength + data.printLength + 2 * sizeof(wchar_t));
  DWORD returned = 0;
  bool made = ::DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, &data, data.dataLength + 8u,
                                nullptr, 0, &returned, nullptr) != 0;
  ::CloseHandle(folder);
  if (!made) ::RemoveDirectoryW(link.c_str());
  return made;
}

}  // namespace

bool RunningUnderWine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll"), "wine_get_version") != nullptr;
}

bool MakeLink(const std::string& link, const std::string& target, LinkTo kind) {
  if (RunningUnderWine()) {
    std::string hostLink = HostPath(link);
    std::string hostTarget = HostPath(target);
    return !hostLink.empty() && !hostTarget.empty() && RunHostLn(hostTarget, hostLink, link);
  }
  if (kind == LinkTo::Folder) return MakeJunction(ToWide(link), ToWide(target));
  constexpr DWORD Unprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  return ::CreateSymbolicLinkW(ToWide(link).c_str(), ToWide(target).c_str(), Unprivileged) != 0 &&
         ::GetFileAttributesW(ToWide(link).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace vorda::testing
