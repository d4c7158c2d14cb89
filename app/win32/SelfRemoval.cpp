// Why a move, and not one of the other ways a program can try to remove itself:
// - Windows refuses to delete a file while a process runs from it (its image section holds
//   it), DeleteFile and FILE_FLAG_DELETE_ON_CLOSE alike; the tricks around that (renaming
//   the file's data stream, then a POSIX-semantics delete) are undocumented and no longer
//   work on Windows 11 24H2. Some process has to wait for the uninstall's outcome, so some
//   program file is in use until the very end.
// - Renaming the file of a running program is allowed: the loader opens it with
//   FILE_SHARE_DELETE, and updaters have relied on that since Windows NT. Within one drive
//   it is a rename, no bytes are copied, and the target folder is free the moment it is
//   done; the same file then runs the uninstall.
// - MoveFileEx with MOVEFILE_DELAY_UNTIL_REBOOT needs administrator rights (it writes the
//   machine's PendingFileRenameOperations), so it only backs up the clean-up at the next
//   start of the program, which every user gets.
// - Starting cmd.exe or another helper to delete the file after we end would run a program
//   found by name and look like what malware does; nothing here does that.
// Wine behaves alike for everything used here: the rename of the running file, the child
// from the moved file, the sharing rules that keep a concurrent clean-up away.
#include "app/win32/SelfRemoval.h"

#include <cstdint>
#include <vector>

#include "app/win32/UninstallerRelaunch.h"
#include "platform/Path.h"
#include "platform/win32/CommandLineQuoting.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/WindowsApi.h"

// After windows.h, which it needs.
#include <bcrypt.h>

