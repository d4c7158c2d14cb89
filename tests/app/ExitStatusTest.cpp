// The exit status and the log's name of every outcome: what scripts, deployment tools and
// the list of installed programs read of a run, for installations and uninstalls alike.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/CommandLineRun.h"

namespace vorda {
namespace {

template <typename Outcome>
struct Row {
  Outcome outcome;
  int status;
  const char* name;
};

// Every row's status and name as expected; no two outcomes share a status or a name, so
// that a script and a reader of the log can tell each outcome apart.
template <typename Outcome, std::size_t N>
void ExpectDistinctRows(const Row<Outcome> (&rows)[N]) {
  std::set<int> statuses;
  std::set<std::string> names;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ExitStatusOf(row.outcome), row.status);
    EXPECT_STREQ(OutcomeName(row.outcome), row.name);
    EXPECT_TRUE(statuses.insert(ExitStatusOf(row.outcome)).second) << "status told twice";
    EXPECT_TRUE(names.insert(OutcomeName(row.outcome)).second) << "name told twice";
  }
}

TEST(ExitStatusTest, EveryInstallOutcomeHasItsStatusAndName) {
  const Row<InstallOutcome> rows[] = {
      {InstallOutcome::Installed, exitInstalled, "installed"},
      {InstallOutcome::Damaged, exitDamaged, "damaged"},
      {InstallOutcome::Refused, exitRefused, "refused"},
      {InstallOutcome::Cancelled, exitCancelled, "cancelled"},
      {InstallOutcome::NotEnoughSpace, exitNoSpace, "not enough space"},
      {InstallOutcome::CannotWrite, exitCannotWrite, "could not write"},
      {InstallOutcome::FolderBusy, exitFolderBusy,
       "another installation into the folder is running"},
  };
  ExpectDistinctRows(rows);
}

TEST(ExitStatusTest, EveryUninstallOutcomeHasItsStatusAndName) {
  const Row<UninstallOutcome> rows[] = {
      {UninstallOutcome::Removed, exitInstalled, "removed"},
      {UninstallOutcome::NotInstalled, exitNotInstalled, "not installed"},
      {UninstallOutcome::Untrusted, exitDifferences, "record not trusted, nothing removed"},
      {UninstallOutcome::Refused, exitRefused, "refused"},
      {UninstallOutcome::CannotWrite, exitCannotWrite, "could not remove"},
      {UninstallOutcome::FolderBusy, exitFolderBusy,
       "another installation into the folder is running"},
  };
  ExpectDistinctRows(rows);
}

TEST(ExitStatusTest, TheStatusesKeepTheirNumbers) {
  // Scripts and deployment tools compare the numbers themselves; 0-6 predate 7 to 9.
  const int statuses[] = {exitInstalled,    exitUsage,       exitDamaged,    exitRefused,
                          exitNoSpace,      exitCannotWrite, exitFolderBusy, exitDifferences,
                          exitNotInstalled, exitCancelled};
  for (int i = 0; i < static_cast<int>(std::size(statuses)); ++i) {
    EXPECT_EQ(statuses[i], i);
  }
}

}  // namespace
}  // namespace vorda
