// Feeds arbitrary bytes to the desktop-entry reader that stands in for shortcut files, and
// takes them as a program path for the writer: whatever entry is written for a path must
// start exactly that path.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/posix/DesktopEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string program = vorda::DesktopEntryProgram(text);
  // Whatever is returned is an absolute path or nothing.
  if (!program.empty() && program.front() != '/') __builtin_trap();

  std::string path = "/" + std::string(text);
  auto entry = vorda::DesktopEntryText({"VORDA Control", path, path, path});
  if (entry && vorda::DesktopEntryProgram(*entry) != path) __builtin_trap();
  return 0;
}
