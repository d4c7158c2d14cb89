/*
 * Runs the Windows file access against real files, by two routes: Win32FileSystem takes full
 * paths, and the TargetFolder it opens takes names relative to that folder. The helpers write and
 * read through the code under test, while std::filesystem and direct Windows calls give a second
 * view of the disk that does not depend on it. Later tests share TargetWithLinks, a prepared tree
 * with links leading out of it, and check after each change that what lies outside is as before.
 * Tables of cases drive most of this; where a case alters the tree, each row builds its own.
 */
#include "platform/win32/Win32FileSystem.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/win32/WideText.h"
#include "platform/win32/WindowsApi.h"
#include "tests/platform/win32/Links.h"
#include "tests/support/TempDir.h"

namespace vorda {
namespace {

using testing::TempDir;
using win32::ToWide;

// Asks for the size once and loops because a read may return less than it was asked for. A size of
// 10 met by reads of 6 and 4 ends the loop without a further call; a read of 0 ends it early, and
// the resize below then cuts the text to what arrived, so no padding zeros reach a comparison.
std::string ReadAll(std::unique_ptr<InputFile> in) {
  std::string text(static_cast<std::size_t>(in->Size()), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    std::size_t n = in->Read(reinterpret_cast<std::uint8_t*>(text.data()) + got, text.size() - got);
    if (n == 0) break;
    got += n;
  }
  text.resize(got);
  return text;
}

std::string ReadAll(FileSystem& files, const std::string& path) {
  return ReadAll(files.OpenRead(path));
}

// Replaces whatever the file held, since Create empties it. The file is closed before the return,
// so callers can open, link or rename the same path at once.
void WriteAll(FileSystem& files, const std::string& path, const std::string& text) {
  auto out = files.Create(path);
  out->Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  out->Close();
}

// Names in and outside the ANSI code page must reach the disk as the same characters.
TEST(Win32FileSystemTest, NamesRoundTripInUtf8) {
  // Each row gives one name twice, as UTF-8 bytes and as UTF-16: the euro sign is E2 82 AC in the
  // first and 20AC in the second. Escapes keep the test independent of the encoding the source is
  // compiled in.
  struct Case {
    const char* name;
    const wchar_t* wide;
  } cases[] = {
      {"plain.txt", L"plain.txt"},
      {"mit Blanks.txt", L"mit Blanks.txt"},
      {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F \xE2\x82\xAC.txt", L"\u00e4\u00f6\u00fc\u00df \u20ac.txt"},
      {"\xCE\xB1\xCE\xB2\xCE\xB3.txt", L"\u03b1\u03b2\u03b3.txt"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.txt", L"\u65e5\u672c.txt"},
  };
  TempDir dir;
  Win32FileSystem files;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir / c.name;
    // The name doubles as the content, so a row that reached another row's file would show in the
    // text read back.
    WriteAll(files, path, c.name);
    // This check goes to the disk by the wide name. If the UTF-8 name were converted wrongly,
    // writing, FileExists and reading would all agree on the same wrong file and pass.
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.Path() / c.wide));
    EXPECT_TRUE(files.FileExists(path));
    EXPECT_FALSE(files.DirectoryExists(path));
    EXPECT_EQ(ReadAll(files, path), c.name);
    EXPECT_TRUE(files.RemoveFile(path));
    EXPECT_FALSE(files.FileExists(path));
  }
}

TEST(Win32FileSystemTest, ReadSeekAndSize) {
  TempDir dir;
  Win32FileSystem files;
  std::string path = dir / "data.bin";
  WriteAll(files, path, "0123456789");
  auto in = files.OpenRead(path);
  EXPECT_EQ(in->Size(), 10u);
  in->Seek(7);
  std::uint8_t buffer[8] = {};
  // From offset 7 of 10 bytes 3 are left, although the buffer takes 8. The short count is no
  // error, and the 0 of the next read is what marks the end.
  ASSERT_EQ(in->Read(buffer, sizeof buffer), 3u);
  EXPECT_EQ(std::string(buffer, buffer + 3), "789");
  EXPECT_EQ(in->Read(buffer, sizeof buffer), 0u);
  in->Seek(20);  // past the end reads nothing, as on POSIX
  EXPECT_EQ(in->Read(buffer, sizeof buffer), 0u);
}

// Handles held by another program: the installer's retry rests on CannotOpen here.
class HeldFile {
 public:
  // OPEN_ALWAYS makes the file when it is missing, so a test need not write it first. The share
  // argument decides what others may do while the handle lives; 0 shuts out every further open for
  // reading or writing until the destructor runs.
  HeldFile(const std::wstring& path, DWORD access, DWORD share)
      : handle_(::CreateFileW(path.c_str(), access, share, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldFile() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  // Callers have to assert this first: if the handle was not obtained, nothing blocks the file and
  // the expected failure would not come.
  bool Held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST(Win32FileSystemTest, FailuresToOpenAreCannotOpen) {
  TempDir dir;
  Win32FileSystem files;
  // The path passed here must be spelled exactly as in the action, because it is compared with the
  // path kept in the error and searched for in its message. An exception of another type is not
  // caught and fails the test by itself.
  auto expectCannotOpen = [](auto&& action, const std::string& path) {
    try {
      action();
      ADD_FAILURE() << "no error for " << path;
    } catch (const IoError& error) {
      EXPECT_EQ(error.Kind(), IoErrorKind::CannotOpen);
      EXPECT_EQ(error.Path(), path);
      EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
  };

  std::string missing = dir / "missing.txt";
  expectCannotOpen([&] { files.OpenRead(missing); }, missing);
  std::string noFolder = dir / "no\\such\\file.txt";
  // The missing part here is the parent folder: Create makes a file, not the folders above it.
  expectCannotOpen([&] { files.Create(noFolder); }, noFolder);

  {
    SCOPED_TRACE("in use without sharing");
    std::string busy = dir / "busy.exe";
    // Lives to the end of the block, so both opens below meet it. Creating and reading are tried
    // separately because they ask for different access.
    HeldFile held(ToWide(busy), GENERIC_READ | GENERIC_WRITE, 0);
    ASSERT_TRUE(held.Held());
    expectCannotOpen([&] { files.Create(busy); }, busy);
    expectCannotOpen([&] { files.OpenRead(busy); }, busy);
  }
  {
    // Access denied; a read-only attribute would not do, as Wine running as root
    // writes such files all the same.
    SCOPED_TRACE("a folder");
    std::string folder = dir / "folder";
    ASSERT_TRUE(files.CreateDirectory(folder));
    expectCannotOpen([&] { files.Create(folder); }, folder);
  }
}

TEST(Win32FileSystemTest, ReadingAFileOthersReadIsAllowed) {
  TempDir dir;
  Win32FileSystem files;
  std::string path = dir / "shared.txt";
  WriteAll(files, path, "shared");
  // Windows checks sharing both ways. This handle lets others read but not write, so OpenRead may
  // not ask for write access, and its own share mode has to admit the reader that is already
  // there.
  HeldFile reader(ToWide(path), GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(reader.Held());
  EXPECT_EQ(ReadAll(files, path), "shared");
}

TEST(Win32FileSystemTest, CreateDirectoryMakesOneLevel) {
  TempDir dir;
  Win32FileSystem files;
  std::string folder = dir / "Neuer Ordner \xC3\x84";
  EXPECT_TRUE(files.CreateDirectory(folder));
  EXPECT_TRUE(files.DirectoryExists(folder));
  EXPECT_FALSE(files.FileExists(folder));
  // False means that this call made no folder, not that none is there. A caller that accepts an
  // existing folder has to ask DirectoryExists as well.
  EXPECT_FALSE(files.CreateDirectory(folder)) << "exists already";
  EXPECT_FALSE(files.CreateDirectory(dir / "a\\b")) << "missing parent";
  EXPECT_FALSE(files.CreateDirectory(""));
  EXPECT_FALSE(files.DirectoryExists(""));
  EXPECT_FALSE(files.FileExists(""));
  EXPECT_FALSE(files.RemoveFile(dir / "missing.txt"));
}

TEST(Win32FileSystemTest, CreateEmptiesAnExistingFile) {
  TempDir dir;
  Win32FileSystem files;
  std::string path = dir / "again.txt";
  WriteAll(files, path, "a longer first content");
  // The second text is shorter on purpose. Writing over the start without emptying the file would
  // leave "shortger first content".
  WriteAll(files, path, "short");
  EXPECT_EQ(ReadAll(files, path), "short");
}

}  // namespace
}  // namespace vorda

namespace vorda {
namespace {

std::string ReadAllFrom(TargetFolder& folder, const std::string& relative) {
  return ReadAll(folder.OpenRead(relative));
}

// Takes the opened file rather than a name, so the same helper serves Create and CreateNew of a
// target folder and Create of the file system.
void WriteAllTo(std::unique_ptr<OutputFile> out, const std::string& text) {
  out->Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  out->Close();
}

#ifndef SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
#define SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE 0x2
#endif

// The lock belongs to the TargetFolder object and ends with it: first.reset() is what frees the
// folder for the last check.
TEST(Win32TargetFolderTest, OneRunPerFolder) {
  TempDir dir;
  Win32FileSystem files;
  auto first = files.OpenTargetFolder(dir.Path().string());
  ASSERT_TRUE(first->Lock());
  // The same folder written another way still meets the lock.
  std::string other = dir.Path().string() + "\\";
  // The cast matters because toupper is undefined for negative values, which a plain char above
  // 127 can be.
  for (char& c : other) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The folder opened here is a temporary that goes at the end of the statement, so the attempt
  // leaves no lock of its own behind.
  EXPECT_FALSE(files.OpenTargetFolder(other)->Lock());
  first.reset();
  EXPECT_TRUE(files.OpenTargetFolder(dir.Path().string())->Lock());
}

// The lock goes by the folder, not by its name: its 8.3 short name and a detour through
// `..` meet the lock the long name holds.
TEST(Win32TargetFolderTest, EverySpellingOfAFolderMeetsOneLock) {
  TempDir dir;
  std::string folder = dir / "Ein langer Ordnername";
  ASSERT_TRUE(std::filesystem::create_directory(ToWide(folder)));
  std::wstring shortName(1024, L'\0');
  DWORD got = ::GetShortPathNameW(ToWide(folder).c_str(), shortName.data(), 1024);
  // The call returns the length on success, 0 on failure and the needed size when the buffer is
  // too small. The last two leave an empty string, which marks the row as not usable.
  shortName.resize(got < 1024 ? got : 0);
  // A volume without short names gives the long name back. Such a row would repeat the first
  // spelling and prove nothing, so it is reported as not tried instead of passing silently.
  struct Case {
    const char* name;
    std::string spelling;
    bool usable;
  } cases[] = {
      {"8.3 name", win32::ToUtf8(shortName),
       !shortName.empty() && win32::ToUtf8(shortName) != folder},
      {"detour", dir / "Ein langer Ordnername\\..\\Ein langer Ordnername", true},
  };
  Win32FileSystem files;
  auto first = files.OpenTargetFolder(folder);
  ASSERT_TRUE(first->Lock());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.usable) {
      std::printf("not tried here: %s\n", c.name);
      continue;
    }
    EXPECT_FALSE(files.OpenTargetFolder(c.spelling)->Lock()) << c.spelling;
  }
  // Another folder has a lock of its own.
  std::string other = dir / "Anderer Ordner";
  ASSERT_TRUE(std::filesystem::create_directory(ToWide(other)));
  EXPECT_TRUE(files.OpenTargetFolder(other)->Lock());
  first.reset();
  // With the lock free, the same spellings must now succeed. This shows that the refusals above
  // came from the lock and not from a spelling that cannot be opened. Each temporary lets go
  // before the next row, so the rows do not block one another.
  for (const auto& c : cases) {
    if (c.usable) {
      EXPECT_TRUE(files.OpenTargetFolder(c.spelling)->Lock()) << c.spelling;
    }
  }
}

// RemoveFile goes by who made the file: what this TargetFolder created may go, anything else is
// refused even though it exists. RemoveEntry, tested further down, has no such limit.
TEST(Win32TargetFolderTest, FilesAreMadeReadAndRemovedByTheirOwner) {
  TempDir dir;
  Win32FileSystem files;
  auto folder = files.OpenTargetFolder(dir.Path().string());
  ASSERT_TRUE(folder->CreateDirectory("sub"));
  WriteAllTo(folder->CreateNew("sub\\a.tx_"), "old");
  WriteAllTo(folder->CreateNew("sub\\a.tx_"), "new");  // whatever stands there goes first
  EXPECT_EQ(ReadAllFrom(*folder, "sub\\a.tx_"), "new");
  // Written through the file system and not through the folder, so the folder has no record of it
  // as its own.
  WriteAllTo(files.Create(dir / "theirs"), "theirs");
  EXPECT_FALSE(folder->RemoveFile("theirs")) << "not made by this run";
  EXPECT_TRUE(folder->RemoveFile("sub\\a.tx_"));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "sub" / "a.tx_"));
}

// Where this Windows can make symbolic links at all: never written through below the
// target, a file link replaced, a folder link refused.
TEST(Win32TargetFolderTest, LinksBelowTheTargetAreNeverFollowed) {
  TempDir dir;
  Win32FileSystem files;
  std::filesystem::create_directory(dir.Path() / "target");
  std::filesystem::create_directory(dir.Path() / "elsewhere");
  WriteAll(files, dir / "outside.txt", "secret");
  // Both names are relative to the temporary folder and become full paths, so the link does not
  // depend on the current directory.
  auto link = [&](const char* name, const char* to, DWORD flags) {
    return ::CreateSymbolicLinkW(ToWide(dir / name).c_str(), ToWide(dir / to).c_str(),
                                 flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
  };
  if (!link("target/a.txt", "outside.txt", 0)) {
    GTEST_SKIP() << "this system cannot make symbolic links (error " << ::GetLastError() << ")";
  }
  // Once a file link could be made, a folder link is taken for granted: failure here is an error,
  // not a reason to skip.
  ASSERT_TRUE(link("target/sub", "elsewhere", SYMBOLIC_LINK_FLAG_DIRECTORY));
  auto folder = files.OpenTargetFolder(dir / "target");
  // The link itself is replaced by a regular file. Had it been followed, outside.txt would read
  // "payload" and the next line would fail.
  WriteAllTo(folder->Create("a.txt"), "payload");
  EXPECT_EQ(ReadAll(files, dir / "outside.txt"), "secret");
  EXPECT_EQ(ReadAllFrom(*folder, "a.txt"), "payload");
  // Here the link stands in the middle of the path, where replacing it would mean replacing a
  // folder. Both calls must refuse, and the empty folder behind the link shows that nothing was
  // made before the refusal.
  EXPECT_THROW(folder->CreateNew("sub\\b.tx_"), IoError);
  EXPECT_FALSE(folder->CreateDirectory("sub\\deeper"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "elsewhere"));
}

TEST(Win32FileSystemTest, APipeIsNoInstallerAndNeverBlocks) {
  const char* name = "\\\\.\\pipe\\vorda-installer-test";
  // The server end sends nothing, so a read from the pipe would wait without end. OpenRead
  // therefore has to look at what kind of object it opened before it reads.
  HANDLE server = ::CreateNamedPipeW(ToWide(name).c_str(), PIPE_ACCESS_OUTBOUND,
                                     PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  Win32FileSystem files;
  try {
    files.OpenRead(name);
    ADD_FAILURE() << "a pipe was opened as a file";
  } catch (const IoError& error) {
    // The kind is the same as for a missing or busy file; just the message tells this case apart.
    EXPECT_EQ(error.Kind(), IoErrorKind::CannotOpen);
    EXPECT_NE(std::string(error.what()).find("not a regular file"), std::string::npos);
  }
  ::CloseHandle(server);
}

}  // namespace
}  // namespace vorda

namespace vorda {
namespace {

using testing::LinkTo;
using testing::MakeLink;
using testing::NativePath;
using testing::RunningUnderWine;

// A target folder with one of each kind of entry, and beside it what links in it lead to:
//   target: file.txt, readonly.txt (read-only), folder (empty), full holding inner.txt,
//           filelink -> outside.txt, folderlink -> elsewhere, emptylink -> emptyelsewhere
//   beside: outside.txt, elsewhere holding keep.txt, emptyelsewhere (empty)
class TargetWithLinks {
 public:
  // Folders come first, then files, then links, since each step needs what the one before it made.
  // The target is opened last, when the tree is complete.
  TargetWithLinks() {
    std::filesystem::create_directories(dir_.Path() / "target" / "folder");
    std::filesystem::create_directories(dir_.Path() / "target" / "full");
    std::filesystem::create_directories(dir_.Path() / "elsewhere");
    std::filesystem::create_directories(dir_.Path() / "emptyelsewhere");
    Write("target/file.txt", "file");
    // Written before the attribute is set, because Windows does not open a read-only file for
    // writing.
    Write("target/readonly.txt", "read-only");
    ::SetFileAttributesW(ToWide(dir_ / "target/readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    Write("target/full/inner.txt", "inner");
    Write("outside.txt", "outside");
    Write("elsewhere/keep.txt", "keep");
    // The first link that fails stops the chain, and the remaining ones are not tried. The
    // constructor cannot assert, so tests check LinksMade() before they rely on the tree.
    linksMade_ = MakeLink(dir_ / "target/filelink", dir_ / "outside.txt", LinkTo::File) &&
                 MakeLink(dir_ / "target/folderlink", dir_ / "elsewhere", LinkTo::Folder) &&
                 MakeLink(dir_ / "target/emptylink", dir_ / "emptyelsewhere", LinkTo::Folder);
    folder_ = files_.OpenTargetFolder(dir_ / "target");
  }

  bool LinksMade() const { return linksMade_; }
  TargetFolder& Folder() { return *folder_; }
  Win32FileSystem& Files() { return files_; }
  std::string operator/(const std::string& name) const { return dir_ / name; }
  // On Windows the attributes are those of the link itself, so a link counts as present whatever
  // became of its target; std::filesystem::exists would follow it. Links higher up in the path are
  // still passed through.
  bool Exists(const std::string& name) const {
    return ::GetFileAttributesW(ToWide(dir_ / name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  std::string Text(const std::string& name) { return ReadAll(files_, dir_ / name); }
  void Write(const std::string& name, const std::string& text) {
    WriteAll(files_, dir_ / name, text);
  }
  // What links lead to is never touched, whatever is done to the links.
  void ExpectOutsideUntouched() {
    EXPECT_EQ(Text("outside.txt"), "outside");
    EXPECT_EQ(Text("elsewhere/keep.txt"), "keep");
    EXPECT_TRUE(std::filesystem::is_directory(dir_.Path() / "emptyelsewhere"));
    // Counting the entries catches a file added through folderlink, which the content checks above
    // would miss.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path() / "elsewhere"),
                            std::filesystem::directory_iterator()),
              1);
  }

 private:
  // Members are destroyed in reverse order, so the opened target goes before the file system and
  // the temporary folder it rests on. Moving folder_ above dir_ would turn that round.
  TempDir dir_;
  Win32FileSystem files_;
  bool linksMade_ = false;
  std::unique_ptr<TargetFolder> folder_;
};

// Wine removes what a POSIX link leads to whichever way it is asked to remove the link, so
// there a link can only be left alone; Windows removes the link itself.
bool LinksCanBeRemoved() {
  return !RunningUnderWine();
}

TEST(Win32TargetFolderTest, KindOfReportsLinksWithoutFollowingThem) {
  struct Case {
    const char* name;
    EntryKind inTarget;
    EntryKind byPath;  // the path form follows links above the last component
  } cases[] = {
      {"file.txt", EntryKind::File, EntryKind::File},
      {"readonly.txt", EntryKind::File, EntryKind::File},
      {"full\\inner.txt", EntryKind::File, EntryKind::File},
      {"folder", EntryKind::Folder, EntryKind::Folder},
      {"filelink", EntryKind::Link, EntryKind::Link},
      {"folderlink", EntryKind::Link, EntryKind::Link},
      {"emptylink", EntryKind::Link, EntryKind::Link},
      {"missing", EntryKind::Missing, EntryKind::Missing},
      {"missing\\deeper", EntryKind::Missing, EntryKind::Missing},
      {"folderlink\\keep.txt", EntryKind::Other, EntryKind::File},
  };
  // One tree serves all rows, as asking for the kind changes nothing.
  TargetWithLinks target;
  ASSERT_TRUE(target.LinksMade());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // For folderlink\keep.txt the folder stops at the link and answers Other, which is distinct
    // from Missing: something is there, but not below the target. By full path the link is passed
    // and the same name is a File.
    EXPECT_EQ(target.Folder().KindOf(c.name), c.inTarget);
    EXPECT_EQ(target.Files().KindOf(target / (std::string("target/") + c.name)), c.byPath);
  }
}

TEST(Win32TargetFolderTest, RemoveEntryRemovesFilesAndLinksNeverFolders) {
  enum class After { Gone, Stays, GoneWhereLinksCanBeRemoved };
  struct Case {
    const char* name;
    After after;
  } cases[] = {
      {"file.txt", After::Gone},
      {"readonly.txt", After::Gone},
      {"full\\inner.txt", After::Gone},
      {"folder", After::Stays},
      {"full", After::Stays},
      {"filelink", After::GoneWhereLinksCanBeRemoved},
      {"folderlink", After::GoneWhereLinksCanBeRemoved},
      {"emptylink", After::GoneWhereLinksCanBeRemoved},
      {"folderlink\\keep.txt", After::Stays},
      {"missing", After::Stays},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh tree for each row, since removing full\inner.txt, for instance, would leave "full"
    // empty for the next one.
    TargetWithLinks target;
    ASSERT_TRUE(target.LinksMade());
    bool existed = target.Exists(std::string("target/") + c.name);
    // For filelink this is true on Windows and false under Wine, where the row then demands that
    // the link stays.
    bool gone = c.after == After::Gone ||
                (c.after == After::GoneWhereLinksCanBeRemoved && LinksCanBeRemoved());
    EXPECT_EQ(target.Folder().RemoveEntry(NativePath(c.name)), gone);
    // An entry must remain just when it was there and was not to go. "folder" has to survive its
    // refusal, while "missing" was absent before and stays absent.
    EXPECT_EQ(target.Exists(std::string("target/") + c.name), existed && !gone);
    target.ExpectOutsideUntouched();
    // A refusal must come before anything is deleted: a removal that emptied the folder and then
    // failed would also leave "full" standing.
    if (std::string(c.name) == "full") {
      EXPECT_EQ(target.Text("target/full/inner.txt"), "inner");
    }
  }
}

TEST(Win32TargetFolderTest, RemoveEmptyDirectoryOnlyForEmptyRealFolders) {
  struct Case {
    const char* name;
    bool removed;
  } cases[] = {
      {"folder", true},      {"full", false},  // holds a file
      {"emptylink", false},                    // a link to an empty folder: neither goes
      {"folderlink", false},                   // a link to a folder with a file
      {"file.txt", false},   {"missing", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TargetWithLinks target;
    ASSERT_TRUE(target.LinksMade());
    bool existed = target.Exists(std::string("target/") + c.name);
    // False covers a name that is missing or no folder as well as a folder that is in use, so the
    // result alone does not tell the reasons apart.
    EXPECT_EQ(target.Folder().RemoveEmptyDirectory(NativePath(c.name)), c.removed);
    EXPECT_EQ(target.Exists(std::string("target/") + c.name), existed && !c.removed);
    target.ExpectOutsideUntouched();
    EXPECT_EQ(target.Text("target/full/inner.txt"), "inner");
    EXPECT_EQ(target.Text("target/file.txt"), "file");
  }
  // The path-based form keeps the same rules.
  TargetWithLinks target;
  // The three calls below share one tree: the two refusals change nothing, so the removal after
  // them still finds its empty folder.
  ASSERT_TRUE(target.LinksMade());
  EXPECT_FALSE(target.Files().RemoveEmptyDirectory(target / "target/full"));
  EXPECT_FALSE(target.Files().RemoveEmptyDirectory(target / "target/emptylink"));
  EXPECT_TRUE(target.Files().RemoveEmptyDirectory(target / "target/folder"));
  EXPECT_FALSE(target.Exists("target/folder"));
  target.ExpectOutsideUntouched();
}

TEST(Win32TargetFolderTest, RenameReplacesFilesAndLinksInOneStep) {
  enum class Result { Renamed, Refused, RenamedWhereLinksCanBeRemoved };
  struct Case {
    const char* label;
    const char* from;
    const char* to;
    Result result;
  } cases[] = {
      {"over a file", "new.txt", "file.txt", Result::Renamed},
      {"to a new name", "new.txt", "fresh.txt", Result::Renamed},
      {"into a folder below", "new.txt", "full\\fresh.txt", Result::Renamed},
      {"over a link to a file", "new.txt", "filelink", Result::Renamed},
      {"over a link to a folder", "new.txt", "folderlink", Result::RenamedWhereLinksCanBeRemoved},
      {"over a folder", "new.txt", "folder", Result::Refused},
      {"a link is not moved", "filelink", "moved.txt", Result::Refused},
      {"a folder is not moved", "folder", "moved", Result::Refused},
      {"a missing file", "missing.txt", "moved.txt", Result::Refused},
      {"through a link", "new.txt", "folderlink\\new.txt", Result::Refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TargetWithLinks target;
    ASSERT_TRUE(target.LinksMade());
    // Made for every row, also for those that move something else, so each starts from the same
    // tree.
    target.Write("target/new.txt", "new");
    std::string from = std::string("target/") + c.from;
    std::string to = std::string("target/") + c.to;
    // Both ends are noted beforehand because a refused rename has to leave them as they were. For
    // "over a folder" both exist, for "a missing file" neither does.
    bool fromExisted = target.Exists(from);
    bool toExisted = target.Exists(to);
    bool renamed = c.result == Result::Renamed ||
                   (c.result == Result::RenamedWhereLinksCanBeRemoved && LinksCanBeRemoved());
    EXPECT_EQ(target.Folder().Rename(NativePath(c.from), NativePath(c.to)), renamed);
    if (renamed) {
      EXPECT_FALSE(target.Exists(from));
      // The kind is checked as well as the text, because a destination that was still a link would
      // give "new" too if the write had gone through it.
      EXPECT_EQ(target.Folder().KindOf(NativePath(c.to)), EntryKind::File);
      EXPECT_EQ(target.Text(to), "new");
    } else {
      EXPECT_EQ(target.Exists(from), fromExisted);
      EXPECT_EQ(target.Exists(to), toExisted);
    }
    target.ExpectOutsideUntouched();
  }
}

TEST(Win32FileSystemTest, PathFormsOfKindOfAndRename) {
  TempDir dir;
  Win32FileSystem files;
  WriteAll(files, dir / "a.txt", "a");
  WriteAll(files, dir / "b.txt", "b");
  std::filesystem::create_directory(dir.Path() / "sub");
  EXPECT_EQ(files.KindOf(dir / "a.txt"), EntryKind::File);
  EXPECT_EQ(files.KindOf(dir / "sub"), EntryKind::Folder);
  EXPECT_EQ(files.KindOf(dir / "none"), EntryKind::Missing);
  EXPECT_EQ(files.KindOf(dir / "none\\deeper"), EntryKind::Missing);
  EXPECT_EQ(files.KindOf(""), EntryKind::Missing);

  // The content tells which file survived: b.txt now reads "a", and a.txt is gone, which is what
  // gives the next rename nothing to move.
  EXPECT_TRUE(files.Rename(dir / "a.txt", dir / "b.txt"));
  EXPECT_EQ(ReadAll(files, dir / "b.txt"), "a");
  EXPECT_EQ(files.KindOf(dir / "a.txt"), EntryKind::Missing);
  EXPECT_FALSE(files.Rename(dir / "a.txt", dir / "c.txt")) << "nothing to move";
  // The folder is empty, so the refusal rests on its being a folder and not on what it holds.
  EXPECT_FALSE(files.Rename(dir / "b.txt", dir / "sub")) << "a folder is never replaced";
  EXPECT_EQ(ReadAll(files, dir / "b.txt"), "a");
}

TEST(Win32FileSystemTest, SameEntryKnowsOneFileByEveryName) {
  TempDir dir;
  Win32FileSystem files;
  WriteAll(files, dir / "Datei.txt", "x");
  WriteAll(files, dir / "other.txt", "y");
  std::filesystem::create_directory(dir.Path() / "Sub");
  std::filesystem::create_directory(dir.Path() / "elsewhere");
  ASSERT_TRUE(MakeLink(dir / "Sub\\link", dir / "elsewhere", LinkTo::Folder));
  std::string upper = dir / "DATEI.TXT";
  // Unlike KindOf, this comparison follows a link in the last component, so Sub\link and elsewhere
  // are one entry. Paths with nothing behind them have no identity on disk; their names are
  // compared without regard to case.
  struct Case {
    std::string a;
    std::string b;
    bool same;
  } cases[] = {
      {dir / "Datei.txt", upper, true},
      {dir / "Datei.txt", dir / "Sub\\..\\Datei.txt", true},
      {dir / "Sub", dir / "Sub\\", true},
      {dir / "Sub\\link", dir / "elsewhere", true},  // a folder through a link above it
      {dir / "Datei.txt", dir / "other.txt", false},
      {dir / "Sub", dir / "elsewhere", false},
      {dir / "missing", dir / "MISSING", true},  // nothing there: compared by name
      {dir / "missing", dir / "other-missing", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(files.SameEntry(c.a, c.b), c.same);
  }
}

// What a record names: the folder a link leads to, in the form the rest of the program
// speaks (no "\\?\" before it); a path where nothing stands as given.
TEST(Win32FileSystemTest, TheResolvedPathIsTheFolderALinkLeadsTo) {
  TempDir dir;
  Win32FileSystem files;
  std::filesystem::create_directory(dir.Path() / "Sub");
  std::filesystem::create_directory(dir.Path() / "elsewhere");
  ASSERT_TRUE(MakeLink(dir / "Sub\\link", dir / "elsewhere", LinkTo::Folder));
  const std::string resolved = files.ResolvedPath(dir / "Sub\\link");
  EXPECT_FALSE(resolved.starts_with("\\\\?\\")) << resolved;
  // Just the last part is compared as text, since the folders above may come back in another
  // spelling, such as a long name for an 8.3 one. SameEntry then settles that the whole path leads
  // to the right folder.
  EXPECT_EQ(FileNamePart(resolved), "elsewhere");
  EXPECT_TRUE(files.SameEntry(resolved, dir / "elsewhere")) << resolved;
  EXPECT_EQ(FileNamePart(files.ResolvedPath(dir / "Sub\\..\\Sub")), "Sub");
  EXPECT_EQ(files.ResolvedPath(dir / "missing"), dir / "missing");
}

}  // namespace
}  // namespace vorda
