#include "payload/PayloadDirectory.h"

#include "platform/Path.h"

namespace vorda {

std::optional<PayloadArchive> ReadPayloadDirectory(const std::string& installerPath,
                                                   InstallState& state, Environment& environment) {
  if (!environment.files.FileExists(installerPath)) return std::nullopt;
  // On the failure paths the file stays open until the run ends, like the rest of the
  // installation leaves it.
  state.InstallerFile = environment.files.OpenRead(installerPath);
  std::string fault;
  auto archive = ReadPayloadArchive(*state.InstallerFile, fault);
  if (!archive || !VerifyChunkChecksums(*state.InstallerFile, *archive, fault)) {
    environment.ui.MessageDialog(DamagedMessage(FileNamePart(installerPath), state.InstallLanguage),
                                 dkError, dbOk, state.InstallLanguage);
    return std::nullopt;
  }
  archive->chunksChecked = true;
  state.InstallerFile.reset();
  return archive;
}

}  // namespace vorda
