// The shell, registry and kernel look-ups of the installer on Windows. The folder look-ups
// only read the registry; a key that cannot be opened gives an empty folder, a value of a
// type other than text raises std::runtime_error. Reading a shortcut needs COM on the
// calling thread (ComApartment); without the shell-link object it raises
// std::runtime_error.
//
// The one key written is the product's entry in the list Apps & features shows, in the
// registry's 64-bit view, where the 32-bit and the 64-bit installer both put it: under
// HKEY_LOCAL_MACHINE when the process runs elevated and installs into the program-files
// folder, under HKEY_CURRENT_USER otherwise. Its location reads
// "HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VORDA-Control" (or HKCU);
// removal accepts no other location, so a record cannot name any other key to delete.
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
  std::string RegisterUninstallEntry(const UninstallEntry& entry) override;
  std::vector<std::string> PlannedUninstallEntryLocations(
      const std::string& installLocation) override;
  bool RemoveUninstallEntry(const std::string& location,
                            const std::string& installLocation) override;
  std::vector<std::string> HomeFolders() override;
};

}  // namespace vorda
