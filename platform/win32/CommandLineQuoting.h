// Command lines for CreateProcess, quoted by the rules CommandLineToArgvW (and the C
// runtime) read back, so that every argument arrives as it was given, blanks, quotes and
// backslashes included.
#pragma once

#include <string>
#include <vector>

namespace vorda::win32 {

// The argument as it stands where it needs no quotes, else in quotes with the quotes in it
// escaped and the backslashes before them doubled.
std::wstring QuotedArgument(const std::wstring& argument);

// The program (in quotes: its name is read up to the next quote) and each argument
// quoted where needed.
std::wstring CommandLineOf(const std::wstring& program, const std::vector<std::wstring>& arguments);

}  // namespace vorda::win32
