#include "platform/win32/CommandLineQuoting.h"

namespace vorda::win32 {

std::wstring QuotedArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and the quote escaped; elsewhere they stand.
    if (c == L'"') backslashes = backslashes * 2 + 1;
    quoted.append(backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

std::wstring CommandLineOf(const std::wstring& program,
                           const std::vector<std::wstring>& arguments) {
  // The program's name is read up to the next quote, without escapes; a path holds none.
  std::wstring line = L"\"" + program + L"\"";
  for (const auto& argument : arguments) line += L" " + QuotedArgument(argument);
  return line;
}

}  // namespace vorda::win32
