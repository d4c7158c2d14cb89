// The real file system of the platform the tests are built for, and what only the
// platform's files can tell. Each platform's folder of tests/support implements the rest.
#pragma once

#include <string>

#ifdef _WIN32
#include "platform/win32/Win32FileSystem.h"
#else
#include "platform/posix/PosixFileSystem.h"
#endif

namespace vorda::testing {

// The platform's own file system, not a copy that forwards to it: a double that changes a
// few answers derives from it and has every other method, also one added later, as is.
#ifdef _WIN32
using NativeFileSystem = Win32FileSystem;
#else
using NativeFileSystem = PosixFileSystem;
#endif

// Whether the file at `path` may be run as a program: its owner's run bit on POSIX; always
// on Windows, whose files carry no such bit.
bool MayRun(const std::string& path);

}  // namespace vorda::testing
