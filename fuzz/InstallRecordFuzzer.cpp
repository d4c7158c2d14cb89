// Fuzzes the install record's reader with arbitrary text, and once more with the text
// closed by its right checksum line, so that the line checks past the checksum are
// reached. A record that is read must name only plain relative paths and format to a
// text that reads back the same; an uninstall and a verify by it, in a memory file system
// where every recorded file holds what the record says, may remove nothing outside the
// folder the record lies in.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "lifecycle/InstallRecord.h"
#include "lifecycle/Uninstall.h"
#include "lifecycle/Verify.h"
#include "payload/Crc32.h"
#include "payload/PayloadEntry.h"
#include "payload/Product.h"
#include "platform/Path.h"
#include "tests/support/FakeSystemServices.h"
#include "tests/support/MemoryFileSystem.h"

namespace {

using namespace vorda;

// Enough files to reach every branch; more only slow the run down.
constexpr std::size_t MostFilesPlaced = 64;
const std::string Content = "x";

class QuietUserInterface : public UserInterface {
 public:
  int MessageDialog(const std::string&, TDialogKind, TDialogButtons buttons,
                    TLanguageCode) override {
    return (buttons & dbYes) ? idYes : idOk;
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

void CheckRecord(const InstallRecord& record) {
  for (const auto& folder : record.folders) {
    if (!IsPlainRelativePath(folder)) std::abort();
  }
  for (const auto& file : record.files) {
    if (!IsPlainRelativePath(file.path)) std::abort();
  }
  const std::string text = FormatInstallRecord(record);
  std::string fault;
  auto again = ParseInstallRecord(text, fault);
  if (!again || FormatInstallRecord(*again) != text) std::abort();
}

// The record placed in a folder of a memory file system beside files outside it that hold
// what the recorded files hold; an uninstall by it with the data purged, and a verify.
void UninstallBy(InstallRecord record) {
  std::string root(FileSystemRoot);
  RemoveTrailingSeparator(root);
  const std::string target = JoinPath(root, "target");
  const std::string inside = JoinPath(target, "");
  testing::MemoryFileSystem files;
  files.folders = {root, target, JoinPath(root, "outside")};
  files.files[JoinPath(root, "x")] = Content;
  files.files[JoinPath(JoinPath(root, "outside"), "x")] = Content;
  files.files[JoinPath(root, "target.txt")] = Content;
  record.target = target;
  if (record.files.size() > MostFilesPlaced) record.files.resize(MostFilesPlaced);
  for (auto& file : record.files) {
    file.size = Content.size();
    file.crc = CrcOf(Content);
    files.files[JoinPath(target, file.path)] = Content;
  }
  for (const auto& folder : record.folders) files.folders.insert(JoinPath(target, folder));
  files.files[JoinPath(target, InstallRecordName)] = FormatInstallRecord(record);

  std::map<std::string, std::string> outsideFiles;
  for (const auto& [path, bytes] : files.files) {
    if (!path.starts_with(inside)) outsideFiles[path] = bytes;
  }
  std::set<std::string> outsideFolders;
  for (const auto& folder : files.folders) {
    if (!folder.starts_with(inside) && folder != target) outsideFolders.insert(folder);
  }

  QuietUserInterface ui;
  testing::FakeSystemServices system;
  Environment environment{ui, files, system};
  (void)VerifyInstallation(target, std::nullopt, environment);
  UninstallChoices choices;
  choices.folder = target;
  choices.purge = true;
  choices.askQuestions = false;
  (void)RunUninstall(choices, environment);

  for (const auto& [path, bytes] : outsideFiles) {
    auto found = files.files.find(path);
    if (found == files.files.end() || found->second != bytes) std::abort();
  }
  for (const auto& folder : outsideFolders) {
    if (!files.folders.contains(folder)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string fault;
  if (auto record = ParseInstallRecord(text, fault)) CheckRecord(*record);

  std::string body(text);
  if (!body.empty() && body.back() != '\n') body += '\n';
  auto sealed = ParseInstallRecord(body + "checksum " + Hex8(CrcOf(body)) + "\n", fault);
  if (sealed) {
    CheckRecord(*sealed);
    UninstallBy(*sealed);
  }
  return 0;
}
