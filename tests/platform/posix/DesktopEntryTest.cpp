/*
 * Checks the two directions of the desktop entry format against each other: DesktopEntryText turns
 * an ApplicationEntry into the text of an entry, and DesktopEntryProgram takes the program back
 * out of the Exec line of such a text. The reader is first tried alone on hand-written and damaged
 * texts. The paths in AwkwardPaths then go through the writer and back through the reader, and
 * through desktop-file-validate where it is installed. The last table pairs entries with whether
 * the writer gives a text for them.
 */
#include "platform/posix/DesktopEntry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/TempDir.h"

namespace vorda {
namespace {

// The reader undoes two layers in order: the escapes of string values, then the quoting of the
// Exec line. In the row with escapes, a\\"q\\$x\\\\y in the file becomes a\"q\$x\\y and then
// a"q$x\y. The order also shows in /a\sb without quotes: \s is a blank before the line is split,
// so the program ends at /a.
TEST(DesktopEntryTest, TheProgramOfTheExecLine) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    // Holds its length, unlike a C string, because the rows with the s suffix carry NUL bytes. Cut
    // at its NUL, the row with /a\0b would read as a valid entry for /a instead of a refused one.
    std::string text;
    std::string expected;
  } cases[] = {
      {"plain path", "[Desktop Entry]\nExec=/opt/VORDA/VORDA.exe\n", "/opt/VORDA/VORDA.exe"},
      {"arguments dropped", "[Desktop Entry]\nExec=/opt/VORDA/VORDA.exe /cg %f\n",
       "/opt/VORDA/VORDA.exe"},
      {"quoted with blanks and arguments",
       "[Desktop Entry]\nType=Application\nExec=\"/home/a b/VORDA/VORDA.exe\" /cg\n",
       "/home/a b/VORDA/VORDA.exe"},
      {"quoted with escapes",
       "[Desktop Entry]\nExec=\"/p/a\\\\\"q\\\\$x\\\\\\\\y/VORDA.exe\" --go\n",
       "/p/a\"q$x\\y/VORDA.exe"},
      {"space escape inside quotes", "[Desktop Entry]\nExec=\"/home/a\\sb/VORDA.exe\"\n",
       "/home/a b/VORDA.exe"},
      {"space escape outside quotes ends the program", "[Desktop Entry]\nExec=/a\\sb\n", "/a"},
      {"blanks around the equals sign", "[Desktop Entry]\nExec = /opt/v/VORDA.exe\n",
       "/opt/v/VORDA.exe"},
      {"comments, blank lines and CR LF",
       "# made by hand\r\n\r\n[Desktop Entry]\r\nName=VORDA Control\r\nExec=/opt/v/VORDA.exe\r\n",
       "/opt/v/VORDA.exe"},
      {"no final line break", "[Desktop Entry]\nExec=/opt/v/VORDA.exe", "/opt/v/VORDA.exe"},
      {"first Exec counts", "[Desktop Entry]\nExec=/a/one\nExec=/a/two\n", "/a/one"},
      {"Exec of a later group ignored",
       "[Desktop Entry]\nName=x\n[Desktop Action new]\nExec=/a/action\n", ""},
      {"later group after the main one",
       "[Desktop Entry]\nExec=/a/main\n[Desktop Action new]\nExec=/a/action\n", "/a/main"},
      {"similar keys are not Exec", "[Desktop Entry]\nTryExec=/a/try\nExecute=/a/x\n", ""},
      {"main group not first", "[Other]\nExec=/a/b\n[Desktop Entry]\nExec=/a/c\n", ""},
      {"keys before any group", "Exec=/a/b\n[Desktop Entry]\nExec=/a/c\n", ""},
      {"no Exec", "[Desktop Entry]\nName=VORDA\n", ""},
      {"empty Exec", "[Desktop Entry]\nExec=\n", ""},
      {"program found on the search path", "[Desktop Entry]\nExec=vorda --cg\n", ""},
      {"relative program", "[Desktop Entry]\nExec=VORDA/VORDA.exe\n", ""},
      {"unterminated quote", "[Desktop Entry]\nExec=\"/a b/VORDA.exe\n", ""},
      {"NUL inside the path", "[Desktop Entry]\nExec=/a\0b/VORDA.exe\n"s, ""},
      {"empty text", "", ""},
      {"garbage",
       "\x7f"
       "ELF\x02\x01\x01\0\0\0[\n=\xff\xfe"s,
       ""},
      {"a Windows shortcut", "L\0\0\0\x01\x14\x02\0"s, ""},
      {"doubled percent sign", "[Desktop Entry]\nExec=\"/a/100%%/VORDA.exe\" %U\n",
       "/a/100%/VORDA.exe"},
      {"field code inside the program", "[Desktop Entry]\nExec=/a/%f/VORDA.exe\n", ""},
      {"lone percent sign at the end", "[Desktop Entry]\nExec=/a/VORDA%\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DesktopEntryProgram(c.text), c.expected);
  }
}

// The paths an installed program may have: every character the Exec line reserves, the
// escapes of string values, and letters beyond ASCII.
const char* const AwkwardPaths[] = {
    "/opt/VORDA/VORDA.exe",
    "/home/a b/.local/share/VORDA/VORDA.exe",
    "/home/it's \"quoted\"/VORDA/VORDA.exe",
    "/tmp/$HOME `id` ${x}/VORDA.exe",
    "/tmp/back\\slash\\/VORDA.exe",
    "/tmp/100% %f %%u/VORDA.exe",
    "/tmp/a;b&c|d<e>f(g)h*i?j#k~l/VORDA.exe",
    "/tmp/tab\tnew\nline\rreturn/VORDA.exe",
    "/tmp/ leading and trailing blanks /VORDA.exe",
    "/home/j\xc3\xbcrgen/\xc3\x9c bersicht \xe2\x82\xac/VORDA.exe",
    "/tmp/\\s\\n=[Desktop Entry]/VORDA.exe",
};

TEST(DesktopEntryTest, AWrittenEntryStartsExactlyItsProgram) {
  for (const char* path : AwkwardPaths) {
    SCOPED_TRACE(path);
    std::string program = path;
    // Cuts at the last slash, so /opt/VORDA/VORDA.exe gives /opt/VORDA. The folder, and the icon
    // path built from it, carry the awkward characters too, so they test the escaping of plain
    // values beside that of Exec.
    std::string folder = program.substr(0, program.rfind('/'));
    auto text = DesktopEntryText({"VORDA Control", program, folder, folder + "/VORDA.png"});
    // Ends the test on failure, because the lines below dereference the optional.
    ASSERT_TRUE(text.has_value());
    // The path with "100% %f %%u" shows what the writer owes the reader: the reader turns %% into
    // % and refuses a field code inside the program, so a percent sign must be doubled on writing
    // to come back.
    EXPECT_EQ(DesktopEntryProgram(*text), program) << *text;
    // One line per key: no value breaks its line.
    EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 8) << *text;
  }
}

