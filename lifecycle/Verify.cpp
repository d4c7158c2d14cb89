/*
 * Compares an installed folder with the record kept in it and turns the outcome into report lines
 * and a status. The checks go from the outside in: the path, the folder, the record, then the
 * recorded files, the uninstaller and the unfinished mark. A failure in the first three returns at
 * once with its own line. The status starts as NotInstalled, rises to Differences once a record is
 * found, even a damaged one, and becomes Intact only at the very end.
 */
#include "lifecycle/Verify.h"

#include "lifecycle/FolderTrust.h"
#include "lifecycle/RecordInFolder.h"
#include "lifecycle/RecordedFiles.h"
#include "payload/Product.h"
#include "platform/Path.h"

namespace vorda {

VerifyReport VerifyInstallation(const std::string& folderPath,
                                const std::optional<InstallerIdentity>& installer,
                                Environment& environment) {
  VerifyReport report;
  auto versionText = [](const std::string& version) {
    return version.empty() ? std::string("(no version)") : version;
  };
  if (auto refusal = ForeignPathRefusal(folderPath, environment.files, langEnglish)) {
    report.status = VerifyReport::Status::Refused;
    report.lines.push_back(*refusal);
    return report;
  }
  // A link to the folder, given as the folder, is followed as the user set it up.
  if (!environment.files.DirectoryExists(folderPath)) {
    report.lines.push_back("no installation in " + folderPath);
    return report;
  }
  std::unique_ptr<TargetFolder> folder;
  // The folder can vanish or deny access after the test above; the error then becomes a report
  // line and the status stays NotInstalled.
  try {
    folder = environment.files.OpenTargetFolder(folderPath);
  } catch (const IoError& error) {
    report.lines.push_back(error.what());
    return report;
  }
  RecordInFolder found = ReadRecordInFolder(*folder, folderPath, environment.files);
  if (found.status == RecordInFolder::Status::Missing) {
    report.lines.push_back("no installation in " + folderPath + " (no " +
                           std::string(InstallRecordName) + ")");
    return report;
  }
  report.status = VerifyReport::Status::Differences;
  if (found.status == RecordInFolder::Status::Damaged) {
    report.lines.push_back("damaged record " + JoinPath(folderPath, InstallRecordName) + ": " +
                           found.fault);
    return report;
  }
  const InstallRecord& record = found.record;
  std::size_t differences = 0;
  for (const auto& file : record.files) {
    // Stays null when the state is no difference. The texts end in a space because the path is
    // appended directly.
    const char* what = nullptr;
    switch (CheckRecordedFile(*folder, file)) {
      case RecordedFileState::Same:
        break;
      case RecordedFileState::Changed:
        // The product writes its data; an earlier version's file the user changed was
        // kept on purpose.
        if (!file.marked && !file.obsolete) what = "changed ";
        break;
      // Counts for marked and obsolete files too: their exemption covers changed content, not a
      // link in place of the file.
      case RecordedFileState::Link:
        what = "changed (a link) ";
        break;
      case RecordedFileState::NotAFile:
        what = "changed (not a file) ";
        break;
      // A marked file gets no exemption here: the product may change its data, but a missing data
      // file is a difference.
      case RecordedFileState::Missing:
        if (!file.obsolete) what = "missing ";
        break;
    }
    if (what) {
      report.lines.push_back(what + file.path);
      ++differences;
    }
  }
  // Only the kind of entry is looked at, not its content, so a folder under this name is reported
  // as missing too.
  if (folder->KindOf(std::string(UninstallerName)) != EntryKind::File) {
    report.lines.push_back("missing " + std::string(UninstallerName));
    ++differences;
  }
  if (record.unfinished) {
    // The files it placed count as the installation's, as they are what its journal says.
    report.lines.push_back("unfinished: the update to version " +
                           versionText(record.pendingVersion) + " stopped halfway after " +
                           std::to_string(found.placedByUnfinishedRun) +
                           " file(s); running an installer again repairs it");
    ++differences;
  }
  // The count covers files, uninstaller and unfinished update, so one changed file and no
  // uninstaller give "2 difference(s)". A mismatched installer is not counted: the summary can say
  // "intact" while the status remains Differences.
  std::string summary = std::string(ProductName) + " " + versionText(record.productVersion) +
                        " in " + folderPath + ": ";
  summary +=
      differences == 0 ? std::string("intact") : std::to_string(differences) + " difference(s)";
  report.lines.push_back(summary);
  bool otherVersion = false;
  if (installer) {
    // The hash decides, not the version: two different installers of the same version count as
    // different.
    otherVersion = installer->sha256 != record.installerSha256;
    report.lines.push_back(otherVersion ? "this installer (version " +
                                              versionText(installer->productVersion) +
                                              ") is not the one installed here"
                                        : "installed by this installer");
  }
  if (differences == 0 && !otherVersion) report.status = VerifyReport::Status::Intact;
  return report;
}

}  // namespace vorda
