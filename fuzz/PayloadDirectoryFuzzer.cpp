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

namespace {

using namespace vorda;

constexpr const char* Installer = "/in/setup.exe";
constexpr const char* Target = "/target";
// Expansions may declare up to 4 GB; the memory disk is full long before.
constexpr std::size_t DiskSize = 1 << 20;

class MemoryFileSystem : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  std::size_t used = 0;

  class Input : public InputFile {
   public:
    explicit Input(std::string bytes) : bytes_(std::move(bytes)) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
      std::size_t n = position_ < bytes_.size() ? std::min(size, bytes_.size() - position_) : 0;
      std::memcpy(buffer, bytes_.data() + position_, n);
      position_ += n;
      return n;
    }
    void Seek(std::uint64_t offset) override { position_ = static_cast<std::size_t>(offset); }
    std::uint64_t Size() override { return bytes_.size(); }

   private:
    std::string bytes_;
    std::size_t position_ = 0;
  };

  class Output : public OutputFile {
   public:
    Output(MemoryFileSystem& owner, std::string path) : owner_(owner), path_(std::move(path)) {}
    void Write(const std::uint8_t* data, std::size_t size) override {
      if (owner_.used + size > DiskSize) throw IoError(IoErrorKind::DiskFull, path_, "disk full");
      owner_.used += size;
      owner_.files[path_].append(reinterpret_cast<const char*>(data), size);
    }
    void Close() override {}

   private:
    MemoryFileSystem& owner_;
    std::string path_;
  };

  static void CheckInside(const std::string& path) {
    if (path == Installer) return;
    std::string prefix = std::string(Target) + "/";
    if (path.rfind(prefix, 0) != 0 || path.find("/../") != std::string::npos ||
        path.find("/./") != std::string::npos || path.find("//") != std::string::npos ||
        path.ends_with("/..") || path.ends_with("/.")) {
      std::abort();
    }
  }

  std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
    auto found = files.find(path);
    if (found == files.end()) throw IoError(IoErrorKind::CannotOpen, path, "missing");
    return std::make_unique<Input>(found->second);
  }
  std::unique_ptr<OutputFile> Create(const std::string& path) override {
    CheckInside(path);
    files[path].clear();
    return std::make_unique<Output>(*this, path);
  }
  bool FileExists(const std::string& path) override { return files.count(path) != 0; }
  bool DirectoryExists(const std::string&) override { return true; }
  bool CreateDirectory(const std::string& path) override {
    CheckInside(path);
    return true;
  }
  bool RemoveFile(const std::string& path) override { return files.erase(path) != 0; }
};

class QuietUserInterface : public UserInterface {
 public:
  int MessageDialog(const std::string&, TDialogKind, TDialogButtons buttons,
                    TLanguageCode) override {
    return (buttons & dbCancel) ? idCancel : idOk;
  }
  void ShowProgress(const std::string&, int, TLanguageCode) override {}
  void SetProgress(int) override {}
  void HideProgress() override {}
  void ProcessMessages() override {}
  void SetCursor(CursorShape) override {}
  std::optional<std::string> BrowseForFolder(const std::string&, const std::string&) override {
    return std::nullopt;
  }
};

class FixedSystem : public SystemServices {
 public:
  SpaceQuery AvailableSpace(const std::string&) override { return {}; }
  std::string ProgramFilesFolder() override { return {}; }
  std::string ProgramsFolder() override { return {}; }
  std::string ResolveShortcut(const std::string&) override { return {}; }
  std::string OwnExecutablePath() override { return Installer; }
  void StartProgram(const std::string&, const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryFileSystem files;
  files.files[Installer] = std::string(reinterpret_cast<const char*>(data), size);
  QuietUserInterface ui;
  FixedSystem system;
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
