/*
 * Checks the Windows implementation of the system services against the real platform: folder
 * look-ups, shortcuts, free disk space, starting a program, the uninstall entry and the list of
 * home folders. Registry tests redirect a predefined root of this process to a scratch key, run
 * the code under test and read the result back through that same root, so the redirection has to
 * be in force before the call and during the reading. File tests work in a temporary folder. The
 * uninstall tests share a fixture whose members are built in a fixed order, because the real
 * program-files folder must be read before HKLM is replaced.
 */
#include "platform/win32/Win32SystemServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/win32/ComApartment.h"
#include "platform/win32/ComRef.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowsApi.h"
#include "tests/platform/win32/UninstallKey.h"
#include "tests/support/TempDir.h"

// After windows.h.
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace vorda {
namespace {

using testing::TempDir;
using testing::Utf8;
using win32::ToUtf8;
using win32::ToWide;

// Asks for the folder's current location, not its default one. The shell's answer carries no
// trailing separator, so callers comparing it with a look-up add one. A failed call is recorded
// without ending the test, since ASSERT cannot be used in a function that returns a value.
std::string KnownFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  EXPECT_EQ(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  return ToUtf8(path);
}

// The real look-ups, compared with the shell's own answer for the same folders.
TEST(Win32SystemServicesTest, FoldersFromTheRegistryMatchTheShell) {
  Win32SystemServices system;
  EXPECT_EQ(system.ProgramFilesFolder(), KnownFolder(CSIDL_PROGRAM_FILES) + "\\");
  EXPECT_EQ(system.ProgramsFolder(), KnownFolder(CSIDL_PROGRAMS) + "\\");
}

// Points a predefined root at a throw-away key of our own for the life of the object, so
// the look-ups can be fed every kind of value without touching the real settings.
class RegistryStandIn {
 public:
  // A volatile stand-in goes with the session even if the test does not end; only a
  // lasting one can hold the lasting keys the code under test makes.
  enum class Keys { Volatile, Lasting };
  explicit RegistryStandIn(HKEY root, Keys keys = Keys::Volatile) : root_(root) {
    options_ = keys == Keys::Volatile ? REG_OPTION_VOLATILE : REG_OPTION_NON_VOLATILE;
    static int made = 0;
    name_ = L"Software\\VordaTest-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
            std::to_wstring(::GetTickCount()) + L"-" + std::to_wstring(++made);
    EXPECT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, name_.c_str(), 0, nullptr, options_,
                                KEY_ALL_ACCESS, nullptr, &key_, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(::RegOverridePredefKey(root_, key_), ERROR_SUCCESS);
  }
  ~RegistryStandIn() {
    ::RegOverridePredefKey(root_, nullptr);
    ::RegCloseKey(key_);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str());
  }

  // The registry wants the size in bytes with the terminating null counted: a text of 2 characters
  // is stored as (2 + 1) * 2 = 6 bytes.
  void SetText(const wchar_t* path, const wchar_t* name, DWORD type, const std::wstring& text) {
    HKEY key = Create(path);
    ::RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
  }
  void SetNumber(const wchar_t* path, const wchar_t* name, DWORD value) {
    HKEY key = Create(path);
    ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    ::RegCloseKey(key);
  }
  // Leaves a key that exists but holds no values, which the look-ups must tell apart from a key
  // that is absent.
  void MakeKey(const wchar_t* path) { ::RegCloseKey(Create(path)); }

 private:
  HKEY Create(const wchar_t* path) {
    HKEY key = nullptr;
    EXPECT_EQ(
        ::RegCreateKeyExW(key_, path, 0, nullptr, options_, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    return key;
  }

  HKEY root_;
  // Stays open for the object's life, because the override and every Create call work through it.
  HKEY key_ = nullptr;
  DWORD options_ = REG_OPTION_VOLATILE;
  // Kept so the destructor can delete the whole tree by name after closing the handle.
  std::wstring name_;
};

constexpr const wchar_t* ShellFolders =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const wchar_t* CurrentVersion = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

TEST(Win32SystemServicesTest, RegistryValuesAndTheirAbsence) {
  enum class Setup { Text, ExpandText, NoValue, NoKey, Number };
  struct Case {
    const char* label;
    Setup setup;
    std::wstring value;
    std::string expected;  // ignored for Number, which must raise
  } cases[] = {
      {"text", Setup::Text, L"D:\\Pr\u00f6gramme \u20ac", "D:\\Pr\xC3\xB6gramme \xE2\x82\xAC\\"},
      {"expandable text is not expanded", Setup::ExpandText, L"%USERPROFILE%\\P",
       "%USERPROFILE%\\P\\"},
      {"missing value reads as empty", Setup::NoValue, L"", "\\"},
      {"missing key gives nothing", Setup::NoKey, L"", ""},
      {"a number is not a folder", Setup::Number, L"", ""},
  };
  // The member pointer lets the same five cases run against both look-ups, ten runs in all, each
  // with its own root, key and value name.
  struct Place {
    HKEY root;
    const wchar_t* key;
    const wchar_t* value;
    std::string (Win32SystemServices::*lookUp)();
  } places[] = {
      {HKEY_CURRENT_USER, ShellFolders, L"Programs", &Win32SystemServices::ProgramsFolder},
      {HKEY_LOCAL_MACHINE, CurrentVersion, L"ProgramFilesDir",
       &Win32SystemServices::ProgramFilesFolder},
  };
  // One object serves every run, so a look-up that remembered its first answer would fail the
  // later cases.
  Win32SystemServices system;
  for (const auto& place : places) {
    for (const auto& c : cases) {
      SCOPED_TRACE(ToUtf8(place.value) + ": " + c.label);
      RegistryStandIn registry(place.root);
      switch (c.setup) {
        case Setup::Text:
          registry.SetText(place.key, place.value, REG_SZ, c.value);
          break;
        case Setup::ExpandText:
          registry.SetText(place.key, place.value, REG_EXPAND_SZ, c.value);
          break;
        case Setup::NoValue:
          registry.MakeKey(place.key);
          break;
        case Setup::NoKey:
          break;
        case Setup::Number:
          registry.SetNumber(place.key, place.value, 42);
          break;
      }
      if (c.setup == Setup::Number) {
        EXPECT_THROW((system.*place.lookUp)(), std::runtime_error);
      } else {
        EXPECT_EQ((system.*place.lookUp)(), c.expected);
      }
    }
  }
}

// Makes a shortcut the way the shell does, through IShellLinkW and IPersistFile.
void MakeShortcut(const std::wstring& linkPath, const std::wstring& target) {
  // Needs COM initialised on the calling thread. A failed ASSERT leaves only this helper, and the
  // calling test then goes on without a usable link.
  win32::ComRef<IShellLinkW> link;
  ASSERT_EQ(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               link.Out()),
            S_OK);
  ASSERT_EQ(link->SetPath(target.c_str()), S_OK);
  // The arguments are stored apart from the target, and the test expects ResolveShortcut to return
  // the target alone.
  ASSERT_EQ(link->SetArguments(L"/cg"), S_OK);
  win32::ComRef<IPersistFile> file;
  // Saving to disk belongs to another interface of the same object, so the link is asked for it
  // once it has been filled in.
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, file.Out()), S_OK);
  ASSERT_EQ(file->Save(linkPath.c_str(), TRUE), S_OK);
}

