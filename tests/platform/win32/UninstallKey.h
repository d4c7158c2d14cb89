// Reading the product's entry in the list of installed programs back, as the list itself
// reads it: RegQueryValueExW on the key in the registry's 64-bit view.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/WindowsApi.h"

namespace vorda::testing {

inline constexpr const wchar_t* UninstallKeyPath =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VORDA-Control";

struct RegistryValue {
  DWORD type = REG_NONE;
  std::wstring text;        // REG_SZ, without the closing zero
  DWORD number = 0;         // REG_DWORD
  std::vector<BYTE> bytes;  // as stored, to put it back
  bool operator==(const RegistryValue& other) const {
    return type == other.type && text == other.text && number == other.number;
  }
};

// Every value of the key under `root`; nothing when the key is not there.
std::optional<std::map<std::wstring, RegistryValue>> ReadUninstallValues(HKEY root);

// Writes the values into the key under `root`, made when missing.
void WriteUninstallValues(HKEY root, const std::map<std::wstring, RegistryValue>& values);

}  // namespace vorda::testing
