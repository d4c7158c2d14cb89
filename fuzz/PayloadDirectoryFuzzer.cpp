// Fuzzes the payload directory reader with whole installer files, and installs whatever
// it accepts into a memory file system: nothing may crash or hang, and no file or folder
// may be made outside the target folder.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "payload/PayloadDirectory.h"
#include "payload/PayloadInstaller.h"
#include "tests/support/FakeSystemServices.h"
#include "tests/support/MemoryFileSystem.h"

namespace {

using namespace vorda;

constexpr const char* Installer = "/in/setup.exe";
constexpr const char* Target = "/target";
// Expansions may declare up to 4 GB; the memory disk is full long before.
constexpr std::size_t DiskSize = 1 << 20;

// Aborts on any path outside the target folder (or one that climbs out of it).
void CheckInside(const std::string& path) {
  std::string prefix = std::string(Target) + "/";
  if (path.rfind(prefix, 0) != 0 || path.find("/../") != std::string::npos ||
      path.find("/./") != std::string::npos || path.find("//") != std::string::npos ||
      path.ends_with("/..") || path.ends_with("/.")) {
    std::abort();
  }
}

class QuietUserInterface : public UserInterface {
 public:
  int MessageDialog(const std::string&, TDialogKind, TDialogButtons buttons,
                    TLanguageCode) override {
    return (buttons & dbCancel) ? idCancel : idOk;
  }
  void SetYesCaption(const std::string&) override {}
  void ShowProgress(const std::string&, int, TLanguageCode, ProgressKind) override {}
  void SetProgress(int) override {}
  void HideProgress() override {}
  void ProcessMessages() override {}
  void SetCursor(CursorShape) override {}
  std::optional<std::string> BrowseForFolder(const std::string&, const std::string&) override {
    return std::nullopt;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  testing::MemoryFileSystem files;
  files.Put(Installer, {data, size});
  files.diskSize = DiskSize;
  files.beforeWrite = CheckInside;
  QuietUserInterface ui;
  testing::FakeSystemServices system;
  system.ownExecutablePath = Installer;
  Environment environment{ui, files, system};
  InstallState state(langEnglish);
  auto directory = ReadPayloadDirectory(Installer, state, environment);
  if (directory) {
    for (const auto& entry : directory->directory) {
      (void)EntryName(entry);
      (void)EntrySize(entry);
    }
    try {
      InstallPayload(*directory, Target, langEnglish, state, environment);
    } catch (const IoError&) {
      // A full memory disk while copying a chunk: the installation reports it this way.
    }
  }
  return 0;
}
