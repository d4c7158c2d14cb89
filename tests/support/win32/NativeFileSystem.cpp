#include "tests/support/NativeFileSystem.h"

#include "platform/win32/Win32FileSystem.h"

namespace vorda::testing {

NativeFileSystem::NativeFileSystem() : native_(std::make_unique<Win32FileSystem>()) {}
NativeFileSystem::~NativeFileSystem() = default;

bool MayRun(const std::string&) {
  return true;
}

}  // namespace vorda::testing
