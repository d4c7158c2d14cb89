// What an installation into a target folder, and its log, may change when someone who can
// write there has planted something: a second name (hard link) of a file outside, another
// owner's file, a symbolic link, or a folder to be swapped for a junction while the run
// writes below it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/WideText.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/WindowsApi.h"
#include "tests/platform/win32/Links.h"
#include "tests/support/TempDir.h"

// After windows.h.
#include <aclapi.h>

namespace vorda {
namespace {

using testing::LinkTo;
using testing::MakeLink;
using testing::RunningUnderWine;
using testing::TempDir;
using win32::ToWide;

std::string Text(const std::string& path) {
  return testing::ReadFileText(std::filesystem::path(ToWide(path)));
}

void Put(const std::string& path, const std::string& text) {
  testing::WriteFileText(std::filesystem::path(ToWide(path)), text);
}

void WriteAllTo(std::unique_ptr<OutputFile> out, const std::string& text) {
  out->Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  out->Close();
}

struct FileFacts {
  std::uint64_t index = 0;
  DWORD links = 0;
};

std::optional<FileFacts> FactsOf(const std::string& path) {
  HANDLE handle = ::CreateFileW(ToWide(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  bool ok = ::GetFileInformationByHandle(handle, &info) != 0;
  ::CloseHandle(handle);
  if (!ok) return std::nullopt;
  return FileFacts{(std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
                   info.nNumberOfLinks};
}

using Sid = std::vector<std::uint8_t>;

Sid CopyOf(PSID sid) {
  Sid copy(::GetLengthSid(sid));
  ::CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid);
  return copy;
}

// The owner that files of this process get.
Sid OwnerOfNewFiles() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  ::GetTokenInformation(token, TokenOwner, nullptr, 0, &size);
  std::vector<std::uint8_t> buffer(size);
  Sid owner;
  if (size > 0 && ::GetTokenInformation(token, TokenOwner, buffer.data(), size, &size)) {
    owner = CopyOf(reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner);
  }
  ::CloseHandle(token);
  return owner;
}

Sid OwnerOf(const std::string& path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring wide = ToWide(path);
  if (::GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return {};
  }
  Sid result = owner != nullptr ? CopyOf(owner) : Sid{};
  ::LocalFree(descriptor);
  return result;
}

// Gives the file to the built-in Users group, as a file another user planted would be
// someone else's; that takes the restore privilege, which an administrator may enable.
// False where the owner read back is not that group. A file whose owner is not the one new
// files of this process get already is another's (under Wine every file: it gives files
// the user's SID as owner, while its token names a group as the owner).
bool GiveToAnotherOwner(const std::string& path) {
  const Sid owner = OwnerOf(path);
  if (!owner.empty() && owner != OwnerOfNewFiles()) return true;
  HANDLE token = nullptr;
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (::LookupPrivilegeValueW(nullptr, L"SeRestorePrivilege", &privileges.Privileges[0].Luid)) {
      ::AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    }
    ::CloseHandle(token);
  }
  Sid users(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(users.size());
  if (!::CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users.data(), &size)) return false;
  users.resize(size);
  std::wstring wide = ToWide(path);
  if (::SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, users.data(),
                              nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  return OwnerOf(path) == users;
}

// Target "target" with a folder "sub", and beside it "outside.txt".
class PlantedTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_.Path() / "target" / "sub");
    Put(Outside(), "outside");
  }
  std::string Outside() const { return dir_ / "outside.txt"; }
  std::string InTarget(const std::string& relative) const { return dir_ / ("target/" + relative); }
  std::unique_ptr<TargetFolder> Folder() { return files_.OpenTargetFolder(dir_ / "target"); }

  TempDir dir_;
  Win32FileSystem files_;
};

enum class Way { Create, CreateNew };

struct PlantCase {
  const char* label;
  Way way;
  const char* relative;
};

