// Runs part of a test as an ordinary user. Root may write into any folder and enter any
// folder, so what a user without permission meets (a folder that may not be written, one
// that may not be entered) is asked in a child process that has dropped to nobody when the
// test runs as root, as it does on a build server; anyone else is an ordinary user already
// and asks in a child all the same. The body must only find things out and return them as
// text: a failed expectation in the child would not reach the test.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace vorda::testing {

struct OrdinaryUserRun {
  bool ran = false;     // the body ran to its end as an ordinary user
  std::string result;   // what it returned
  std::string problem;  // why it did not run, or how it ended
};

OrdinaryUserRun RunAsOrdinaryUser(const std::function<std::string()>& body);

// Lets every user pass through `folder` (search permission), as the folders above one that
// an ordinary user is to reach must allow; a temporary folder is its owner's alone.
void LetEveryoneThrough(const std::filesystem::path& folder);

}  // namespace vorda::testing
