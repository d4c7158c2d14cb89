// Fixed names and settings of the product this installer installs. Nothing here is
// configurable at run time.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/Path.h"

namespace vorda {

inline constexpr std::string_view ProductName = "VORDA-Control";
inline constexpr std::string_view ProductFolder = "VORDA";
inline constexpr std::string_view ExistingDataMarker = "vorda.cfg";
inline constexpr std::string_view ProductProgram = "VORDA.exe";
inline constexpr std::string_view ProductProgramArgument = "/cg";
inline constexpr std::string_view ShortcutFolder = "V O R D A";
// The label of the product's shortcut; the file's name ends as the system's menu wants.
inline constexpr std::string_view ShortcutName = "VORDA Control";

// What every installation leaves in its target folder beside the payload: the record of
// what it installed, and the uninstaller (the installer program without its payload).
inline constexpr std::string_view InstallRecordName = "install-record.txt";
inline constexpr std::string_view UninstallerName =
    NativePathRules::ProgramSuffix.empty() ? "uninstall" : "uninstall.exe";
// The journal beside the record while an installation runs: one sealed line per file and
// folder put in place, so that a run that stops halfway leaves a record of what it placed.
inline constexpr std::string_view InstallJournalName = "install-journal.txt";
// The folder lock of a run, there only while the run lasts.
inline constexpr std::string_view FolderLockName = ".vorda-install-lock";
// Every name an installation gives its own files at the top of the target folder, on
// either platform (an installer made here may be read by the other platform's reader), with
// the temporary names the record and the uninstaller are first written under (TemporaryName:
// the last character replaced by "_"). No entry at the top of a payload may take one.
inline constexpr std::string_view OwnFileNames[] = {
    InstallRecordName, "install-record.tx_", "uninstall",        "uninstal_",
    "uninstall.exe",   "uninstall.ex_",      InstallJournalName, FolderLockName,
};
// The maker, as the list of installed programs names it.
inline constexpr std::string_view Publisher = "QUENTRA";

// The maker's web address for the product, named in the damaged-installer message.
inline constexpr std::string_view WebAddress = "www.quentra.example";

// The free space the target drive must offer; the messages call it "about 1.0MB".
inline constexpr std::int32_t MinimumFreeSpace = 1'000'000;

}  // namespace vorda
