// A stand-in for the operating system's look-ups in the payload tests: the installer's
// own path is whatever the test built.
#pragma once

#include <string>

#include "platform/SystemServices.h"

namespace vorda::testing {

class FakeSystemServices : public SystemServices {
 public:
  explicit FakeSystemServices(std::string ownPath = {}) : ownPath_(std::move(ownPath)) {}
  void SetOwnExecutablePath(std::string path) { ownPath_ = std::move(path); }

  SpaceQuery AvailableSpace(const std::string&) override { return {}; }
  std::string ProgramFilesFolder() override { return {}; }
  std::string ProgramsFolder() override { return {}; }
  std::string ResolveShortcut(const std::string&) override { return {}; }
  std::string OwnExecutablePath() override { return ownPath_; }
  void StartProgram(const std::string&, const std::string&) override {}

 private:
  std::string ownPath_;
};

}  // namespace vorda::testing
