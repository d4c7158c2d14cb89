// Checks an installation against its record: every recorded file is compared with what
// stands at its name (a marked file that changed is no difference: the product changes its
// data), and it tells whether the folder holds a given installer's version. It refuses a
// folder whose path another user controls, and writes nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Environment.h"

namespace vorda {

struct VerifyReport {
  // Refused: another user controls a part of the folder's path; nothing was looked at.
  enum class Status { Intact, Differences, NotInstalled, Refused };
  Status status = Status::NotInstalled;
  std::vector<std::string> lines;  // one per difference, then a summary
};

struct InstallerIdentity {
  std::string productVersion;  // may be empty
  std::string sha256;
};

// `installer`, when given, is the installer run: the folder must hold its installation
// to count as intact.
VerifyReport VerifyInstallation(const std::string& folder,
                                const std::optional<InstallerIdentity>& installer,
                                Environment& environment);

}  // namespace vorda