// A hard link planted where a payload file goes, to a file outside the target: the
// outside file keeps what it held, the name in the target gets a file of its own.
TEST_F(PlantedTarget, AHardLinkIsReplacedNeverWrittenThrough) {
  const PlantCase cases[] = {
      {"Create, in the target", Way::Create, "a.txt"},
      {"Create, in a folder below", Way::Create, "sub\\a.txt"},
      {"CreateNew, in the target", Way::CreateNew, "a.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(
        ::CreateHardLinkW(ToWide(InTarget(c.relative)).c_str(), ToWide(Outside()).c_str(), nullptr))
        << ::GetLastError();
    ASSERT_EQ(FactsOf(Outside())->links, 2u);
    auto folder = Folder();
    WriteAllTo(c.way == Way::Create ? folder->Create(c.relative) : folder->CreateNew(c.relative),
               "payload");
    EXPECT_EQ(Text(Outside()), "outside");
    EXPECT_EQ(Text(InTarget(c.relative)), "payload");
    EXPECT_EQ(FactsOf(InTarget(c.relative))->links, 1u);
    EXPECT_EQ(FactsOf(Outside())->links, 1u);
    EXPECT_NE(FactsOf(InTarget(c.relative))->index, FactsOf(Outside())->index);
    ::DeleteFileW(ToWide(InTarget(c.relative)).c_str());
  }
}

// A symbolic link planted at a file's name leads nowhere: the file outside is untouched.
// Where the link cannot be removed (under Wine, whose removal of a host link would take
// what it leads to), the file is refused instead of written through.
TEST_F(PlantedTarget, ASymbolicLinkIsNeverWrittenThrough) {
  ASSERT_TRUE(MakeLink(InTarget("a.txt"), Outside(), LinkTo::File));
  auto folder = Folder();
  try {
    WriteAllTo(folder->Create("a.txt"), "payload");
    EXPECT_EQ(Text(InTarget("a.txt")), "payload");
  } catch (const IoError& error) {
    EXPECT_TRUE(RunningUnderWine()) << error.what();
    EXPECT_EQ(error.Kind(), IoErrorKind::CannotOpen);
  }
  EXPECT_EQ(Text(Outside()), "outside");
}

// This run's own file with one name is emptied and written where it is, as before.
TEST_F(PlantedTarget, OurOwnFileIsWrittenInPlace) {
  Put(InTarget("a.txt"), "a longer old content");
  const Sid ours = OwnerOfNewFiles();
  const Sid owner = OwnerOf(InTarget("a.txt"));
  if (!ours.empty() && !owner.empty() && owner != ours) {
    GTEST_SKIP() << "a file made here does not get the owner the token names (Wine gives it "
                    "the user's SID while its token's owner is a group): no file counts as ours";
  }
  const std::wstring wide = ToWide(InTarget("a.txt"));
  ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN));
  WriteAllTo(Folder()->Create("a.txt"), "new");
  EXPECT_EQ(Text(InTarget("a.txt")), "new");
  EXPECT_NE(::GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u) << "a new file";
}