TEST(Win32SystemServicesTest, ShortcutsReadBack) {
  // Declared first so that it is destroyed last: the apartment has to be there for both making and
  // resolving the shortcuts.
  win32::ComApartment com;
  ASSERT_TRUE(com.Initialised());
  TempDir dir;
  Win32SystemServices system;
  std::wstring folder = dir.Path().wstring() + L"\\V O R D A \u00c4";
  ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
  // Names inside the ANSI code page: Wine keeps a shortcut's target in it.
  std::wstring target = folder + L"\\VORDA \u00fc\u00df \u20ac.exe";
  // The temporary stream is closed at the end of the statement, so the file is complete on disk
  // before the shortcut is made and no open handle hinders its deletion later.
  std::ofstream(std::filesystem::path(target)).put('x');
  std::wstring link = folder + L"\\VORDA Control.lnk";
  MakeShortcut(link, target);

  EXPECT_EQ(system.ResolveShortcut(ToUtf8(link)), ToUtf8(target));

  // The shortcut keeps its stored path when its target is gone.
  ASSERT_TRUE(::DeleteFileW(target.c_str()));
  EXPECT_EQ(system.ResolveShortcut(ToUtf8(link)), ToUtf8(target));

  // What cannot be loaded gives nothing.
  EXPECT_EQ(system.ResolveShortcut(ToUtf8(folder + L"\\missing.lnk")), "");
  std::ofstream(std::filesystem::path(folder + L"\\garbage.lnk")) << "not a shortcut";
  EXPECT_EQ(system.ResolveShortcut(ToUtf8(folder + L"\\garbage.lnk")), "");
}

