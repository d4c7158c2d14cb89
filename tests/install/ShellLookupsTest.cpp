/*
 * Checks how an earlier installation is found through the product's shortcut: the result is the
 * program's path when shortcut and target file both exist, and an empty string in the failing
 * set-ups tried here. A test lays files under `dir`, tells the fake `system` where the programs
 * folder is and what the shortcut resolves to, then calls FindPreviousInstallation. The shortcut
 * file holds plain text, so its target comes from `shortcutTargets`, keyed by the link's path.
 */
#include "install/ShellLookups.h"

#include "tests/install/InstallFixture.h"
#include "tests/support/CurrentFolder.h"

namespace vorda::testing {
namespace {

class ShellLookupsTest : public InstallFixture {
 protected:
  // The programs folder with the product's shortcut in it, pointing at `target`.
  std::string PutShortcut(const std::string& target) {
    std::string programs = Folder("applications") + "/"_native;
    Folder("applications/V O R D A");
    std::string link = programs + "V O R D A/VORDA Control.lnk"_native;
    WriteFileText(link, "shortcut");
    system.programsFolder = programs;
    system.shortcutTargets[link] = target;
    return link;
  }
};

TEST_F(ShellLookupsTest, FindPreviousInstallationNeedsTheShortcutAndItsTarget) {
  std::string program = Folder("old/VORDA") + "/VORDA.exe"_native;
  WriteFileText(program, "program");
  struct Case {
    const char* name;
    bool shortcut;
    std::string target;
    std::string expected;
  } cases[] = {
      {"the target exists", true, program, program},
      {"no shortcut", false, program, ""},
      {"the target is gone", true, dir / "old/VORDA/gone.exe", ""},
      {"the shortcut resolves to nothing", true, "", ""},
      {"the target is a folder", true, dir / "old/VORDA", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Otherwise the shortcut left by "the target exists" would still be there when "no shortcut"
    // runs.
    std::filesystem::remove_all(dir.Path() / "applications");
    system.shortcutTargets.clear();
    system.programsFolder = Folder("applications") + "/"_native;
    if (c.shortcut) PutShortcut(c.target);
    EXPECT_EQ(FindPreviousInstallation(environment), c.expected);
  }
  EXPECT_TRUE(ui.Events().empty());
}

TEST_F(ShellLookupsTest, FindPreviousInstallationSwallowsEveryFailure) {
  std::string program = Folder("old/VORDA") + "/VORDA.exe"_native;
  WriteFileText(program, "program");
  PutShortcut(program);
  // Shows that the set-up works, so the empty results below come from the thrown failures.
  ASSERT_EQ(FindPreviousInstallation(environment), program);

  system.resolveShortcutThrows = true;
  EXPECT_EQ(FindPreviousInstallation(environment), "");
  system.resolveShortcutThrows = false;
  system.programsFolderThrows = true;
  EXPECT_EQ(FindPreviousInstallation(environment), "");
  EXPECT_TRUE(ui.Events().empty());
}

TEST_F(ShellLookupsTest, WithoutAProgramsFolderNoShortcutIsLookedFor) {
  // A shortcut planted in the folder the installer runs from must not choose the target.
  std::string program = Folder("planted") + "/VORDA.exe"_native;
  WriteFileText(program, "program");
  Folder("cwd/V O R D A");
  WriteFileText(dir / "cwd/V O R D A/VORDA Control.lnk", "shortcut");
  system.programsFolder = "";
  system.shortcutTargets["V O R D A/VORDA Control.lnk"_native] = program;
  // An empty programs folder joined to the shortcut's relative name gives a path that exists from
  // here; the lookup must not follow it.
  CurrentFolder inside(dir / "cwd");
  EXPECT_EQ(FindPreviousInstallation(environment), "");
}

TEST_F(ShellLookupsTest, ATargetWithoutAFolderIsNoInstallation) {
  Folder("cwd");
  WriteFileText(dir / "cwd/VORDA.exe", "program");
  PutShortcut("VORDA.exe");
  // From here the bare name "VORDA.exe" is an existing file, yet the answer is empty because the
  // name carries no folder.
  CurrentFolder inside(dir / "cwd");
  EXPECT_EQ(FindPreviousInstallation(environment), "");
}

}  // namespace
}  // namespace vorda::testing
