// The exit status and the log's name of every outcome: what scripts, deployment tools and
// the list of installed programs read of a run, for installations and uninstalls alike.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/CommandLineRun.h"
#include "app/ExitStatus.h"

namespace vorda {
namespace {

// The status is the README's number itself, not the named constant: a constant and its
// use changed together would otherwise pass.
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
      {InstallOutcome::Installed, 0, "installed"},
      {InstallOutcome::Damaged, 2, "damaged"},
      {InstallOutcome::Refused, 3, "refused"},
      {InstallOutcome::NotEnoughSpace, 4, "not enough space"},
      {InstallOutcome::CannotWrite, 5, "could not write"},
      {InstallOutcome::FolderBusy, 6, "another installation into the folder is running"},
      {InstallOutcome::Cancelled, 9, "cancelled"},
  };
  ExpectDistinctRows(rows);
}

TEST(ExitStatusTest, EveryUninstallOutcomeHasItsStatusAndName) {
  const Row<UninstallOutcome> rows[] = {
      {UninstallOutcome::Removed, 0, "removed"},
      {UninstallOutcome::Refused, 3, "refused"},
      {UninstallOutcome::CannotWrite, 5, "could not remove"},
      {UninstallOutcome::FolderBusy, 6, "another installation into the folder is running"},
      {UninstallOutcome::Untrusted, 7, "record not trusted, nothing removed"},
      {UninstallOutcome::NotInstalled, 8, "not installed"},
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

// Every status of the README's table is one that some run can end with: the outcomes give
// all but the usage error, which the command line's parser gives; none is left over.
TEST(ExitStatusTest, TheOutcomesAndTheUsageErrorGiveEveryStatus) {
  const InstallOutcome installs[] = {InstallOutcome::Installed,   InstallOutcome::Damaged,
                                     InstallOutcome::Refused,     InstallOutcome::NotEnoughSpace,
                                     InstallOutcome::CannotWrite, InstallOutcome::FolderBusy,
                                     InstallOutcome::Cancelled};
  const UninstallOutcome uninstalls[] = {
      UninstallOutcome::Removed, UninstallOutcome::NotInstalled, UninstallOutcome::Untrusted,
      UninstallOutcome::Refused, UninstallOutcome::CannotWrite,  UninstallOutcome::FolderBusy};
  std::set<int> reached = {exitUsage};
  for (auto outcome : installs) reached.insert(ExitStatusOf(outcome));
  for (auto outcome : uninstalls) reached.insert(ExitStatusOf(outcome));
  EXPECT_EQ(reached, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

}  // namespace
}  // namespace vorda
