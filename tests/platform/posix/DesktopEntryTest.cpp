#include "platform/posix/DesktopEntry.h"

#include <gtest/gtest.h>

#include <string>

namespace vorda {
namespace {

TEST(DesktopEntryTest, TheProgramOfTheExecLine) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DesktopEntryProgram(c.text), c.expected);
  }
}

}  // namespace
}  // namespace vorda
