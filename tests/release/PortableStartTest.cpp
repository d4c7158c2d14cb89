// Runs, in a program linked the release way, every import that the release link binds to
// an older glibc version (release/GlibcCompat.cpp): .preinit_array and the constructors run
// once before main, an exception unwinds, the stat family, log and pow, dlopen, call_once,
// a thread started and joined, and shared reference counts. ctest runs it on this machine's C
// library and tests/release/run-on-debian11.sh in a Debian 11 root. Prints one line per failed
// check; exits with 1 when any failed.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

int failures = 0;
int checks = 0;

void Check(bool passed, const char* what) {
  ++checks;
  if (!passed) {
    ++failures;
    std::printf("FAILED: %s\n", what);
  }
}

int constructorRuns = 0;

// An entry of .preinit_array: the dynamic linker runs that table before any constructor,
// and nothing else may run it again.
int preinitRuns = 0;
int constructorRunsAtPreinit = -1;
void CountPreinit(int, char**, char**) {
  ++preinitRuns;
  constructorRunsAtPreinit = constructorRuns;
}
[[gnu::section(".preinit_array"), gnu::used]] void (*preinitEntry)(int, char**,
                                                                   char**) = CountPreinit;

struct Constructed {
  Constructed() : value(42) { ++constructorRuns; }
  int value;
};
Constructed constructed;  // set by the program's constructor table, before main
const std::string text = "built before main";

[[gnu::noinline]] void ThrowFrom(int depth) {
  if (depth == 0) throw std::runtime_error("unwound");
  ThrowFrom(depth - 1);
}

std::string CaughtText() {
  try {
    ThrowFrom(3);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  Check(argc >= 1 && argv[0] != nullptr, "arguments reach main");
  Check(constructed.value == 42 && text == "built before main", "constructors ran");
  Check(constructorRuns == 1, "constructors ran once");
  Check(preinitRuns == 1 && constructorRunsAtPreinit == 0, "preinit ran once, before them");
  Check(CaughtText() == "unwound", "an exception is caught");

  struct stat byPath {};
  struct stat byDescriptor {};
  struct stat folder {};
  Check(stat(argv[0], &byPath) == 0 && S_ISREG(byPath.st_mode) && byPath.st_size > 0,
        "stat of the program");
  int fd = open(argv[0], O_RDONLY);
  Check(fd >= 0 && fstat(fd, &byDescriptor) == 0 && byDescriptor.st_ino == byPath.st_ino &&
            byDescriptor.st_size == byPath.st_size,
        "fstat of the program");
  if (fd >= 0) close(fd);
  Check(lstat("/", &folder) == 0 && S_ISDIR(folder.st_mode), "lstat of /");
  struct stat relative {};
  Check(fstatat(AT_FDCWD, argv[0], &relative, AT_SYMLINK_NOFOLLOW) == 0 &&
            relative.st_ino == byPath.st_ino,
        "fstatat");
  struct stat64 relative64 {};
  Check(fstatat64(AT_FDCWD, "/", &relative64, 0) == 0 && S_ISDIR(relative64.st_mode), "fstatat64");
  Check(stat("/no/such/file", &folder) == -1, "stat of a missing file fails");
  struct stat64 large {};
  Check(stat64(argv[0], &large) == 0 && large.st_ino == byPath.st_ino, "stat64");
  Check(lstat64("/", &large) == 0 && S_ISDIR(large.st_mode), "lstat64");
  fd = open(argv[0], O_RDONLY);
  Check(fd >= 0 && fstat64(fd, &large) == 0 && large.st_size == byPath.st_size, "fstat64");
  if (fd >= 0) close(fd);

  volatile double e = std::exp(1.0);
  volatile double two = 2.0;
  volatile double ten = 10.0;
  Check(std::fabs(std::log(e) - 1.0) < 1e-12, "log");
  Check(std::pow(two, ten) == 1024.0, "pow");

  void* libm = dlopen("libm.so.6", RTLD_NOW);
  using CosFunction = double (*)(double);
  auto cosine = libm ? reinterpret_cast<CosFunction>(dlsym(libm, "cos")) : nullptr;
  Check(cosine != nullptr && cosine(0.0) == 1.0, "dlopen and dlsym");
  Check(libm && dlsym(libm, "no_such_symbol") == nullptr && dlerror() != nullptr, "dlerror");
  if (libm) dlclose(libm);

  std::once_flag once;
  int calls = 0;
  for (int i = 0; i < 3; ++i) std::call_once(once, [&] { ++calls; });
  Check(calls == 1, "call_once");

  int fromThread = 0;
  std::thread worker([&] { fromThread = 42; });
  worker.join();
  Check(fromThread == 42, "a thread started and joined");

  auto shared = std::make_shared<int>(7);
  std::weak_ptr<int> weak = shared;
  {
    auto copy = shared;
    Check(shared.use_count() == 2 && *copy == 7, "shared reference counts");
  }
  shared.reset();
  Check(weak.expired(), "the last reference frees");

  std::printf("portable start: %d of %d checks passed\n", checks - failures, checks);
  return failures == 0 ? 0 : 1;
}
