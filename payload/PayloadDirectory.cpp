#include "payload/PayloadDirectory.h"

#include <limits>

#include "payload/InstallState.h"
#include "payload/PayloadArchive.h"
#include "platform/Path.h"

namespace vorda {

std::string EntryName(const std::string& entry) {
  auto semicolon = entry.find(';');
  if (semicolon == std::string::npos) return {};
  return entry.substr(0, semicolon);
}

std::int64_t EntrySize(const std::string& entry) {
  auto semicolon = entry.find(';');
  std::size_t pos = semicolon == std::string::npos ? 0 : semicolon + 1;
  while (pos < entry.size() && entry[pos] == ' ') ++pos;
  constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (; pos < entry.size() && entry[pos] >= '0' && entry[pos] <= '9'; ++pos) {
    int digit = entry[pos] - '0';
    // A number too large for any file saturates; the chunk check rejects it.
    if (value > (limit - digit) / 10) return limit;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<PayloadDirectory> ReadPayloadDirectory(const std::string& installerPath,
                                                     Environment& environment) {
  if (!environment.files.FileExists(installerPath)) return std::nullopt;
  // On the failure paths the file stays open until the program ends, like the rest of
  // the installation leaves it.
  InstallerFile = environment.files.OpenRead(installerPath);
  std::string fault;
  auto archive = ReadPayloadArchive(*InstallerFile, fault);
  if (!archive || !VerifyChunkChecksums(*InstallerFile, *archive, fault)) {
    environment.ui.MessageDialog(DamagedMessage(FileNamePart(installerPath), InstallLanguage),
                                 dkError, dbOk, InstallLanguage);
    return std::nullopt;
  }
  InstallerFile.reset();
  return std::move(archive->directory);
}

}  // namespace vorda
