// Runs a program as a child process the way a script or a deployment tool does: its
// standard output and error caught in files, its exit status waited for. Each platform
// has its own file (support/posix/ChildProcess.cpp, support/win32/ChildProcess.cpp).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vorda::testing {

struct ChildResult {
  int status = -1;  // the exit status; -1 when the child did not exit normally
  std::string out;
  std::string err;
};

// Runs `program` with `arguments` (UTF-8) in the folder `folder`; its output is caught
// outside that folder, so the folder holds only what the child wrote itself. `environment` holds
// "NAME=value" settings: on POSIX they are the child's whole environment (so DISPLAY is
// absent unless named); on Windows they are added to the inherited one.
ChildResult RunChild(const std::filesystem::path& program,
                     const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                     const std::vector<std::string>& environment);

}  // namespace vorda::testing
