// Lets a program linked on a newer glibc start on glibc 2.28. The release stub and the
// release vorda-pack are linked with these definitions, libstdc++ and libgcc linked in, and
// the linker's --wrap for every name below (cmake/ReleaseBuild.cmake), so that each of
// these imports binds to a symbol version that glibc 2.28 already has. Most definitions
// only forward to the older version of the same function. Three do more: the older
// __libc_start_main expects the program to bring the code that runs its constructors,
// which newer start-up files no longer carry (RunConstructors); _dl_find_object (glibc
// 2.35), which libgcc's unwinder calls, is answered from dl_iterate_phdr; and the flag
// __libc_single_threaded (glibc 2.32) is our own, never set. TerminateHandler.cpp, linked
// beside it, replaces libstdc++'s verbose terminate handler, for size only.
// tests/release/check-symbol-versions.sh fails the tests when a newer version slips in;
// tests/release/PortableStartTest.cpp runs every path here.
//
// x86_64 only: GLIBC_2.2.5 is that architecture's first symbol version.
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

// The older entry points, bound by version.
extern "C" {
using MainFunction = int (*)(int, char**, char**);
using InitFunction = void (*)(int, char**, char**);
int vorda_start_main_2_2_5(MainFunction main, int argc, char** argv, InitFunction init,
                           void (*fini)(), void (*rtldFini)(), void* stackEnd);
int vorda_xstat_2_2_5(int version, const char* path, struct stat* buffer);
int vorda_lxstat_2_2_5(int version, const char* path, struct stat* buffer);
int vorda_fxstat_2_2_5(int version, int fd, struct stat* buffer);
int vorda_xstat64_2_2_5(int version, const char* path, struct stat64* buffer);
int vorda_lxstat64_2_2_5(int version, const char* path, struct stat64* buffer);
int vorda_fxstat64_2_2_5(int version, int fd, struct stat64* buffer);
int vorda_fxstatat_2_4(int version, int folder, const char* path, struct stat* buffer, int flags);
int vorda_fxstatat64_2_4(int version, int folder, const char* path, struct stat64* buffer,
                         int flags);
double vorda_log_2_2_5(double x);
double vorda_pow_2_2_5(double x, double y);
void* vorda_dlopen_2_2_5(const char* file, int mode);
void* vorda_dlsym_2_2_5(void* handle, const char* name);
char* vorda_dlerror_2_2_5();
int vorda_dlclose_2_2_5(void* handle);
int vorda_pthread_once_2_2_5(pthread_once_t* once, void (*init)());
int vorda_pthread_key_create_2_2_5(pthread_key_t* key, void (*destructor)(void*));
int vorda_pthread_create_2_2_5(pthread_t* thread, const pthread_attr_t* attributes,
                               void* (*start)(void*), void* argument);
int vorda_pthread_join_2_2_5(pthread_t thread, void** result);
}
__asm__(".symver vorda_start_main_2_2_5, __libc_start_main@GLIBC_2.2.5");
__asm__(".symver vorda_xstat_2_2_5, __xstat@GLIBC_2.2.5");
__asm__(".symver vorda_lxstat_2_2_5, __lxstat@GLIBC_2.2.5");
__asm__(".symver vorda_fxstat_2_2_5, __fxstat@GLIBC_2.2.5");
__asm__(".symver vorda_xstat64_2_2_5, __xstat64@GLIBC_2.2.5");
__asm__(".symver vorda_lxstat64_2_2_5, __lxstat64@GLIBC_2.2.5");
__asm__(".symver vorda_fxstat64_2_2_5, __fxstat64@GLIBC_2.2.5");
__asm__(".symver vorda_fxstatat_2_4, __fxstatat@GLIBC_2.4");
__asm__(".symver vorda_fxstatat64_2_4, __fxstatat64@GLIBC_2.4");
__asm__(".symver vorda_log_2_2_5, log@GLIBC_2.2.5");
__asm__(".symver vorda_pow_2_2_5, pow@GLIBC_2.2.5");
__asm__(".symver vorda_dlopen_2_2_5, dlopen@GLIBC_2.2.5");
__asm__(".symver vorda_dlsym_2_2_5, dlsym@GLIBC_2.2.5");
__asm__(".symver vorda_dlerror_2_2_5, dlerror@GLIBC_2.2.5");
__asm__(".symver vorda_dlclose_2_2_5, dlclose@GLIBC_2.2.5");
__asm__(".symver vorda_pthread_once_2_2_5, pthread_once@GLIBC_2.2.5");
__asm__(".symver vorda_pthread_key_create_2_2_5, __pthread_key_create@GLIBC_2.2.5");
__asm__(".symver vorda_pthread_create_2_2_5, pthread_create@GLIBC_2.2.5");
__asm__(".symver vorda_pthread_join_2_2_5, pthread_join@GLIBC_2.2.5");

// The bounds of the program's constructor table, placed by the linker's default script.
extern "C" {
extern InitFunction __init_array_start[] __attribute__((visibility("hidden")));
extern InitFunction __init_array_end[] __attribute__((visibility("hidden")));
void _init();
}