// The reference checker of the format, run on every written entry. The Debian package
// desktop-file-utils provides it.
TEST(DesktopEntryTest, WrittenEntriesPassDesktopFileValidate) {
  // The shell's command -v gives a status other than 0 when it finds no such program.
  if (std::system("command -v desktop-file-validate > /dev/null") != 0) {
    GTEST_SKIP() << "desktop-file-validate is not installed";
  }
  testing::TempDir dir;
  for (const char* path : AwkwardPaths) {
    SCOPED_TRACE(path);
    std::string program = path;
    std::string folder = program.substr(0, program.rfind('/'));
    auto text = DesktopEntryText({"VORDA Control", program, folder, folder + "/VORDA.png"});
    ASSERT_TRUE(text.has_value());
    // One plain file name serves every path, so the awkward characters reach the checker in the
    // contents and not through the shell command below.
    auto file = dir.Path() / "VORDA Control.desktop";
    testing::WriteFileText(file, *text);
    // The quotes keep the blank in the file name from splitting it into two arguments. popen reads
    // standard output alone, so 2>&1 brings the error messages along.
    std::string command = "desktop-file-validate '" + file.string() + "' 2>&1";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    // The loop above has read to the end of the output, so the checker cannot be stuck on a full
    // pipe while pclose waits for it. The result is a wait status, and 0 means a normal exit with
    // code 0.
    EXPECT_EQ(::pclose(pipe), 0) << output << *text;
    // A message fails the test even when the exit code is 0, so mere hints and warnings count as
    // well.
    EXPECT_EQ(output, "") << *text;
  }
}

// The UTF-8 rows differ in what is wrong: \xfc cannot start a character, \xc0\xaf spends two bytes
// on the slash that fits in one, \xe2\x82 lacks the third byte, and \xed\xa0\x80 encodes the
// surrogate U+D800. Control characters such as 0x1b and 0x7f are refused, while the tab and line
// breaks in AwkwardPaths can be written. Folder and icon may be empty, but must be absolute when
// given.
TEST(DesktopEntryTest, ValuesThatCannotBeWritten) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    ApplicationEntry entry;
    bool written;
  } cases[] = {
      {"all values", {"VORDA Control", "/a/VORDA.exe", "/a", "/a/VORDA.png"}, true},
      {"no folder and no icon", {"VORDA Control", "/a/VORDA.exe", "", ""}, true},
      {"relative program", {"VORDA Control", "a/VORDA.exe", "", ""}, false},
      {"empty program", {"VORDA Control", "", "", ""}, false},
      {"relative folder", {"VORDA Control", "/a/VORDA.exe", "a", ""}, false},
      {"relative icon", {"VORDA Control", "/a/VORDA.exe", "", "VORDA.png"}, false},
      {"empty name", {"", "/a/VORDA.exe", "", ""}, false},
      {"path not UTF-8", {"VORDA Control", "/a/\xfc/VORDA.exe", "", ""}, false},
      {"overlong UTF-8", {"VORDA Control", "/a/\xc0\xaf/VORDA.exe", "", ""}, false},
      {"UTF-8 cut short", {"VORDA Control", "/a/\xe2\x82", "", ""}, false},
      {"encoded surrogate", {"VORDA Control", "/a/\xed\xa0\x80", "", ""}, false},
      {"zero byte", {"VORDA Control", "/a/\0/VORDA.exe"s, "", ""}, false},
      {"escape character", {"VORDA Control", "/a/\x1b[1m/VORDA.exe", "", ""}, false},
      {"control character in the folder", {"VORDA Control", "/a/VORDA.exe", "/a\x7f", ""}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DesktopEntryText(c.entry).has_value(), c.written);
  }
}

}  // namespace
}  // namespace vorda
