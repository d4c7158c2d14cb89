// The shell, registry and kernel look-ups of the installer on Windows. The registry is
// only read; a key that cannot be opened gives an empty folder, a value of a type other
// than text raises std::runtime_error. Reading a shortcut needs COM on the calling thread
// (ComApartment); without the shell-link object it raises std::runtime_error.
#pragma once

#include "platform/SystemServices.h"

namespace vorda {

class Win32SystemServices : public SystemServices {
 public:
  SpaceQuery AvailableSpace(const std::string& folder) override;
  std::string ProgramFilesFolder() override;
  std::string ProgramsFolder() override;
  std::string ResolveShortcut(const std::string& linkPath) override;
  std::string OwnExecutablePath() override;
  void StartProgram(const std::string& program, const std::string& argument) override;
};

}  // namespace vorda
