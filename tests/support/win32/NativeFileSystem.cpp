/*
 * On Windows, reports that everything may run, without examining the argument.
 */
#include "tests/support/NativeFileSystem.h"

namespace vorda::testing {

bool MayRun(const std::string&) {
  return true;
}

}  // namespace vorda::testing
