// A scripted stand-in for the system look-ups: free space per folder as the test sets it
// (a folder without a setting has none, like a missing one), fixed standard folders, home
// folders and shortcut targets, a record of every program started, and a list of installed
// programs kept in memory. Any look-up can be made to throw, to show how failures travel.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/SystemServices.h"

namespace vorda::testing {

struct StartedProgram {
  std::string program;
  std::string argument;
};

class FakeSystemServices : public SystemServices {
 public:
  void SetSpace(const std::string& folder, std::uint64_t bytes);
  void SetSpaceQuery(const std::string& folder, SpaceQuery query);

  std::string programFilesFolder;
  std::string programsFolder;
  std::map<std::string, std::string> shortcutTargets;  // link path -> target
  std::string ownExecutablePath = "/installer/vorda-setup.exe";
  bool programFilesFolderThrows = false;
  bool programsFolderThrows = false;
  bool resolveShortcutThrows = false;
  std::vector<std::string> homeFolders;
  // The list of installed programs: where RegisterUninstallEntry puts the entry (empty: the
  // system keeps no such list), and the entries by where they stand.
  std::string uninstallEntryLocation;
  std::map<std::string, UninstallEntry> uninstallEntries;
  // The run ends (an IoError) right after the entry is written, as a run killed then.
  bool failAfterRegistering = false;

  const std::vector<StartedProgram>& Started() const { return started_; }
  const std::vector<std::string>& SpaceQueries() const { return spaceQueries_; }

  SpaceQuery AvailableSpace(const std::string& folder) override;
  std::string ProgramFilesFolder() override;
  std::string ProgramsFolder() override;
  std::string ResolveShortcut(const std::string& linkPath) override;
  std::string OwnExecutablePath() override { return ownExecutablePath; }
  void StartProgram(const std::string& program, const std::string& argument) override;
  std::vector<std::string> PlannedUninstallEntryLocations(const std::string&) override {
    if (uninstallEntryLocation.empty()) return {};
    return {uninstallEntryLocation};
  }
  std::string RegisterUninstallEntry(const UninstallEntry& entry) override;
  bool RemoveUninstallEntry(const std::string& location,
                            const std::string& installLocation) override;
  std::vector<std::string> HomeFolders() override { return homeFolders; }

 private:
  std::map<std::string, SpaceQuery> space_;
  std::vector<std::string> spaceQueries_;
  std::vector<StartedProgram> started_;
};

}  // namespace vorda::testing
