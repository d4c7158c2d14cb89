// The Windows form: CreateProcessW with inheritable file handles for the child's standard
// output and error, the settings put into this process's environment for the child's
// start and taken out again, and the exit code as GetExitCodeProcess reports it.
#include "tests/support/ChildProcess.h"

#include "platform/win32/WideText.h"
#include "platform/win32/WindowsApi.h"
#include "tests/support/TempDir.h"

namespace vorda::testing {
namespace {

// Quotes an argument by the rules CommandLineToArgvW reads back.
std::wstring Quoted(const std::wstring& argument) {
  // An empty argument still needs its quotes, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: there the run is doubled and one more escapes
    // the quote, so one backslash and a quote become three backslashes and a quote. Before other
    // characters the run is copied unchanged.
    if (c == L'"') backslashes = backslashes * 2 + 1;
    quoted.append(backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // Doubled so that the last backslash does not escape the closing quote.
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

HANDLE InheritableFile(const std::filesystem::path& path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The caller must have closed its handle first: the file was opened without delete sharing, so
// removing it would fail.
std::string ReadAndRemove(const std::filesystem::path& path) {
  auto bytes = ReadFileBytes(path);
  std::filesystem::remove(path);
  return {bytes.begin(), bytes.end()};
}

}  // namespace

// Waits without a time limit. The settings are visible to this whole process until they are
// removed, so calls must not overlap.
ChildResult RunChild(const std::filesystem::path& program,
                     const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                     const std::vector<std::string>& environment) {
  std::filesystem::path outPath = folder / ".child-stdout";
  std::filesystem::path errPath = folder / ".child-stderr";
  std::wstring commandLine = Quoted(program.wstring());
  for (const auto& argument : arguments) commandLine += L" " + Quoted(win32::ToWide(argument));

  std::vector<std::wstring> names;
  for (const auto& setting : environment) {
    // Only the first '=' separates, so "A=b=c" sets A to "b=c"; each setting must contain one.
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
  // The child gets no usable standard input.
  startup.hStdInput = INVALID_HANDLE_VALUE;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  ChildResult result;
  if (::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       folder.c_str(), &startup, &process)) {
    ::WaitForSingleObject(process.hProcess, INFINITE);
    // If the process does not start, the status keeps its default from ChildResult.
    DWORD code = 0;
    if (::GetExitCodeProcess(process.hProcess, &code)) result.status = static_cast<int>(code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  ::CloseHandle(out);
  ::CloseHandle(err);
  // Null deletes a variable instead of bringing back an earlier value, so settings should not use
  // names this process relies on.
  for (const auto& name : names) ::SetEnvironmentVariableW(name.c_str(), nullptr);
  result.out = ReadAndRemove(outPath);
  result.err = ReadAndRemove(errPath);
  return result;
}

}  // namespace vorda::testing