TEST(Win32SystemServicesTest, ShortcutsNeedCom) {
  Win32SystemServices system;
  bool raised = false;
  // A fresh thread has no COM apartment.
  std::thread([&] {
    // The exception has to be caught inside the thread, since one leaving the thread function
    // would end the whole process. The message must contain the path, so a failure can be traced
    // to its shortcut.
    try {
      system.ResolveShortcut("C:\\x.lnk");
    } catch (const std::runtime_error& error) {
      raised = std::string(error.what()).find("C:\\x.lnk") != std::string::npos;
    }
  }).join();
  // Read only after join, which makes the thread's write to the flag visible here without an
  // atomic.
  EXPECT_TRUE(raised);
}

TEST(Win32SystemServicesTest, AvailableSpace) {
  TempDir dir;
  Win32SystemServices system;
  std::string folder = Utf8(dir.Path());
  SpaceQuery query = system.AvailableSpace(folder);
  ASSERT_EQ(query.status, SpaceQuery::Status::Available);
  // The available figure is what an ordinary process may use, which can be less than all the free
  // space on the volume.
  auto reference = std::filesystem::space(dir.Path()).available;
  // Others write to the same disk meanwhile; the two figures agree to within 64 MB.
  auto difference = query.bytes > reference ? query.bytes - reference : reference - query.bytes;
  EXPECT_LT(difference, 64u << 20) << query.bytes << " against " << reference;
  EXPECT_GT(query.bytes, 0u);

  std::ofstream(dir.Path() / "file.txt") << "x";
  // An absent path, a path to a plain file and an empty string must all be reported as no folder,
  // not as a folder with zero bytes.
  for (const std::string& notAFolder :
       {folder + "\\missing", folder + "\\file.txt", std::string()}) {
    SCOPED_TRACE(notAFolder);
    EXPECT_EQ(system.AvailableSpace(notAFolder).status, SpaceQuery::Status::NoFolder);
  }
}

TEST(Win32SystemServicesTest, OwnExecutablePathNamesThisProgram) {
  Win32SystemServices system;
  std::string own = system.OwnExecutablePath();
  // The UTF-8 path is widened first, because a path built from a narrow string would be read in
  // the ANSI code page.
  EXPECT_TRUE(std::filesystem::is_regular_file(ToWide(own)));
  // Ties the test to the name of the test executable; renaming that program means changing this
  // line.
  EXPECT_EQ(std::filesystem::path(ToWide(own)).filename(), L"win32_platform_tests.exe");
}

