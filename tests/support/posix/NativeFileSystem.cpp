/*
 * Reads the owner's run bit through stat; a path stat fails on counts as not runnable.
 */
#include "tests/support/NativeFileSystem.h"

#include <sys/stat.h>

namespace vorda::testing {

bool MayRun(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IXUSR) != 0;
}

}  // namespace vorda::testing
