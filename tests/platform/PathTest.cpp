#include "platform/Path.h"

#include <gtest/gtest.h>

namespace vorda {
namespace {

TEST(PathTest, FolderAndFileParts) {
  struct Case {
    const char* path;
    const char* folder;
    const char* file;
  } cases[] = {
      {"/opt/VORDA/VORDA.exe", "/opt/VORDA", "VORDA.exe"},
      {"/VORDA.exe", "/", "VORDA.exe"},
      {"VORDA.exe", "", "VORDA.exe"},
      {"/a b/c d/", "/a b/c d", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FolderPart(c.path), c.folder);
    EXPECT_EQ(FileNamePart(c.path), c.file);
  }
}

TEST(PathTest, TrailingSeparatorRemovedOnce) {
  std::string path = "/opt//";
  RemoveTrailingSeparator(path);
  EXPECT_EQ(path, "/opt/");
  // The root keeps its separator: stripped, it would name no folder, and the free-space
  // check on it would warn of a full disk.
  std::string root = "/";
  RemoveTrailingSeparator(root);
  EXPECT_EQ(root, "/");
  EXPECT_EQ(JoinPath("/opt", "VORDA"), "/opt/VORDA");
  EXPECT_EQ(JoinPath("/", "VORDA"), "/VORDA");
}

}  // namespace
}  // namespace vorda
