#include "demo/ProgramGroup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "payload/Product.h"
#include "platform/posix/DesktopEntry.h"

namespace vorda::demo {
namespace {

constexpr const char* IconFile = "VORDA.png";

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
  throw std::runtime_error("cannot " + what + " " + path + ": " + std::strerror(error));
}

// Writes the whole text to a new file beside `path` and renames it into place, so a reader
// sees the old entry or the new one, and a second run replaces the first entry.
void ReplaceFile(const std::string& path, const std::string& text) {
  std::string temporary = path.substr(0, path.rfind('/') + 1) + ".VORDA Control.XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) Fail("create", temporary, errno);
  int error = 0;
  std::size_t written = 0;
  while (error == 0 && written < text.size()) {
    ssize_t got = ::write(fd, text.data() + written, text.size() - written);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got > 0) written += static_cast<std::size_t>(got);
  }
  // mkstemp makes the file readable by its owner only; menus of the same user need no
  // more, but other readers of the data folder expect the usual rights.
  if (error == 0 && ::fchmod(fd, 0644) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    Fail("write", path, error);
  }
}

}  // namespace

std::string MakeProgramGroup(SystemServices& system, const std::string& program) {
  std::string programs = system.ProgramsFolder();
  if (programs.empty()) {
    throw std::runtime_error("no programs folder: neither XDG_DATA_HOME nor HOME is set");
  }
  std::string group = programs + std::string(ShortcutFolder);
  std::string entryPath = group + "/" + system.ShortcutFileNames(ShortcutName).front();

  std::string folder = program.substr(0, program.rfind('/'));
  std::string icon = folder + "/" + IconFile;
  struct stat info {};
  if (::stat(icon.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) icon.clear();
  auto text = DesktopEntryText({std::string(ShortcutName), program, folder, icon});
  if (!text) {
    throw std::runtime_error("a desktop entry cannot name the program " + program +
                             " (not UTF-8 or holds control characters)");
  }

  std::error_code error;
  std::filesystem::create_directories(group, error);
  if (error) Fail("create the folder", group, error.value());
  ReplaceFile(entryPath, *text);
  return entryPath;
}

}  // namespace vorda::demo
