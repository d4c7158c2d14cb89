// The common ground of the install-flow tests: a scripted window, real files in a fresh
// temporary folder, scripted system look-ups, and the state of one installation run.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dialog/Dialog.h"
#include "payload/InstallState.h"
#include "platform/Environment.h"
#include "tests/support/FakeSystemServices.h"
#include "tests/support/NativeFileSystem.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TempDir.h"

namespace vorda::testing {

class InstallFixture : public ::testing::Test {
 protected:
  // A folder below the test's temporary folder (named with "/"), made with its parents.
  std::string Folder(const std::string& name) {
    std::string path = dir / name;
    std::filesystem::create_directories(FsPath(path));
    return path;
  }

  // Puts product data (VORDA/vorda.cfg) under the folder.
  void PutMarker(const std::string& base) {
    auto folder = FsPath(base) / "VORDA";
    std::filesystem::create_directories(folder);
    WriteFileText(folder / "vorda.cfg", "data");
  }

  TempDir dir;
  ScriptedUserInterface ui;
  NativeFileSystem files;
  FakeSystemServices system;
  Environment environment{ui, files, system};
  InstallState state{langEnglish};
};

// The messages shown, each named by its role, and the browsers opened, in order; lets a
// table state a whole conversation in one line.
inline std::vector<std::string> Conversation(const ScriptedUserInterface& ui) {
  std::vector<std::string> steps;
  for (const auto& event : ui.Events()) {
    if (event.type == UiEvent::Type::Browse) {
      steps.push_back("browse");
    } else if (event.type == UiEvent::Type::Message) {
      const std::string& text = event.text;
      if (text.starts_with("Welches Verzeichnis?") || text.starts_with("Which directory?")) {
        steps.push_back("proposal");
      } else if (text.starts_with("Installation in ")) {
        steps.push_back("confirm");
      } else if (event.kind == dkWarning && event.buttons == (dbOk | dbCancel)) {
        steps.push_back("space");
      } else if (event.kind == dkWarning && event.buttons == (dbYes | dbNo)) {
        steps.push_back("data");
      } else if (text == "Installation vom Nutzer abgebrochen!" ||
                 text == "Installation aborted by user!") {
        steps.push_back("aborted");
      } else {
        steps.push_back("message: " + text);
      }
    }
  }
  return steps;
}

}  // namespace vorda::testing
