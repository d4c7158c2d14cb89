// vorda-pack's operating system services on Windows, through the W functions: our
// strings are UTF-8, the system's UTF-16.
#include <io.h>

#include <cstdio>

#include "platform/win32/ConsoleInterrupt.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/WindowsApi.h"
#include "tools/vorda-pack/TemporaryOutput.h"
#include "tools/vorda-pack/ToolPlatform.h"

// After windows.h.
#include <shellapi.h>

namespace vorda::pack {

namespace fs = std::filesystem;
using win32::SystemErrorText;
using win32::ToUtf8;
using win32::ToWide;

namespace {

// INVALID_HANDLE_VALUE is -1 as an integer, the same value handle_ holds when no file is open.
HANDLE AsHandle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

// argv holds the arguments in the ANSI code page, which loses what it cannot show.
std::vector<std::string> CommandLineArguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  // The returned array is one block, released with a single LocalFree once its strings are
  // converted. Its first element is the program name, so the loop starts at 1.
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(ToUtf8(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

fs::path OwnFolder() {
  std::wstring own(MAX_PATH, L'\0');
  for (;;) {
    // A truncated path returns the full buffer size, a complete one its length without the
    // terminator, so only a length strictly below the size is accepted. The buffer doubles from
    // 260 characters through 520 and 1040 up to 33280; a path that does not fit there gives an
    // empty result.
    DWORD length = ::GetModuleFileNameW(nullptr, own.data(), static_cast<DWORD>(own.size()));
    if (length == 0) return {};
    if (length < own.size()) {
      own.resize(length);
      return fs::path(own).parent_path();
    }
    if (own.size() >= 32768) return {};
    own.resize(own.size() * 2);
  }
}

bool IsTerminal(std::FILE* stream) {
  return ::_isatty(::_fileno(stream)) != 0;
}

std::unique_ptr<FileSystem> NewFileSystem() {
  return std::make_unique<Win32FileSystem>();
}

void CancelOnInterrupts() {
  win32::CancelOnConsoleInterrupts();
}

TemporaryOutput::TemporaryOutput(const fs::path& output) {
  std::string base = ToUtf8(output.wstring()) + ".tmp-";
  // CREATE_NEW never opens a file someone else made; a name taken is tried again.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    // For the output setup.exe in process 1234, the first name tried is setup.exe.tmp-1234-0 and
    // the next setup.exe.tmp-1234-1.
    path_ = base + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(attempt);
    HANDLE file = ::CreateFileW(ToWide(path_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<std::intptr_t>(file);
      created_ = true;
      return;
    }
    // Another error, such as a missing folder, would come back for every name, so it ends the loop
    // at once and Fail reports it.
    if (::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  Fail("cannot create", path_);
}

TemporaryOutput::~TemporaryOutput() {
  // The handle has to go first: the file was opened with no sharing, so DeleteFileW would fail
  // while it is open.
  if (handle_ != -1) ::CloseHandle(AsHandle(handle_));
  if (created_ && !kept_) ::DeleteFileW(ToWide(path_).c_str());
}

bool TemporaryOutput::Opened() const {
  return handle_ != -1;
}

void TemporaryOutput::Fail(const std::string& what, const std::string& path) {
  problem_ = what + " " + path + ": " + SystemErrorText(::GetLastError());
}

bool TemporaryOutput::Write(const void* data, std::size_t size) {
  auto bytes = static_cast<const char*>(data);
  while (size > 0) {
    // WriteFile takes a 32-bit count, so large buffers go out in pieces of at most 1 GiB; 2.5 GiB
    // takes at least three passes. A successful call that wrote nothing counts as a failure, since
    // size would never shrink and the loop would not end.
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD put = 0;
    if (!::WriteFile(AsHandle(handle_), bytes, chunk, &put, nullptr) || put == 0) {
      Fail("cannot write", path_);
      return false;
    }
    bytes += put;
    size -= put;
  }
  return true;
}

// Windows has no run bit: an .exe runs by its name.
bool TemporaryOutput::Finish() {
  bool ok = ::FlushFileBuffers(AsHandle(handle_)) != 0;
  if (!ok) Fail("cannot write", path_);
  // The handle is closed whether or not the flush worked, and the flush error, being the first,
  // stays in problem_.
  if (!::CloseHandle(AsHandle(handle_)) && ok) {
    Fail("cannot write", path_);
    ok = false;
  }
  // The file is closed from here on, which RenameTo depends on: a file opened without sharing
  // cannot be moved while its handle is open.
  handle_ = -1;
  return ok;
}

bool TemporaryOutput::RenameTo(const fs::path& output) {
  // An existing output is replaced. Without MOVEFILE_COPY_ALLOWED a move to another volume fails
  // instead of turning into a copy.
  if (!::MoveFileExW(ToWide(path_).c_str(), output.wstring().c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Fail("cannot rename the finished installer to", ToUtf8(output.wstring()));
    return false;
  }
  kept_ = true;
  return true;
}

}  // namespace vorda::pack
