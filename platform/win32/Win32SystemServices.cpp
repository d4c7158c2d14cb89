#include "platform/win32/Win32SystemServices.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/Path.h"
#include "platform/win32/ComRef.h"
#include "platform/win32/CommandLineQuoting.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32FileSystem.h"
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

// The product's entry in the list of installed programs, in both roots.
constexpr const wchar_t* UninstallKeyPath =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VORDA-Control";

struct UninstallRoot {
  HKEY root;
  const char* prefix;
};
// The predefined keys are no constants to the compiler.
UninstallRoot UserRoot() {
  return {HKEY_CURRENT_USER, "HKCU\\"};
}
UninstallRoot MachineRoot() {
  return {HKEY_LOCAL_MACHINE, "HKLM\\"};
}

std::string LocationOf(const UninstallRoot& root) {
  return root.prefix + ToUtf8(UninstallKeyPath);
}

// The root of a location this program wrote; nothing for any other text.
std::optional<UninstallRoot> RootOfLocation(const std::string& location) {
  for (const UninstallRoot& root : {UserRoot(), MachineRoot()}) {
    if (ComparablePath(location) == ComparablePath(LocationOf(root))) return root;
  }
  return std::nullopt;
}

// A path in one spelling: full, "\\" between folders, no separator at the end but a root's.
std::wstring NormalPath(const std::string& path) {
  std::wstring wide = ToWide(path);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size > 0) {
    std::wstring full(size, L'\0');
    DWORD got = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (got > 0 && got < size) wide = full.substr(0, got);
  }
  while (wide.size() > 3 && wide.back() == L'\\') wide.pop_back();
  return wide;
}

// Whether two paths are the same as Windows compares names: without regard to case, also
// of letters outside ASCII.
bool SameWindowsPath(const std::wstring& a, const std::wstring& b) {
  if (a.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
      b.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return false;
  }
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Whether `path` is `folder` or lies below it.
bool LiesIn(const std::wstring& path, const std::wstring& folder) {
  if (folder.empty() || path.size() < folder.size()) return false;
  if (!SameWindowsPath(path.substr(0, folder.size()), folder)) return false;
  return path.size() == folder.size() || folder.back() == L'\\' || path[folder.size()] == L'\\';
}

bool RunsElevated() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  bool elevated =
      ::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) != 0 &&
      elevation.TokenIsElevated != 0;
  ::CloseHandle(token);
  return elevated;
}

// The machine's program-files folders, as this process sees them and in the 64-bit view.
std::vector<std::wstring> ProgramFilesFolders(Win32SystemServices& system) {
  std::vector<std::wstring> folders;
  auto add = [&](const std::string& folder) {
    if (!folder.empty()) folders.push_back(NormalPath(folder));
  };
  try {
    add(system.ProgramFilesFolder());
  } catch (const std::runtime_error&) {
  }
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS) {
    for (const wchar_t* name : {L"ProgramFilesDir", L"ProgramFilesDir (x86)"}) {
      try {
        add(ReadText(key, L"CurrentVersion", name));
      } catch (const std::runtime_error&) {
      }
    }
    ::RegCloseKey(key);
  }
  return folders;
}

bool SetText(HKEY key, const wchar_t* name, const std::string& text) {
  std::wstring wide = ToWide(text);
  if (wide.size() >= std::numeric_limits<DWORD>::max() / sizeof(wchar_t) - 1) return false;
  return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                          static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool SetNumber(HKEY key, const wchar_t* name, DWORD value) {
  return ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof value) == ERROR_SUCCESS;
}

// Every value of the entry, those of an earlier installation overwritten; a version that
// is not known takes the earlier one's away rather than leave it standing.
bool WriteEntryValues(HKEY key, const UninstallEntry& entry) {
  bool ok = SetText(key, L"DisplayName", entry.displayName);
  if (entry.displayVersion.empty()) {
    LONG status = ::RegDeleteValueW(key, L"DisplayVersion");
    ok = ok && (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND);
  } else {
    ok = SetText(key, L"DisplayVersion", entry.displayVersion) && ok;
  }
  ok = SetText(key, L"Publisher", entry.publisher) && ok;
  ok = SetText(key, L"InstallLocation", entry.installLocation) && ok;
  ok = SetText(key, L"DisplayIcon", entry.displayIcon) && ok;
  ok = SetText(key, L"UninstallString", entry.uninstallString) && ok;
  ok = SetText(key, L"QuietUninstallString", entry.quietUninstallString) && ok;
  auto kilobytes = static_cast<DWORD>(
      std::min<std::uint64_t>(entry.estimatedSizeKb, std::numeric_limits<DWORD>::max()));
  ok = SetNumber(key, L"EstimatedSize", kilobytes) && ok;
  ok = SetText(key, L"InstallDate", entry.installDate) && ok;
  ok = SetNumber(key, L"NoModify", 1) && ok;
  ok = SetNumber(key, L"NoRepair", 1) && ok;
  return ok;
}