namespace vorda::win32 {
namespace {

class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  void Close() {
    if (Valid()) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

bool IsHandOverFolderName(const std::string& name) {
  const std::string prefix = HandOverFolderPrefix;
  if (name.size() != prefix.size() + 16 ||
      ComparablePath(name.substr(0, prefix.size())) != ComparablePath(prefix)) {
    return false;
  }
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A number from the system's random generator. Should it ever fail, the clock and the
// process and a counter still give a name that differs from try to try: the folder is made
// only where none stands, so a name that is not random costs at most another try.
std::uint64_t RandomNumber() {
  std::uint64_t number = 0;
  if (BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&number), sizeof number,
                                       BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    return number;
  }
  static std::uint64_t counter = 0;
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  return (static_cast<std::uint64_t>(now.QuadPart) << 20) ^
         (std::uint64_t{::GetCurrentProcessId()} << 40) ^ ++counter;
}

// A new folder of our own under `root`: made here, never one that stood there before.
std::string MakeHandOverFolder(const std::string& root) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t number = RandomNumber();
    std::string name = HandOverFolderPrefix;
    for (int shift = 60; shift >= 0; shift -= 4) name += "0123456789abcdef"[(number >> shift) & 15];
    std::string path = JoinPath(root, name);
    if (::CreateDirectoryW(ToWide(path).c_str(), nullptr)) return path;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

// Held while the hand-over runs: another start's clean-up can then neither remove the
// folder nor the program in it (neither handle shares the right to delete).
Handle HoldFolder(const std::string& path) {
  return Handle(::CreateFileW(ToWide(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

Handle HoldProgram(const std::string& path) {
  return Handle(::CreateFileW(ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool Usable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Ctrl+C and Ctrl+Break reach every process of the console: the copy decides what they
// mean (it cancels the uninstall), and this process waits to report what the copy ended
// with and to put the uninstaller back.
BOOL WINAPI LeaveInterruptsToTheCopy(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

// Starts the program with the arguments in `folder`, on this program's standard handles
// (a pipe, a file) or its starter's console, and waits for its exit status.
std::optional<int> RunAndWait(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& folder) {
  std::vector<std::wstring> wide;
  for (const auto& argument : arguments) wide.push_back(ToWide(argument));
  std::wstring module = ToWide(program);
  std::wstring commandLine = win32::CommandLineOf(module, wide);

  // A program without a console of its own writes to its starter's: the copy finds this
  // one's through it.
  ::AttachConsole(ATTACH_PARENT_PROCESS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  HANDLE standard[] = {::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE),
                       ::GetStdHandle(STD_ERROR_HANDLE)};
  bool passOn = false;
  for (HANDLE& handle : standard) {
    if (Usable(handle) &&
        ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
      passOn = true;
    } else {
      handle = nullptr;
    }
  }
  if (passOn) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = standard[0];
    startup.hStdOutput = standard[1];
    startup.hStdError = standard[2];
  }
  // The copy's windows may come to the front although this process shows none.
  ::AllowSetForegroundWindow(ASFW_ANY);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(module.c_str(), commandLine.data(), nullptr, nullptr, passOn ? TRUE : FALSE,
                        0, nullptr, ToWide(folder).c_str(), &startup, &process)) {
    return std::nullopt;
  }
  Handle thread(process.hThread);
  Handle child(process.hProcess);
  ::SetConsoleCtrlHandler(LeaveInterruptsToTheCopy, TRUE);
  ::WaitForSingleObject(child.Get(), INFINITE);
  ::SetConsoleCtrlHandler(LeaveInterruptsToTheCopy, FALSE);
  DWORD status = 0;
  if (!::GetExitCodeProcess(child.Get(), &status)) return std::nullopt;
  return static_cast<int>(status);
}

bool Move(const std::string& from, const std::string& to) {
  return ::MoveFileExW(ToWide(from).c_str(), ToWide(to).c_str(), 0) != 0;
}

// Removes the program and its folder now, or else at the next restart where that may be
// asked for; what stays goes at the next start of the program.
void RemoveNowOrLater(const std::string& program, const std::string& folder) {
  std::wstring wideProgram = ToWide(program);
  std::wstring wideFolder = ToWide(folder);
  if (!::DeleteFileW(wideProgram.c_str())) {
    ::MoveFileExW(wideProgram.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
  if (!::RemoveDirectoryW(wideFolder.c_str())) {
    ::MoveFileExW(wideFolder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
}

// Where the uninstaller cannot go back to its place (its folder gone or taken by another
// file), its moved file is the only one left: a note beside it keeps every clean-up of
// stale hand-overs away from the folder (they take only folders that hold the program
// alone), and says whose uninstaller it is.
void KeepAsTheOnlyUninstaller(const std::string& folder, const std::string& ownPath) {
  const std::string note = "The uninstaller of " + FolderPart(ownPath) +
                           " could not be put back there after an unfinished uninstall; "
                           "uninstall.exe in this folder is it.\r\n";
  Handle file(::CreateFileW(ToWide(JoinPath(folder, "uninstaller-of.txt")).c_str(), GENERIC_WRITE,
                            0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (file.Valid()) {
    ::WriteFile(file.Get(), note.data(), static_cast<DWORD>(note.size()), &written, nullptr);
  }
}

// Whether the folder holds nothing but the hand-over's program, if that.
bool HoldsAtMostTheProgram(const std::string& folder) {
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileExW(ToWide(JoinPath(folder, "*")).c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool onlyProgram = true;
  do {
    const std::string name = ToUtf8(found.cFileName);
    if (name != "." && name != ".." &&
        ComparablePath(name) != ComparablePath(HandOverProgramName)) {
      onlyProgram = false;
    }
  } while (onlyProgram && ::FindNextFileW(search, &found));
  ::FindClose(search);
  return onlyProgram;
}

}  // namespace

std::string TemporaryRoot() {
  wchar_t buffer[MAX_PATH + 2] = {};
  DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH + 1) return {};
  std::string root = ToUtf8(std::wstring_view(buffer, length));
  RemoveTrailingSeparator(root);
  return root;
}

std::optional<int> RunFromTemporaryFolder(const std::string& ownPath, const std::string& root,
                                          const std::vector<std::string>& arguments,
                                          std::string* failure) {
  auto fail = [failure](const std::string& why) {
    if (failure) *failure = why + ": " + SystemErrorText(::GetLastError());
    return std::nullopt;
  };
  if (root.empty()) {
    ::SetLastError(ERROR_PATH_NOT_FOUND);
    return fail("no temporary folder is known");
  }
  const std::string folder = MakeHandOverFolder(root);
  if (folder.empty()) return fail("cannot make a folder in " + root);
  Handle folderHold = HoldFolder(folder);
  const std::string program = JoinPath(folder, HandOverProgramName);

  const bool moved = Move(ownPath, program);
  if (!moved && !::CopyFileW(ToWide(ownPath).c_str(), ToWide(program).c_str(), TRUE)) {
    const DWORD error = ::GetLastError();
    folderHold.Close();
    ::RemoveDirectoryW(ToWide(folder).c_str());
    ::SetLastError(error);
    return fail("cannot copy " + ownPath + " to " + folder);
  }
  Handle programHold = HoldProgram(program);
  // Windows keeps a process's current folder from being removed: this process waits
  // elsewhere than in the folder the uninstall takes away.
  std::vector<wchar_t> current(::GetCurrentDirectoryW(0, nullptr) + 1, L'\0');
  ::GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
  ::SetCurrentDirectoryW(ToWide(root).c_str());
  std::optional<int> status = RunAndWait(program, arguments, folder);
  if (!status) {
    if (failure) *failure = "cannot start " + program + ": " + SystemErrorText(::GetLastError());
    ::SetCurrentDirectoryW(current.data());
  }
  programHold.Close();
  folderHold.Close();

  if (moved) {
    // An uninstall that did not complete keeps its uninstaller, so it can be run again.
    if (status && *status == 0) {
      RemoveNowOrLater(program, folder);
    } else if (Move(program, ownPath)) {
      ::RemoveDirectoryW(ToWide(folder).c_str());
    } else if (::CopyFileW(ToWide(program).c_str(), ToWide(ownPath).c_str(), TRUE)) {
      RemoveNowOrLater(program, folder);
    } else {
      KeepAsTheOnlyUninstaller(folder, ownPath);
    }
  } else {
    // The copy has ended, so it can go; this program's own file is left in the folder,
    // for the next restart once the uninstall has removed everything else.
    RemoveNowOrLater(program, folder);
    if (status && *status == 0) {
      ::MoveFileExW(ToWide(ownPath).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
  }
  return status;
}

int RemoveStaleHandOverFolders(const std::string& root, const std::string& ownPath) {
  if (root.empty()) return 0;
  Win32FileSystem files;
  const std::string ownFolder = FolderPart(ownPath);
  std::vector<std::string> candidates;
  WIN32_FIND_DATAW found{};
  HANDLE search =
      ::FindFirstFileExW(ToWide(JoinPath(root, std::string(HandOverFolderPrefix) + "*")).c_str(),
                         FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return 0;
  do {
    std::string name = ToUtf8(found.cFileName);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
        IsHandOverFolderName(name)) {
      candidates.push_back(JoinPath(root, name));
    }
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);

  int removed = 0;
  for (const std::string& folder : candidates) {
    if (files.SameEntry(folder, ownFolder)) continue;
    // Looked at again through the file system, which also knows links Wine shows as
    // folders; only then is anything in it touched.
    if (files.KindOf(folder) != EntryKind::Folder) continue;
    // A folder with anything else in it is not a plain leftover: an uninstaller that could
    // not go back lies there with its note, and is the only one its installation has.
    if (!HoldsAtMostTheProgram(folder)) continue;
    try {
      files.OpenTargetFolder(folder)->RemoveEntry(HandOverProgramName);
    } catch (const IoError&) {
      continue;
    }
    if (files.RemoveEmptyDirectory(folder)) ++removed;
  }
  return removed;
}

}  // namespace vorda::win32
