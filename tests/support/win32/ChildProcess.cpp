// The Windows form: CreateProcessW with inheritable file handles for the child's standard
// output and error, the settings put into this process's environment for the child's
// start and taken out again, and the exit code as GetExitCodeProcess reports it. Text
// written in text mode ends its lines with CR LF; the result has LF alone, as on POSIX.
#include "tests/support/ChildProcess.h"

#include "platform/win32/CommandLineQuoting.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowsApi.h"
#include "tests/support/TempDir.h"

namespace vorda::testing {
namespace {

HANDLE InheritableFile(const std::filesystem::path& path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string ReadAndRemove(const std::filesystem::path& path) {
  auto bytes = ReadFileBytes(path);
  // A program the child started may still hold the handles; the file then stays behind.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += static_cast<char>(bytes[i]);
  }
  return text;
}

}  // namespace

ChildResult RunChild(const std::filesystem::path& program,
                     const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                     const std::vector<std::string>& environment) {
  static int runs = 0;
  auto stem =
      std::filesystem::temp_directory_path() /
      ("vorda-child-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++runs));
  std::filesystem::path outPath = stem;
  outPath += ".out";
  std::filesystem::path errPath = stem;
  errPath += ".err";
  std::vector<std::wstring> wideArguments;
  for (const auto& argument : arguments) wideArguments.push_back(win32::ToWide(argument));
  std::wstring commandLine = win32::CommandLineOf(program.wstring(), wideArguments);

  std::vector<std::wstring> names;
  for (const auto& setting : environment) {
    auto equals = setting.find('=');
    names.push_back(win32::ToWide(setting.substr(0, equals)));
    ::SetEnvironmentVariableW(names.back().c_str(),
                              win32::ToWide(setting.substr(equals + 1)).c_str());
  }
  HANDLE out = InheritableFile(outPath);
  HANDLE err = InheritableFile(errPath);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = INVALID_HANDLE_VALUE;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  ChildResult result;
  if (::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       folder.c_str(), &startup, &process)) {
    // A child that waits for a person (a window) fails the test instead of blocking it.
    if (::WaitForSingleObject(process.hProcess, 120'000) == WAIT_TIMEOUT) {
      ::TerminateProcess(process.hProcess, 255);
      ::WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD code = 0;
    if (::GetExitCodeProcess(process.hProcess, &code)) result.status = static_cast<int>(code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  ::CloseHandle(out);
  ::CloseHandle(err);
  for (const auto& name : names) ::SetEnvironmentVariableW(name.c_str(), nullptr);
  result.out = ReadAndRemove(outPath);
  result.err = ReadAndRemove(errPath);
  return result;
}

}  // namespace vorda::testing
