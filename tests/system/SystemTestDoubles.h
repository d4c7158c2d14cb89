// What the whole-installation tests share: this machine's system look-ups with the user's
// folders and the running program's own path moved into the test's folder, and an
// environment variable set for the programs a test starts.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/posix/PosixSystemServices.h"

namespace vorda::testing {

// The system look-ups of this machine, with the user's data folder and home and the
// program's own path (the installer, or the uninstaller it left) the test's.
class TestSystem : public PosixSystemServices {
 public:
  TestSystem(std::string dataHome, std::string home, std::string ownPath)
      : PosixSystemServices(
            [this](const char* name) -> const char* {
              if (std::string_view(name) == "XDG_DATA_HOME") return dataHome_.c_str();
              if (std::string_view(name) == "HOME") return home_.c_str();
              return nullptr;
            },
            false),
        dataHome_(std::move(dataHome)),
        home_(std::move(home)),
        ownPath_(std::move(ownPath)) {}

  std::string OwnExecutablePath() override { return ownPath_; }
  std::string OwnExecutableToRead() override { return ownPath_; }

 private:
  std::string dataHome_;
  std::string home_;
  std::string ownPath_;
};

// Sets an environment variable for the programs this test starts, and puts the old value
// back at the end.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace vorda::testing
