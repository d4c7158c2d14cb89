// Copying between two open files inside the kernel, so the bytes never pass through the
// process: copy_file_range, else sendfile, on Linux. Where neither can copy between the
// two files (another system, an old kernel, files the calls refuse), nothing is copied and
// the caller copies them itself.
#pragma once

#include <cstdint>

namespace vorda {

struct KernelCopyResult {
  bool supported = true;  // false: nothing was copied, copy another way
  int error = 0;          // errno of a failure after the copy began, 0 otherwise
  std::uint64_t copied = 0;
};

// Copies up to `size` bytes from `from`'s position to `to`'s, moving both positions past
// them; fewer only where `from` ends.
KernelCopyResult CopyInKernel(int from, int to, std::uint64_t size);

}  // namespace vorda
