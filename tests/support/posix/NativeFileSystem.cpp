#include "tests/support/NativeFileSystem.h"

#include <sys/stat.h>

#include "platform/posix/PosixFileSystem.h"

namespace vorda::testing {

NativeFileSystem::NativeFileSystem() : native_(std::make_unique<PosixFileSystem>()) {}
NativeFileSystem::~NativeFileSystem() = default;

bool MayRun(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IXUSR) != 0;
}

}  // namespace vorda::testing
