/*
 * Answers look-ups from what the test set beforehand and keeps calls in memory for it to read
 * back. Space is found by the exact folder string, shortcut targets by link path and uninstall
 * entries by location. A throw flag is looked at before the stored value, so setting a value does
 * not hide the failure.
 */
#include "tests/support/FakeSystemServices.h"

#include <stdexcept>

#include "platform/FileSystem.h"

namespace vorda::testing {

void FakeSystemServices::SetSpace(const std::string& folder, std::uint64_t bytes) {
  SetSpaceQuery(folder, SpaceQuery{SpaceQuery::Status::Available, bytes});
}

void FakeSystemServices::SetSpaceQuery(const std::string& folder, SpaceQuery query) {
  space_[folder] = query;
}

SpaceQuery FakeSystemServices::AvailableSpace(const std::string& folder) {
  // Noted before the look-up, so a folder without a setting shows up in SpaceQueries() too.
  spaceQueries_.push_back(folder);
  auto found = space_.find(folder);
  if (found == space_.end()) return SpaceQuery{SpaceQuery::Status::NoFolder, 0};
  return found->second;
}

std::string FakeSystemServices::ProgramFilesFolder() {
  if (programFilesFolderThrows) throw std::runtime_error("program-files look-up failed");
  return programFilesFolder;
}

std::string FakeSystemServices::ProgramsFolder() {
  if (programsFolderThrows) throw std::runtime_error("programs look-up failed");
  return programsFolder;
}

std::string FakeSystemServices::ResolveShortcut(const std::string& linkPath) {
  if (resolveShortcutThrows) throw std::runtime_error("shell link unavailable");
  auto found = shortcutTargets.find(linkPath);
  return found == shortcutTargets.end() ? std::string() : found->second;
}

void FakeSystemServices::StartProgram(const std::string& program, const std::string& argument) {
  started_.push_back({program, argument});
}

std::string FakeSystemServices::RegisterUninstallEntry(const UninstallEntry& entry) {
  if (uninstallEntryLocation.empty()) return {};
  // Stored before the failure below, so the entry stays behind although the caller never gets its
  // location. An entry already there is replaced.
  uninstallEntries[uninstallEntryLocation] = entry;
  if (failAfterRegistering) {
    throw IoError(IoErrorKind::Write, uninstallEntryLocation, "stopped after the entry");
  }
  return uninstallEntryLocation;
}

// An entry whose install folder differs stays in the list, and the answer is still true.
bool FakeSystemServices::RemoveUninstallEntry(const std::string& location,
                                              const std::string& installLocation) {
  auto found = uninstallEntries.find(location);
  if (found != uninstallEntries.end() && found->second.installLocation == installLocation) {
    uninstallEntries.erase(found);
  }
  return true;
}

}  // namespace vorda::testing