// Tries to open the file every 50 ms until the limit and returns what it holds at the first
// successful open, so the writer must have its text complete by the time the file can be opened.
// Running out of time gives a marker text, which shows up in the failed comparison.
std::string WaitForText(const std::wstring& path, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (in) {
      std::stringstream text;
      text << in.rdbuf();
      return text.str();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "(not started)";
}

TEST(Win32SystemServicesTest, StartProgramQuotesThePathAndDoesNotWait) {
  TempDir dir;
  Win32SystemServices system;
  // The probe program is looked for beside the test executable, so both have to be built into the
  // same folder.
  std::wstring probe =
      std::filesystem::path(ToWide(system.OwnExecutablePath())).parent_path().wstring() +
      L"\\win32_argument_probe.exe";
  // The space would split an unquoted command line after "Probe", and the last letters check that
  // the path travels as wide text.
  std::wstring folder = dir.Path().wstring() + L"\\Probe Firma \u00c4\u03a9";
  ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
  std::wstring program = folder + L"\\VORDA.exe";
  ASSERT_TRUE(::CopyFileW(probe.c_str(), program.c_str(), FALSE));

  system.StartProgram(ToUtf8(program), "/cg");
  // It returned while the program still waits for its go: no result yet.
  EXPECT_FALSE(std::filesystem::exists(folder + L"\\started.txt"));
  // The probe waits for this file, which keeps the check above from depending on how fast the new
  // process starts.
  std::ofstream(std::filesystem::path(folder + L"\\go")).put('x');
  std::string report = WaitForText(folder + L"\\started.txt", std::chrono::seconds(20));
  wchar_t current[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, current);
  // The report lists the program's own path, its argument and its working folder. The path must
  // arrive whole and without quotes, and the working folder must be the one of this test process.
  EXPECT_EQ(report, ToUtf8(program) + "\n/cg\ncwd=" + ToUtf8(current) + "\n");
}

TEST(Win32SystemServicesTest, StartingAMissingProgramIsQuiet) {
  TempDir dir;
  Win32SystemServices system;
  EXPECT_NO_THROW(system.StartProgram(dir / "none.exe", "/cg"));
}

// The entry in the list of installed programs, written under stand-ins for both roots so
// the real list is not touched (the listing by Wine's own tool is checked in
// UninstallListTest.cpp).
class UninstallEntryTest : public ::testing::Test {
 protected:
  // Expects the folder without a trailing separator, as the file names are joined on with one.
  // Both commands quote the program so that a folder with spaces stays a single argument.
  static UninstallEntry Entry(const std::string& folder, const std::string& version) {
    UninstallEntry entry;
    entry.displayName = "VORDA-Control";
    entry.displayVersion = version;
    entry.publisher = "VORDA Systemtechnik \xC3\x84G";
    entry.installLocation = folder;
    entry.displayIcon = folder + "\\VORDA.exe";
    entry.uninstallString = "\"" + folder + "\\uninstall.exe\" --uninstall";
    entry.quietUninstallString = "\"" + folder + "\\uninstall.exe\" --uninstall --silent";
    entry.estimatedSizeKb = 1034;
    entry.installDate = "20261216";
    return entry;
  }

  // Tells the tests which list to expect, since the same folder is entered for the machine or for
  // the user depending on the rights the tests run with. A failed query counts as not elevated.
  static bool Elevated() {
    HANDLE token = nullptr;
    EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    bool elevated =
        ::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
        elevation.TokenIsElevated;
    ::CloseHandle(token);
    return elevated;
  }

  // Members are built in the order they are declared and destroyed in reverse, and the ones below
  // rely on that.
  Win32SystemServices system_;
  TempDir dir_;
  // The program-files folder is read from the real HKLM before it is stood in for.
  std::string programFiles_ = system_.ProgramFilesFolder();
  RegistryStandIn user_{HKEY_CURRENT_USER, RegistryStandIn::Keys::Lasting};
  RegistryStandIn machine_{HKEY_LOCAL_MACHINE, RegistryStandIn::Keys::Lasting};
};

// The text that registering returns is the one removal later takes to find the entry, so its form
// is part of what is tested.
constexpr const char* UserLocation =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VORDA-Control";
constexpr const char* MachineLocation =
    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VORDA-Control";

TEST_F(UninstallEntryTest, EveryValueIsWrittenWithItsType) {
  std::string folder = dir_ / "VORDA \xE2\x82\xAC";
  ASSERT_EQ(system_.RegisterUninstallEntry(Entry(folder, "1.0")), UserLocation);
  auto values = testing::ReadUninstallValues(HKEY_CURRENT_USER);
  ASSERT_TRUE(values.has_value());
  // The whole map is compared, so an unexpected extra value fails the test as well as a missing
  // one. NoModify and NoRepair have no field in the entry; they are expected whatever it contains.
  std::map<std::wstring, testing::RegistryValue> expected = {
      {L"DisplayName", {REG_SZ, L"VORDA-Control", 0, {}}},
      {L"DisplayVersion", {REG_SZ, L"1.0", 0, {}}},
      {L"Publisher", {REG_SZ, L"VORDA Systemtechnik \u00c4G", 0, {}}},
      {L"InstallLocation", {REG_SZ, ToWide(folder), 0, {}}},
      {L"DisplayIcon", {REG_SZ, ToWide(folder) + L"\\VORDA.exe", 0, {}}},
      {L"UninstallString",
       {REG_SZ, L"\"" + ToWide(folder) + L"\\uninstall.exe\" --uninstall", 0, {}}},
      {L"QuietUninstallString",
       {REG_SZ, L"\"" + ToWide(folder) + L"\\uninstall.exe\" --uninstall --silent", 0, {}}},
      {L"EstimatedSize", {REG_DWORD, L"", 1034, {}}},
      {L"InstallDate", {REG_SZ, L"20261216", 0, {}}},
      {L"NoModify", {REG_DWORD, L"", 1, {}}},
      {L"NoRepair", {REG_DWORD, L"", 1, {}}},
  };
  EXPECT_EQ(*values, expected);
  EXPECT_FALSE(testing::ReadUninstallValues(HKEY_LOCAL_MACHINE).has_value())
      << "a folder of the user's own is listed for the user only";
}

TEST_F(UninstallEntryTest, AnUpdateRewritesTheEntry) {
  std::string folder = dir_ / "VORDA";
  ASSERT_EQ(system_.RegisterUninstallEntry(Entry(folder, "1.0")), UserLocation);
  UninstallEntry update = Entry(folder, "2.0");
  update.estimatedSizeKb = 5000000000ull;  // more than a DWORD holds: the most it holds
  update.installDate = "20270101";
  ASSERT_EQ(system_.RegisterUninstallEntry(update), UserLocation);
  auto values = testing::ReadUninstallValues(HKEY_CURRENT_USER);
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ(values->at(L"DisplayVersion").text, L"2.0");
  EXPECT_EQ(values->at(L"InstallDate").text, L"20270101");
  // Merely cutting the number to 32 bits would give 5000000000 - 4294967296 = 705032704, a
  // plausible but wrong size, so the exact upper limit is checked.
  EXPECT_EQ(values->at(L"EstimatedSize").number, 0xFFFFFFFFu);

  // Without a version the earlier one does not stay behind.
  ASSERT_EQ(system_.RegisterUninstallEntry(Entry(folder, "")), UserLocation);
  values = testing::ReadUninstallValues(HKEY_CURRENT_USER);
  ASSERT_TRUE(values.has_value());
  EXPECT_FALSE(values->contains(L"DisplayVersion"));
  EXPECT_EQ(values->at(L"DisplayName").text, L"VORDA-Control");
}

TEST_F(UninstallEntryTest, TheMachineListTakesElevatedInstallationsIntoProgramFiles) {
  ASSERT_FALSE(programFiles_.empty());
  // The machine list is expected only for an elevated process and a folder truly below program
  // files. With C:\Program Files, the third case is C:\Program Files\..\Program Files\VORDA, which
  // leads back inside and counts. The fourth is C:\Program Files Extra\VORDA, which shares the
  // leading text but lies outside, so comparing bare prefixes would not do.
  struct Case {
    const char* label;
    std::string folder;
    bool machine;
  } cases[] = {
      {"the user's own folder", dir_ / "VORDA", false},
      {"below the program-files folder", programFiles_ + "VORDA", Elevated()},
      {"named in other letters",
       programFiles_ + "..\\" + FileNamePart(FolderPart(programFiles_)) + "\\VORDA", Elevated()},
      {"a folder whose name only begins alike", FolderPart(programFiles_) + " Extra\\VORDA", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label) + ": " + c.folder);
    RegistryStandIn user(HKEY_CURRENT_USER, RegistryStandIn::Keys::Lasting);
    RegistryStandIn machine(HKEY_LOCAL_MACHINE, RegistryStandIn::Keys::Lasting);
    // The stand-in for HKLM needs the program-files folder to tell where the folder lies.
    machine.SetText(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir", REG_SZ,
                    ToWide(FolderPart(programFiles_)));
    EXPECT_EQ(system_.RegisterUninstallEntry(Entry(c.folder, "1.0")),
              c.machine ? MachineLocation : UserLocation);
    // The entry must be in exactly one of the two lists.
    EXPECT_EQ(testing::ReadUninstallValues(HKEY_LOCAL_MACHINE).has_value(), c.machine);
    EXPECT_EQ(testing::ReadUninstallValues(HKEY_CURRENT_USER).has_value(), !c.machine);
  }
}

