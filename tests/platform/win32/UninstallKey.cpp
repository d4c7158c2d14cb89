/*
 * Copies the values of the uninstall key out of the registry's 64-bit view into a map, and writes
 * such a map back. Reading fills the decoded text and number as well as the raw bytes, while
 * writing uses just the type and the bytes, so a change to text or number alone does not reach the
 * registry. Writing adds or overwrites values and leaves those that the map does not name.
 */
#include "tests/platform/win32/UninstallKey.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vorda::testing {

std::optional<std::map<std::wstring, RegistryValue>> ReadUninstallValues(HKEY root) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, UninstallKeyPath, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::map<std::wstring, RegistryValue> values;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD nameLength = 256;
    DWORD type = 0;
    DWORD size = 0;
    // Without a data buffer the call reports the type and the size in bytes. nameLength goes in as
    // capacity and comes out as length, so it must be set anew each round.
    if (::RegEnumValueW(key, index, name, &nameLength, nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS) {
      break;
    }
    RegistryValue value;
    value.type = type;
    value.bytes.resize(size);
    // Read back by name, as the list does.
    EXPECT_EQ(::RegQueryValueExW(key, name, nullptr, &type, value.bytes.data(), &size),
              ERROR_SUCCESS);
    value.bytes.resize(size);
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
      // The size counts bytes: "1.0" with its closing zero is 8 bytes, so 4 characters.
      value.text.assign(reinterpret_cast<const wchar_t*>(value.bytes.data()),
                        size / sizeof(wchar_t));
      EXPECT_TRUE(!value.text.empty() && value.text.back() == L'\0')
          << "a text value is stored with its closing zero";
      while (!value.text.empty() && value.text.back() == L'\0') value.text.pop_back();
    } else if (type == REG_DWORD && size == sizeof(DWORD)) {
      std::memcpy(&value.number, value.bytes.data(), sizeof(DWORD));
    }
    values[name] = value;
  }
  ::RegCloseKey(key);
  return values;
}

// Returns nothing because ASSERT_EQ needs a void function; its failure ends this call, not the
// caller.
void WriteUninstallValues(HKEY root, const std::map<std::wstring, RegistryValue>& values) {
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(root, UninstallKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  for (const auto& [name, value] : values) {
    ::RegSetValueExW(key, name.c_str(), 0, value.type, value.bytes.data(),
                     static_cast<DWORD>(value.bytes.size()));
  }
  ::RegCloseKey(key);
}

}  // namespace vorda::testing
