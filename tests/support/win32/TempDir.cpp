// The Windows form of the per-test folder: a fresh folder with a random name under the
// system's temporary folder, made with CreateDirectoryW so that two tests never share one.
#include "tests/support/TempDir.h"

#include <random>
#include <stdexcept>
#include <system_error>

#include "platform/win32/WindowsApi.h"

namespace vorda::testing {

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 random(seed() ^ (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32));
  auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("vorda-test-" + std::to_string(random() % 1'000'000'000));
    if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder in " + base.string());
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only files behind; make them writable so they can go.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace vorda::testing
