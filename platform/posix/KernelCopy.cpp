#include "platform/posix/KernelCopy.h"

#include <cerrno>

#ifdef __linux__
#include <sys/sendfile.h>
#include <unistd.h>
#endif

namespace vorda {
namespace {

#ifdef __linux__
// One call moves at most this much; the loop goes on for more.
constexpr std::uint64_t LargestStep = 1u << 30;

// The errors that say the call cannot copy between these files at all, rather than that
// the copy failed.
bool Unsupported(int error) {
  return error == ENOSYS || error == EXDEV || error == EINVAL || error == EOPNOTSUPP ||
         error == ENOTSUP || error == EBADF || error == EPERM;
}

enum class Method { CopyFileRange, SendFile };

ssize_t Step(Method method, int from, int to, std::uint64_t size) {
  auto step = static_cast<std::size_t>(size < LargestStep ? size : LargestStep);
  if (method == Method::CopyFileRange)
    return ::copy_file_range(from, nullptr, to, nullptr, step, 0);
  return ::sendfile(to, from, nullptr, step);
}

KernelCopyResult CopyWith(Method method, int from, int to, std::uint64_t size) {
  KernelCopyResult result;
  while (result.copied < size) {
    ssize_t moved = Step(method, from, to, size - result.copied);
    if (moved > 0) {
      result.copied += static_cast<std::uint64_t>(moved);
      continue;
    }
    if (moved == 0) break;  // the end of `from`
    if (errno == EINTR) continue;
    if (result.copied == 0 && Unsupported(errno)) {
      result.supported = false;
    } else {
      result.error = errno;
    }
    break;
  }
  return result;
}
#endif

}  // namespace

KernelCopyResult CopyInKernel([[maybe_unused]] int from, [[maybe_unused]] int to,
                              [[maybe_unused]] std::uint64_t size) {
#ifdef __linux__
  KernelCopyResult result = CopyWith(Method::CopyFileRange, from, to, size);
  if (result.supported) return result;
  return CopyWith(Method::SendFile, from, to, size);
#else
  return {false, 0, 0};
#endif
}

}  // namespace vorda
