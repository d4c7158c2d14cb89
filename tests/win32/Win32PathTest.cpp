#include <gtest/gtest.h>

#include "platform/Path.h"

namespace vorda {
namespace {

TEST(Win32PathTest, FolderAndFileParts) {
  struct Case {
    const char* path;
    const char* folder;
    const char* file;
  } cases[] = {
      {"C:\\Programme\\VORDA\\VORDA.exe", "C:\\Programme\\VORDA", "VORDA.exe"},
      {"C:\\VORDA.exe", "C:\\", "VORDA.exe"},
      {"VORDA.exe", "", "VORDA.exe"},
      {"C:\\a b\\c d\\", "C:\\a b\\c d", ""},
      {"C:VORDA.exe", "", "VORDA.exe"},
      {"C:\\x\\setup.exe", "C:\\x", "setup.exe"},
      {"\\\\server\\share\\setup.exe", "\\\\server\\share", "setup.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FolderPart(c.path), c.folder);
    EXPECT_EQ(FileNamePart(c.path), c.file);
  }
}

TEST(Win32PathTest, TrailingSeparatorAndJoin) {
  std::string path = "C:\\Programme\\\\";
  RemoveTrailingSeparator(path);
  EXPECT_EQ(path, "C:\\Programme\\");
  std::string root = "C:\\";
  RemoveTrailingSeparator(root);
  EXPECT_EQ(root, "C:");
  // A drive root joined as the installer joins: the system accepts the doubled separator.
  EXPECT_EQ(JoinPath("C:\\", "VORDA"), "C:\\\\VORDA");
  EXPECT_EQ(JoinPath("C:", "VORDA"), "C:\\VORDA");
}

// Names that Windows takes for the same file compare equal; letters outside ASCII are
// left as they are.
TEST(Win32PathTest, ComparablePathIgnoresTheCaseOfAsciiLetters) {
  EXPECT_EQ(ComparablePath("C:\\Programme\\VORDA\\X.EX_"), "c:\\programme\\vorda\\x.ex_");
  EXPECT_EQ(ComparablePath("C:\\Programme\\VORDA\\X.EX_"),
            ComparablePath("c:\\PROGRAMME\\vorda\\x.ex_"));
  EXPECT_EQ(ComparablePath("D:\\M\xC3\x9CLL"), "d:\\m\xC3\x9Cll");  // "MÜLL": the Ü stays
}

}  // namespace
}  // namespace vorda
