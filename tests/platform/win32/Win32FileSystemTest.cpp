#include "platform/win32/Win32FileSystem.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "platform/win32/WideText.h"
#include "platform/win32/WindowsApi.h"
#include "tests/support/TempDir.h"

namespace vorda {
namespace {

using testing::TempDir;
using win32::ToWide;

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

void WriteAll(FileSystem& files, const std::string& path, const std::string& text) {
  auto out = files.Create(path);
  out->Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  out->Close();
}

// Names in and outside the ANSI code page must reach the disk as the same characters.
TEST(Win32FileSystemTest, NamesRoundTripInUtf8) {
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
    WriteAll(files, path, c.name);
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
  ASSERT_EQ(in->Read(buffer, sizeof buffer), 3u);
  EXPECT_EQ(std::string(buffer, buffer + 3), "789");
  EXPECT_EQ(in->Read(buffer, sizeof buffer), 0u);
  in->Seek(20);  // past the end reads nothing, as on POSIX
  EXPECT_EQ(in->Read(buffer, sizeof buffer), 0u);
}

// Handles held by another program: the installer's retry rests on CannotOpen here.
class HeldFile {
 public:
  HeldFile(const std::wstring& path, DWORD access, DWORD share)
      : handle_(::CreateFileW(path.c_str(), access, share, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldFile() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  bool Held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST(Win32FileSystemTest, FailuresToOpenAreCannotOpen) {
  TempDir dir;
  Win32FileSystem files;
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
  expectCannotOpen([&] { files.Create(noFolder); }, noFolder);

  {
    SCOPED_TRACE("in use without sharing");
    std::string busy = dir / "busy.exe";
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

void WriteAllTo(std::unique_ptr<OutputFile> out, const std::string& text) {
  out->Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  out->Close();
}

#ifndef SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
#define SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE 0x2
#endif

TEST(Win32TargetFolderTest, OneRunPerFolder) {
  TempDir dir;
  Win32FileSystem files;
  auto first = files.OpenTargetFolder(dir.Path().string());
  ASSERT_TRUE(first->Lock());
  // The same folder written another way still meets the lock.
  std::string other = dir.Path().string() + "\\";
  for (char& c : other) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(files.OpenTargetFolder(other)->Lock());
  first.reset();
  EXPECT_TRUE(files.OpenTargetFolder(dir.Path().string())->Lock());
}

TEST(Win32TargetFolderTest, FilesAreMadeReadAndRemovedByTheirOwner) {
  TempDir dir;
  Win32FileSystem files;
  auto folder = files.OpenTargetFolder(dir.Path().string());
  ASSERT_TRUE(folder->CreateDirectory("sub"));
  WriteAllTo(folder->CreateNew("sub\\a.tx_"), "old");
  WriteAllTo(folder->CreateNew("sub\\a.tx_"), "new");  // whatever stands there goes first
  EXPECT_EQ(ReadAllFrom(*folder, "sub\\a.tx_"), "new");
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
  auto link = [&](const char* name, const char* to, DWORD flags) {
    return ::CreateSymbolicLinkW(ToWide(dir / name).c_str(), ToWide(dir / to).c_str(),
                                 flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
  };
  if (!link("target/a.txt", "outside.txt", 0)) {
    GTEST_SKIP() << "this system cannot make symbolic links (error " << ::GetLastError() << ")";
  }
  ASSERT_TRUE(link("target/sub", "elsewhere", SYMBOLIC_LINK_FLAG_DIRECTORY));
  auto folder = files.OpenTargetFolder(dir / "target");
  WriteAllTo(folder->Create("a.txt"), "payload");
  EXPECT_EQ(ReadAll(files, dir / "outside.txt"), "secret");
  EXPECT_EQ(ReadAllFrom(*folder, "a.txt"), "payload");
  EXPECT_THROW(folder->CreateNew("sub\\b.tx_"), IoError);
  EXPECT_FALSE(folder->CreateDirectory("sub\\deeper"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "elsewhere"));
}

TEST(Win32FileSystemTest, APipeIsNoInstallerAndNeverBlocks) {
  const char* name = "\\\\.\\pipe\\vorda-installer-test";
  HANDLE server = ::CreateNamedPipeW(ToWide(name).c_str(), PIPE_ACCESS_OUTBOUND,
                                     PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  Win32FileSystem files;
  try {
    files.OpenRead(name);
    ADD_FAILURE() << "a pipe was opened as a file";
  } catch (const IoError& error) {
    EXPECT_EQ(error.Kind(), IoErrorKind::CannotOpen);
    EXPECT_NE(std::string(error.what()).find("not a regular file"), std::string::npos);
  }
  ::CloseHandle(server);
}

}  // namespace
}  // namespace vorda