TEST_F(UninstallEntryTest, RemovalOnlyWhileTheEntryNamesTheFolder) {
  std::string folder = dir_ / "VORDA";
  struct Case {
    const char* label;
    std::string location;
    std::string installLocation;
    // True means that no such entry is left at the given location, not that something was deleted.
    // That is why asking for the absent HKLM entry succeeds while the user's entry stays.
    bool result;
    bool entryStays;
  } cases[] = {
      {"another folder", UserLocation, dir_ / "Other", false, true},
      {"a folder below", UserLocation, dir_ / "VORDA\\sub", false, true},
      {"a key this program never writes", "HKCU\\Software\\VordaElsewhere", folder, false, true},
      {"the other root, where it is absent", MachineLocation, folder, true, true},
      {"the folder in other letters and with a separator",
       "hkcu\\software\\microsoft\\windows\\"
       "currentversion\\uninstall\\vorda-"
       "control",
       testing::Utf8(dir_.Path()) + "\\vorda\\", true, false},
      {"the folder as written", UserLocation, folder, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RegistryStandIn user(HKEY_CURRENT_USER, RegistryStandIn::Keys::Lasting);
    // Each case starts from a newly written entry, as the last two cases remove theirs.
    ASSERT_EQ(system_.RegisterUninstallEntry(Entry(folder, "1.0")), UserLocation);
    EXPECT_EQ(system_.RemoveUninstallEntry(c.location, c.installLocation), c.result);
    EXPECT_EQ(testing::ReadUninstallValues(HKEY_CURRENT_USER).has_value(), c.entryStays);
    // Once gone, removing it again is done already.
    if (!c.entryStays) {
      EXPECT_TRUE(system_.RemoveUninstallEntry(c.location, c.installLocation));
    }
  }
}

// A folder named otherwise than the entry names it (here by its short name) is still the
// folder: while it stands, the entry is told by the folder's identity, not its spelling.
TEST_F(UninstallEntryTest, TheFolderUnderAnotherNameIsToldByItsIdentity) {
  const std::string folder = dir_ / "VORDA Control Programme";
  // The folder has to exist, since Windows can give a short name only for something that is on the
  // disk.
  std::filesystem::create_directories(ToWide(folder));
  wchar_t shortName[MAX_PATH] = {};
  // Zero means failure. When the buffer is too small, the call returns the size it needs instead
  // of the length written, hence both bounds are checked before the text is used.
  const DWORD length = ::GetShortPathNameW(ToWide(folder).c_str(), shortName, MAX_PATH);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
  const std::string other = ToUtf8(std::wstring_view(shortName, length));
  // Without short names the call hands back the long path, and the test would then only compare a
  // spelling with itself.
  if (ComparablePath(other) == ComparablePath(folder)) {
    GTEST_SKIP() << "the volume gives no short names";
  }
  ASSERT_EQ(system_.RegisterUninstallEntry(Entry(folder, "1.0")), UserLocation);
  // This name is a leading part of the real folder's name and was never created, so neither
  // spelling nor identity may match it.
  EXPECT_FALSE(system_.RemoveUninstallEntry(UserLocation, dir_ / "VORDA Control"));
  EXPECT_TRUE(testing::ReadUninstallValues(HKEY_CURRENT_USER).has_value());
  EXPECT_TRUE(system_.RemoveUninstallEntry(UserLocation, other)) << other;
  EXPECT_FALSE(testing::ReadUninstallValues(HKEY_CURRENT_USER).has_value());
}

TEST_F(UninstallEntryTest, AnEntryWithoutAFolderIsNotOurs) {
  ASSERT_EQ(system_.RegisterUninstallEntry(Entry(dir_ / "VORDA", "1.0")), UserLocation);
  HKEY key = nullptr;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, testing::UninstallKeyPath, 0, KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  ::RegDeleteValueW(key, L"InstallLocation");
  ::RegCloseKey(key);
  EXPECT_FALSE(system_.RemoveUninstallEntry(UserLocation, dir_ / "VORDA"));
  EXPECT_TRUE(testing::ReadUninstallValues(HKEY_CURRENT_USER).has_value());
}

TEST(Win32SystemServicesTest, HomeFoldersNameTheUserFirstThenEveryProfile) {
  Win32SystemServices system;
  std::string own = KnownFolder(CSIDL_PROFILE);
  TempDir profiles;
  for (const char* name : {"anna", "Bert \xC3\x9C"}) {
    ASSERT_TRUE(::CreateDirectoryW(ToWide(profiles / name).c_str(), nullptr));
  }
  // A plain file beside the profile folders, which must not be taken for a home.
  std::ofstream(profiles.Path() / "not-a-profile.txt") << "x";
  ::SetEnvironmentVariableW(L"VORDA_TEST_PROFILES", profiles.Path().c_str());
  // Declared outside the block so that the registry and the environment variable are back to
  // normal before the first ASSERT below can leave the test.
  std::vector<std::string> homes;
  {
    RegistryStandIn machine(HKEY_LOCAL_MACHINE);
    constexpr const wchar_t* List = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
    machine.SetText(List, L"ProfilesDirectory", REG_EXPAND_SZ, L"%VORDA_TEST_PROFILES%");
    // This profile is named in the registry alone and has no folder on the disk, yet it must be
    // listed, with the variable in its path expanded.
    machine.SetText((std::wstring(List) + L"\\S-1-5-21-1-1001").c_str(), L"ProfileImagePath",
                    REG_EXPAND_SZ, L"%VORDA_TEST_PROFILES%\\carl");
    machine.SetText((std::wstring(List) + L"\\S-1-5-21-1-1002").c_str(), L"ProfileImagePath",
                    REG_SZ, ToWide(profiles / "ANNA"));  // one of the folders, in other letters
    homes = system.HomeFolders();
  }
  ::SetEnvironmentVariableW(L"VORDA_TEST_PROFILES", nullptr);
  ASSERT_FALSE(homes.empty());
  EXPECT_EQ(ComparablePath(homes.front()), ComparablePath(own));
  // Counts by comparable path, so ANNA from the registry and anna from the disk are the same home,
  // and a count of 1 shows that they were merged.
  auto count = [&](const std::string& path) {
    return std::count_if(homes.begin(), homes.end(), [&](const std::string& home) {
      return ComparablePath(home) == ComparablePath(path);
    });
  };
  // The folder that holds the profiles is itself expected in the list, once.
  EXPECT_EQ(count(testing::Utf8(profiles.Path())), 1);
  EXPECT_EQ(count(profiles / "carl"), 1);
  EXPECT_EQ(count(profiles / "anna"), 1);
  EXPECT_EQ(count(profiles / "Bert \xC3\x9C"), 1);
  EXPECT_EQ(count(profiles / "not-a-profile.txt"), 0);
}
}  // namespace
}  // namespace vorda