namespace {

// A copy of __libc_csu_init, which glibc before 2.34 linked into every dynamically linked
// program from libc_nonshared.a (csu/elf-init.c, built for that use): _init, then each function of
// .init_array in order, with the arguments and environment of main. Its loop over
// .preinit_array is compiled only into static programs, since the dynamic linker runs that
// table itself before any constructor; so it is not run here either. The older entry calls
// this where it is given; the newer one, given it, calls it instead of its own, so
// constructors run once on either. Destructors need nothing: the dynamic linker runs them
// on both.
void RunConstructors(int argc, char** argv, char** environment) {
  _init();
  for (InitFunction* f = __init_array_start; f != __init_array_end; ++f) {
    (*f)(argc, argv, environment);
  }
}

// The struct stat layout version that the x86_64 __xstat family expects.
constexpr int StatVersion = 1;

struct FindObjectQuery {
  std::uintptr_t address;
  dl_find_object* result;
  bool found;
};

int FindObjectInModule(dl_phdr_info* info, std::size_t, void* data) {
  auto* query = static_cast<FindObjectQuery*>(data);
  std::uintptr_t low = UINTPTR_MAX;
  std::uintptr_t high = 0;
  bool contains = false;
  void* ehFrame = nullptr;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    std::uintptr_t start = info->dlpi_addr + header.p_vaddr;
    if (header.p_type == PT_LOAD) {
      std::uintptr_t end = start + header.p_memsz;
      if (start < low) low = start;
      if (end > high) high = end;
      if (query->address >= start && query->address < end) contains = true;
    } else if (header.p_type == PT_GNU_EH_FRAME) {
      ehFrame = reinterpret_cast<void*>(start);
    }
  }
  if (!contains) return 0;
  *query->result = {};
  query->result->dlfo_map_start = reinterpret_cast<void*>(low);
  query->result->dlfo_map_end = reinterpret_cast<void*>(high);
  query->result->dlfo_eh_frame = ehFrame;
  query->found = true;
  return 1;
}

}  // namespace

extern "C" {

int __wrap___libc_start_main(MainFunction main, int argc, char** argv, InitFunction, void (*)(),
                             void (*rtldFini)(), void* stackEnd) {
  return vorda_start_main_2_2_5(main, argc, argv, RunConstructors, nullptr, rtldFini, stackEnd);
}

int __wrap_stat(const char* path, struct stat* buffer) {
  return vorda_xstat_2_2_5(StatVersion, path, buffer);
}
int __wrap_lstat(const char* path, struct stat* buffer) {
  return vorda_lxstat_2_2_5(StatVersion, path, buffer);
}
int __wrap_fstat(int fd, struct stat* buffer) {
  return vorda_fxstat_2_2_5(StatVersion, fd, buffer);
}
int __wrap_stat64(const char* path, struct stat64* buffer) {
  return vorda_xstat64_2_2_5(StatVersion, path, buffer);
}
int __wrap_lstat64(const char* path, struct stat64* buffer) {
  return vorda_lxstat64_2_2_5(StatVersion, path, buffer);
}
int __wrap_fstat64(int fd, struct stat64* buffer) {
  return vorda_fxstat64_2_2_5(StatVersion, fd, buffer);
}
int __wrap_fstatat(int folder, const char* path, struct stat* buffer, int flags) {
  return vorda_fxstatat_2_4(StatVersion, folder, path, buffer, flags);
}
int __wrap_fstatat64(int folder, const char* path, struct stat64* buffer, int flags) {
  return vorda_fxstatat64_2_4(StatVersion, folder, path, buffer, flags);
}

// The newer versions differ only in not calling the SVID error hooks.
double __wrap_log(double x) {
  return vorda_log_2_2_5(x);
}
double __wrap_pow(double x, double y) {
  return vorda_pow_2_2_5(x, y);
}

// Before glibc 2.34 these lived in libdl and libpthread, which the link names as needed.
void* __wrap_dlopen(const char* file, int mode) {
  return vorda_dlopen_2_2_5(file, mode);
}
void* __wrap_dlsym(void* handle, const char* name) {
  return vorda_dlsym_2_2_5(handle, name);
}
char* __wrap_dlerror() {
  return vorda_dlerror_2_2_5();
}
int __wrap_dlclose(void* handle) {
  return vorda_dlclose_2_2_5(handle);
}
int __wrap_pthread_once(pthread_once_t* once, void (*init)()) {
  return vorda_pthread_once_2_2_5(once, init);
}
int __wrap___pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  return vorda_pthread_key_create_2_2_5(key, destructor);
}
int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                          void* (*start)(void*), void* argument) {
  return vorda_pthread_create_2_2_5(thread, attributes, start, argument);
}
int __wrap_pthread_join(pthread_t thread, void** result) {
  return vorda_pthread_join_2_2_5(thread, result);
}

// glibc 2.32 tells libstdc++ through this flag that no second thread was ever started, so
// that reference counts may skip atomic operations. Never claiming it is always correct.
char __wrap___libc_single_threaded = 0;

// Only dlfo_eh_frame is read by the unwinder; the link map is left empty.
int __wrap__dl_find_object(void* address, dl_find_object* result) {
  FindObjectQuery query{reinterpret_cast<std::uintptr_t>(address), result, false};
  dl_iterate_phdr(FindObjectInModule, &query);
  return query.found ? 0 : -1;
}
}
