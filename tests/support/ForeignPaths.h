// The real file system, except that the paths named here have a part that another user
// controls, as a link of theirs or a folder they may write into would make them: what the
// flows do with such a folder, on any platform and as any user.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "tests/support/NativeFileSystem.h"

namespace vorda::testing {

class ForeignPaths : public NativeFileSystem {
 public:
  // By the exact path asked about.
  std::map<std::string, ForeignPathPart> parts;

  std::optional<ForeignPathPart> ForeignPartOf(const std::string& path) override {
    auto found = parts.find(path);
    if (found == parts.end()) return std::nullopt;
    return found->second;
  }
};

}  // namespace vorda::testing
