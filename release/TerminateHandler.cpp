// Linked into the shipped programs (the release link on Linux, the stub on Windows) for
// size only: libstdc++'s default handler for an uncaught exception demangles the type's
// name, which links its whole demangler, about 45 KB. This one says what() instead.
#include <cstdio>
#include <cstdlib>
#include <exception>

// libstdc++'s default handler for an uncaught exception demangles the type's name, which
// links its whole demangler (a fifteenth of the stub). This one says what() instead.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
  std::exception_ptr current = std::current_exception();
  if (current) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "terminate called after an uncaught exception: %s\n", e.what());
    } catch (...) {
      std::fputs("terminate called after an uncaught exception\n", stderr);
    }
  } else {
    std::fputs("terminate called without an active exception\n", stderr);
  }
  std::abort();
}
}  // namespace __gnu_cxx