std::wstring ExpandedText(const std::wstring& text) {
  DWORD size = ::ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  if (size == 0) return text;
  std::wstring expanded(size, L'\0');
  DWORD got = ::ExpandEnvironmentStringsW(text.c_str(), expanded.data(), size);
  if (got == 0 || got > size) return text;
  expanded.resize(got - 1);
  return expanded;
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
  std::wstring commandLine = win32::CommandLineOf(module, {ToWide(argument)});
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

namespace vorda {

namespace {

// Where the entry of an installation into `installLocation` goes, in the order tried: an
// elevated run into the program-files folder installs for every user of the machine, so
// its entry goes where every user's list reads it; anything else is the user's own.
std::vector<UninstallRoot> EntryRoots(Win32SystemServices& system,
                                      const std::string& installLocation) {
  std::vector<UninstallRoot> roots{UserRoot()};
  if (RunsElevated()) {
    std::wstring location = NormalPath(installLocation);
    for (const std::wstring& folder : ProgramFilesFolders(system)) {
      if (LiesIn(location, folder)) {
        roots.insert(roots.begin(), MachineRoot());
        break;
      }
    }
  }
  return roots;
}

}  // namespace

std::vector<std::string> Win32SystemServices::PlannedUninstallEntryLocations(
    const std::string& installLocation) {
  std::vector<std::string> locations;
  for (const UninstallRoot& root : EntryRoots(*this, installLocation)) {
    locations.push_back(LocationOf(root));
  }
  return locations;
}

std::string Win32SystemServices::RegisterUninstallEntry(const UninstallEntry& entry) {
  for (const UninstallRoot& root : EntryRoots(*this, entry.installLocation)) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (::RegCreateKeyExW(root.root, UninstallKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_SET_VALUE | KEY_QUERY_VALUE | KEY_WOW64_64KEY, nullptr, &key,
                          &disposition) != ERROR_SUCCESS) {
      continue;
    }
    bool written = WriteEntryValues(key, entry);
    ::RegCloseKey(key);
    if (written) return LocationOf(root);
    // A half-written new entry goes again; an earlier one that now stands half rewritten
    // is still named, so that an uninstall can take it away.
    if (disposition != REG_CREATED_NEW_KEY) return LocationOf(root);
    ::RegDeleteKeyExW(root.root, UninstallKeyPath, KEY_WOW64_64KEY, 0);
  }
  return {};
}

bool Win32SystemServices::RemoveUninstallEntry(const std::string& location,
                                               const std::string& installLocation) {
  std::optional<UninstallRoot> root = RootOfLocation(location);
  if (!root) return false;
  HKEY key = nullptr;
  LONG status =
      ::RegOpenKeyExW(root->root, UninstallKeyPath, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key);
  if (status == ERROR_FILE_NOT_FOUND) return true;
  if (status != ERROR_SUCCESS) return false;
  std::string standing;
  try {
    standing = ReadText(key, UninstallKeyPath, L"InstallLocation");
  } catch (const std::runtime_error&) {
    standing.clear();
  }
  ::RegCloseKey(key);
  // An entry that names another folder (or none) belongs to another installation now. The
  // same folder may be named otherwise (a short name, a link, another drive letter for it):
  // while it stands, it is told by its identity.
  if (standing.empty() || (!SameWindowsPath(NormalPath(standing), NormalPath(installLocation)) &&
                           !Win32FileSystem().SameEntry(standing, installLocation))) {
    return false;
  }
  status = ::RegDeleteKeyExW(root->root, UninstallKeyPath, KEY_WOW64_64KEY, 0);
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

std::vector<std::string> Win32SystemServices::HomeFolders() {
  std::vector<std::wstring> homes;
  auto add = [&](const std::wstring& text) {
    if (text.empty()) return;
    std::wstring path = NormalPath(ToUtf8(ExpandedText(text)));
    for (const std::wstring& home : homes) {
      if (SameWindowsPath(home, path)) return;
    }
    homes.push_back(path);
  };

  wchar_t own[MAX_PATH] = {};
  if (::SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, own) == S_OK) {
    add(own);
  }
  std::vector<wchar_t> variable(32768, L'\0');
  DWORD length = ::GetEnvironmentVariableW(L"USERPROFILE", variable.data(),
                                           static_cast<DWORD>(variable.size()));
  std::wstring userProfile =
      length > 0 && length < variable.size() ? std::wstring(variable.data(), length) : L"";
  add(userProfile);

  // Every profile the machine knows, and the folders that hold them.
  std::wstring profilesFolder;
  constexpr const wchar_t* ProfileList =
      L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
  HKEY list = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, ProfileList, 0,
                      KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_WOW64_64KEY,
                      &list) == ERROR_SUCCESS) {
    auto text = [&](HKEY key, const wchar_t* name) -> std::wstring {
      try {
        return ToWide(ReadText(key, ProfileList, name));
      } catch (const std::runtime_error&) {
        return {};
      }
    };
    profilesFolder = ExpandedText(text(list, L"ProfilesDirectory"));
    add(profilesFolder);
    add(text(list, L"Default"));
    add(text(list, L"Public"));
    for (DWORD index = 0;; ++index) {
      wchar_t name[256];
      DWORD nameLength = 256;
      LONG status =
          ::RegEnumKeyExW(list, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
      if (status == ERROR_MORE_DATA) continue;
      if (status != ERROR_SUCCESS) break;
      HKEY profile = nullptr;
      if (::RegOpenKeyExW(list, name, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &profile) !=
          ERROR_SUCCESS) {
        continue;
      }
      add(text(profile, L"ProfileImagePath"));
      ::RegCloseKey(profile);
    }
    ::RegCloseKey(list);
  }
  // Each folder beside the profiles is a profile too, whether or not the list names it.
  if (profilesFolder.empty() && !userProfile.empty()) {
    profilesFolder = ToWide(FolderPart(ToUtf8(NormalPath(ToUtf8(userProfile)))));
  }
  if (!profilesFolder.empty()) {
    std::wstring folder = NormalPath(ToUtf8(profilesFolder));
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found,
                                       FindExSearchNameMatch, nullptr, 0);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        std::wstring name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || name == L"." ||
            name == L"..") {
          continue;
        }
        add(folder + L"\\" + name);
      } while (::FindNextFileW(search, &found));
      ::FindClose(search);
    }
  }

  std::vector<std::string> result;
  for (const std::wstring& home : homes) result.push_back(ToUtf8(home));
  return result;
}

}  // namespace vorda
