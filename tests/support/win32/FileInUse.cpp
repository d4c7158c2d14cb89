#include "tests/support/FileInUse.h"

#include <stdexcept>

#include "platform/win32/WideText.h"
#include "platform/win32/WindowsApi.h"

namespace vorda::testing {

FileInUse::FileInUse(const std::string& path) {
  // No sharing at all: every other open of the file fails with a sharing violation.
  HANDLE file = ::CreateFileW(win32::ToWide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make " + path);
  handle_ = reinterpret_cast<std::intptr_t>(file);
  inUse_ = true;
}

FileInUse::~FileInUse() {
  Release();
}

void FileInUse::Release() {
  if (!inUse_) return;
  ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  inUse_ = false;
}

}  // namespace vorda::testing
