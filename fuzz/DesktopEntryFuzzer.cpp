// Feeds arbitrary bytes to the desktop-entry reader that stands in for shortcut files.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/posix/DesktopEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string program = vorda::DesktopEntryProgram(text);
  // Whatever is returned is an absolute path or nothing.
  if (!program.empty() && program.front() != '/') __builtin_trap();
  return 0;
}
