// Both platforms' path rules, tested on every build: the table says which rules each row
// uses, so the Windows rules are checked on Linux too.
#include "platform/Path.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vorda {
namespace {

enum class Rules { Posix, Windows };

const char* NameOf(Rules rules) {
  return rules == Rules::Posix ? "POSIX" : "Windows";
}

template <typename Operation>
auto By(Rules rules, Operation operation) {
  return rules == Rules::Posix ? operation(PosixPathRules{}) : operation(WindowsPathRules{});
}

TEST(PathTest, FolderAndFileParts) {
  struct Case {
    Rules rules;
    const char* path;
    const char* folder;
    const char* file;
  } cases[] = {
      {.rules = Rules::Posix,
       .path = "/opt/VORDA/VORDA.exe",
       .folder = "/opt/VORDA",
       .file = "VORDA.exe"},
      {.rules = Rules::Posix, .path = "/VORDA.exe", .folder = "/", .file = "VORDA.exe"},
      {.rules = Rules::Posix, .path = "VORDA.exe", .folder = "", .file = "VORDA.exe"},
      {.rules = Rules::Posix, .path = "/a b/c d/", .folder = "/a b/c d", .file = ""},
      {.rules = Rules::Posix, .path = "C:\\x\\setup.exe", .folder = "", .file = "C:\\x\\setup.exe"},
      {.rules = Rules::Windows,
       .path = "C:\\Programme\\VORDA\\VORDA.exe",
       .folder = "C:\\Programme\\VORDA",
       .file = "VORDA.exe"},
      {.rules = Rules::Windows, .path = "C:\\VORDA.exe", .folder = "C:\\", .file = "VORDA.exe"},
      {.rules = Rules::Windows, .path = "VORDA.exe", .folder = "", .file = "VORDA.exe"},
      {.rules = Rules::Windows, .path = "C:\\a b\\c d\\", .folder = "C:\\a b\\c d", .file = ""},
      {.rules = Rules::Windows, .path = "C:VORDA.exe", .folder = "", .file = "VORDA.exe"},
      {.rules = Rules::Windows, .path = "C:\\x\\setup.exe", .folder = "C:\\x", .file = "setup.exe"},
      {.rules = Rules::Windows,
       .path = "\\\\server\\share\\setup.exe",
       .folder = "\\\\server\\share",
       .file = "setup.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.rules)) + " " + c.path);
    EXPECT_EQ(By(c.rules, [&](auto rules) { return rules.FolderPart(c.path); }), c.folder);
    EXPECT_EQ(By(c.rules, [&](auto rules) { return rules.FileNamePart(c.path); }), c.file);
  }
}

TEST(PathTest, TrailingSeparatorRemovedOnceAndJoin) {
  struct Case {
    Rules rules;
    const char* path;
    const char* withoutSeparator;
    const char* joined;  // path + separator + "VORDA"
  } cases[] = {
      {.rules = Rules::Posix,
       .path = "/opt//",
       .withoutSeparator = "/opt/",
       .joined = "/opt///VORDA"},
      // The root keeps its separator: stripped, it would name no folder, and the free-space
      // check on it would warn of a full disk.
      {.rules = Rules::Posix, .path = "/", .withoutSeparator = "/", .joined = "/VORDA"},
      {.rules = Rules::Posix, .path = "/opt", .withoutSeparator = "/opt", .joined = "/opt/VORDA"},
      {.rules = Rules::Windows,
       .path = "C:\\Programme\\\\",
       .withoutSeparator = "C:\\Programme\\",
       .joined = "C:\\Programme\\\\\\VORDA"},
      // A drive root joined as the installer joins: the system accepts the doubled separator.
      {.rules = Rules::Windows, .path = "C:\\", .withoutSeparator = "C:", .joined = "C:\\\\VORDA"},
      {.rules = Rules::Windows, .path = "C:", .withoutSeparator = "C:", .joined = "C:\\VORDA"},
      {.rules = Rules::Windows, .path = "C:/", .withoutSeparator = "C:/", .joined = "C:/\\VORDA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.rules)) + " " + c.path);
    std::string path = c.path;
    By(c.rules, [&](auto rules) {
      rules.RemoveTrailingSeparator(path);
      return 0;
    });
    EXPECT_EQ(path, c.withoutSeparator);
    EXPECT_EQ(By(c.rules, [&](auto rules) { return rules.JoinPath(c.path, "VORDA"); }), c.joined);
  }
}

// Names that the file system takes for the same file compare equal.
TEST(PathTest, ComparablePathFollowsTheFileSystem) {
  struct Case {
    Rules rules;
    const char* first;
    const char* second;
    bool same;
  } cases[] = {
      {.rules = Rules::Posix, .first = "/opt/X.EX_", .second = "/opt/x.ex_", .same = false},
      {.rules = Rules::Posix, .first = "/opt/x.ex_", .second = "/opt/x.ex_", .same = true},
      {.rules = Rules::Windows,
       .first = "C:\\Programme\\VORDA\\X.EX_",
       .second = "c:\\PROGRAMME\\vorda\\x.ex_",
       .same = true},
      // Letters outside ASCII are left as they are: "MÜLL" and "müll" stay apart.
      {.rules = Rules::Windows,
       .first = "D:\\M\xC3\x9CLL",
       .second = "d:\\m\xC3\xBCll",
       .same = false},
      {.rules = Rules::Windows,
       .first = "D:\\M\xC3\x9CLL",
       .second = "d:\\m\xC3\x9Cll",
       .same = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.rules)) + " " + c.first + " / " + c.second);
    auto first = By(c.rules, [&](auto rules) { return rules.ComparablePath(c.first); });
    auto second = By(c.rules, [&](auto rules) { return rules.ComparablePath(c.second); });
    EXPECT_EQ(first == second, c.same);
  }
  EXPECT_EQ(WindowsPathRules::ComparablePath("C:\\Programme\\VORDA\\X.EX_"),
            "c:\\programme\\vorda\\x.ex_");
}

// The longest folder or file name: 255 bytes of UTF-8 on POSIX, 255 UTF-16 units on
// Windows, where a character beyond U+FFFF (four UTF-8 bytes) takes two units.
TEST(PathTest, ComponentLengthFollowsTheFileSystem) {
  auto repeat = [](std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  const std::string_view euro = "\xE2\x82\xAC";       // 3 bytes, 1 unit
  const std::string_view emoji = "\xF0\x9F\x98\x80";  // 4 bytes, 2 units
  struct Case {
    std::string name;
    std::string component;
    bool posix;
    bool windows;
  } cases[] = {
      {"empty", "", true, true},
      {"255 ASCII", repeat("a", 255), true, true},
      {"256 ASCII", repeat("a", 256), false, false},
      {"85 three-byte characters, 255 bytes", repeat(euro, 85), true, true},
      {"86 three-byte characters, 258 bytes", repeat(euro, 86), false, true},
      {"255 three-byte characters", repeat(euro, 255), false, true},
      {"256 three-byte characters", repeat(euro, 256), false, false},
      {"127 surrogate pairs and an ASCII letter", repeat(emoji, 127) + "a", false, true},
      {"128 surrogate pairs", repeat(emoji, 128), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PosixPathRules::ComponentFits(c.component), c.posix);
    EXPECT_EQ(WindowsPathRules::ComponentFits(c.component), c.windows);
  }
}

}  // namespace
}  // namespace vorda