// A file another user planted where a program goes is not kept with that owner: its name
// goes and a file of ours is made. The planted file is marked hidden, which a file written
// in place would keep and a new file does not have.
TEST_F(PlantedTarget, AnotherOwnersFileIsReplaced) {
  const std::wstring planted = ToWide(InTarget("VORDA.exe"));
  Put(InTarget("VORDA.exe"), "theirs");
  if (!GiveToAnotherOwner(InTarget("VORDA.exe"))) {
    GTEST_SKIP() << "the file's owner cannot be set to another here";
  }
  ASSERT_TRUE(::SetFileAttributesW(planted.c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_NE(::GetFileAttributesW(planted.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  WriteAllTo(Folder()->Create("VORDA.exe"), "payload");
  EXPECT_EQ(::GetFileAttributesW(planted.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u)
      << "written into the planted file";
  EXPECT_EQ(Text(InTarget("VORDA.exe")), "payload");
  Put(InTarget("fresh.txt"), "");
  EXPECT_EQ(OwnerOf(InTarget("VORDA.exe")), OwnerOf(InTarget("fresh.txt")));
}

// Held folders: while a file below a folder of the target is written, that folder cannot
// be renamed or removed from outside, so it cannot be swapped for a junction; the run's
// own removal of a held folder still works, and nothing stays held after the run.
TEST_F(PlantedTarget, FoldersAreHeldWhileWrittenBelow) {
  auto move = [&](const std::string& from, const std::string& to) {
    return ::MoveFileExW(ToWide(InTarget(from)).c_str(), ToWide(InTarget(to)).c_str(), 0) != 0;
  };
  std::filesystem::create_directories(dir_.Path() / "target" / "sub" / "deeper");
  std::filesystem::create_directories(dir_.Path() / "target" / "other");
  auto folder = Folder();
  auto file = folder->Create("sub\\deeper\\a.txt");
  EXPECT_FALSE(move("sub", "swapped"));
  EXPECT_FALSE(move("sub\\deeper", "sub\\swapped"));
  EXPECT_FALSE(::MoveFileExW(ToWide(dir_ / "target").c_str(), ToWide(dir_ / "moved").c_str(), 0))
      << "the target itself";
  // Another folder used meanwhile: the file being written keeps its folders held.
  EXPECT_EQ(folder->KindOf("other\\none"), EntryKind::Missing);
  EXPECT_FALSE(move("sub\\deeper", "sub\\swapped"));
  // The held folder in use by another path cannot be removed from outside either.
  EXPECT_FALSE(::RemoveDirectoryW(ToWide(InTarget("other")).c_str()));
  WriteAllTo(std::move(file), "payload");
  file.reset();
  // Written and closed: the folders are free to go once no operation uses them.
  EXPECT_EQ(folder->KindOf("top.txt"), EntryKind::Missing);
  EXPECT_TRUE(move("sub\\deeper", "sub\\renamed"));
  EXPECT_TRUE(move("sub\\renamed", "sub\\deeper"));
  EXPECT_TRUE(::RemoveDirectoryW(ToWide(InTarget("other")).c_str()));
  EXPECT_EQ(Text(InTarget("sub\\deeper\\a.txt")), "payload");
  folder.reset();
  EXPECT_TRUE(::MoveFileExW(ToWide(dir_ / "target").c_str(), ToWide(dir_ / "moved").c_str(), 0));
}

// As an uninstall goes: files removed, then the folders deepest first, each held a moment
// before as the level above the next name.
TEST_F(PlantedTarget, HeldFoldersCanBeRemovedByTheRun) {
  auto folder = Folder();
  ASSERT_TRUE(folder->CreateDirectory("sub\\deeper"));
  WriteAllTo(folder->Create("sub\\deeper\\a.txt"), "a");
  WriteAllTo(folder->Create("sub\\b.txt"), "b");
  EXPECT_EQ(folder->KindOf("sub\\deeper\\a.txt"), EntryKind::File);
  EXPECT_TRUE(folder->RemoveEntry("sub\\deeper\\a.txt"));
  EXPECT_TRUE(folder->RemoveEmptyDirectory("sub\\deeper"));
  EXPECT_TRUE(folder->RemoveEntry("sub\\b.txt"));
  EXPECT_EQ(folder->KindOf("sub\\none"), EntryKind::Missing);  // holds "sub" again
  EXPECT_TRUE(folder->RemoveEmptyDirectory("sub"));
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "target" / "sub"));
  folder.reset();
  EXPECT_TRUE(files_.RemoveEmptyDirectory(dir_ / "target"));
}

// A folder level that is a link is refused before anything below it is written.
TEST_F(PlantedTarget, ALinkedFolderLevelIsRefused) {
  std::filesystem::create_directories(dir_.Path() / "elsewhere");
  ASSERT_TRUE(MakeLink(InTarget("linked"), dir_ / "elsewhere", LinkTo::Folder));
  auto folder = Folder();
  EXPECT_THROW(folder->Create("linked\\a.txt"), IoError);
  EXPECT_THROW(folder->CreateNew("linked\\a.txt"), IoError);
  EXPECT_EQ(folder->KindOf("linked\\a.txt"), EntryKind::Other);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Path() / "elsewhere"));
}

// The log: never written through a link or into a file that is not the run's own.
class LogFile : public ::testing::Test {
 public:
  std::string Outside() const { return dir_ / ("outside" + suffix_ + ".txt"); }
  std::string Log() const { return dir_ / ("run" + suffix_ + ".log"); }

 protected:
  void SetUp() override { Put(Outside(), "outside"); }
  // The planted names go first: under Wine the test folder's removal was seen never to end
  // with these links still in it.
  void TearDown() override {
    for (int i = cases_; i >= 0; --i) {
      suffix_ = i == 0 ? "" : std::to_string(i);
      ::DeleteFileW(ToWide(Log()).c_str());
    }
  }
  // Fresh names for the next case: Wine would remove what a host link leads to along with
  // the link, so nothing planted is removed between cases.
  void NextCase() {
    suffix_ = std::to_string(++cases_);
    Put(Outside(), "outside");
  }

  // The refusal's text, or empty when the log was made.
  std::string Refusal() {
    try {
      files_.CreateLog(Log());
      return {};
    } catch (const IoError& error) {
      EXPECT_EQ(error.Kind(), IoErrorKind::CannotOpen);
      EXPECT_EQ(error.Path(), Log());
      return error.what();
    }
  }

  TempDir dir_;
  Win32FileSystem files_;
  std::string suffix_;
  int cases_ = 0;
};

TEST_F(LogFile, PlantedNamesAreRefused) {
  struct Case {
    const char* label;
    bool (*plant)(const LogFile&);
    const char* reason;
  } cases[] = {
      {"a symbolic link",
       [](const LogFile& t) { return MakeLink(t.Log(), t.Outside(), LinkTo::File); },
       "it is a symbolic link"},
      {"a hard link",
       [](const LogFile& t) {
         return ::CreateHardLinkW(ToWide(t.Log()).c_str(), ToWide(t.Outside()).c_str(), nullptr) !=
                0;
       },
       "the file has more than one name (a hard link)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    NextCase();
    ASSERT_TRUE(c.plant(*this));
    // Under Wine no file made before counts as ours (see AnEarlierLogOfOursIsEmptied):
    // a hard link is refused as another's file there first.
    std::string reason = c.reason;
    if (reason.find("hard link") != std::string::npos && OwnerOf(Outside()) != OwnerOfNewFiles()) {
      reason = "the file belongs to another user";
    }
    EXPECT_EQ(Refusal(), "cannot create the log " + Log() + ": " + reason);
    EXPECT_EQ(Text(Outside()), "outside");
    // What was planted is left as it was.
    EXPECT_EQ(Text(Log()), "outside");
  }
}

TEST_F(LogFile, AnotherOwnersFileIsRefused) {
  Put(Log(), "theirs");
  if (!GiveToAnotherOwner(Log())) {
    GTEST_SKIP() << "the file's owner cannot be set to another here";
  }
  EXPECT_EQ(Refusal(), "cannot create the log " + Log() + ": the file belongs to another user");
  EXPECT_EQ(Text(Log()), "theirs");
}

TEST_F(LogFile, AFolderOrAPipeIsNoLog) {
  std::filesystem::create_directory(std::filesystem::path(ToWide(Log())));
  EXPECT_NE(Refusal(), "");
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(ToWide(Log()))));

  const std::string pipe = "\\\\.\\pipe\\vorda-log-test";
  HANDLE server = ::CreateNamedPipeW(ToWide(pipe).c_str(), PIPE_ACCESS_INBOUND,
                                     PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  try {
    files_.CreateLog(pipe);
    ADD_FAILURE() << "a pipe was taken for a log";
  } catch (const IoError& error) {
    EXPECT_EQ(std::string(error.what()), "cannot create the log " + pipe + ": not a regular file");
  }
  ::CloseHandle(server);
}

// Each line is in the file once written, before the log is closed, as a run that is
// killed leaves it.
TEST_F(LogFile, EveryLineIsInTheFileAtOnce) {
  auto log = files_.CreateLog(Log());
  EXPECT_EQ(Text(Log()), "");
  std::string expected;
  for (const char* line : {"first line\r\n", "second line\r\n"}) {
    log->Write(reinterpret_cast<const std::uint8_t*>(line), std::char_traits<char>::length(line));
    expected += line;
    EXPECT_EQ(Text(Log()), expected);
  }
  log->Close();
  EXPECT_EQ(Text(Log()), expected);
}

// An earlier log of ours, with one name, is emptied and written again.
TEST_F(LogFile, AnEarlierLogOfOursIsEmptied) {
  Put(Log(), "an earlier run's log, longer than this one");
  const Sid owner = OwnerOf(Log());
  if (!owner.empty() && owner != OwnerOfNewFiles()) {
    GTEST_SKIP() << "a file made here does not get the owner the token names (Wine gives it "
                    "the user's SID while its token's owner is a group): no file counts as ours";
  }
  WriteAllTo(files_.CreateLog(Log()), "new\r\n");
  EXPECT_EQ(Text(Log()), "new\r\n");
}

}  // namespace
}  // namespace vorda
