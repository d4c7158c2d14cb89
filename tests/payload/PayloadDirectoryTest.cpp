/*
 * Tests the reader that finds a payload directory at the end of an installer file and turns it
 * into a checked archive. Small cases cover entry texts, names and entry order on their own; the
 * larger ones write a fixed body of stub and chunks followed by a trailer, then read the result
 * back. Two routes lead in: ReadPayloadDirectory, which also reports damage through the user
 * interface, and ReadPayloadArchive, which gives a reason as text and in several tests is followed
 * by VerifyChunkChecksums. Trailers come either from BuildTrailer or from text put together by
 * hand, and some tests compare the two first so that the hand-made rows are known to match the
 * packer's form.
 */
#include "payload/PayloadDirectory.h"

#include <gtest/gtest.h>

#include <cctype>

#include "payload/ChunkCheck.h"
#include "payload/Crc32.h"
#include "payload/InstallState.h"
#include "payload/PayloadArchive.h"
#include "payload/PayloadEntry.h"
#include "payload/TrailerWriter.h"
#include "platform/Path.h"
#include "tests/support/FakeSystemServices.h"
#include "tests/support/InstallerBuilder.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/NativeFileSystem.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TempDir.h"

namespace vorda {
namespace {

using testing::ChecksumOf;
using testing::ScriptedUserInterface;
using testing::TempDir;
using testing::UiEvent;

// GoogleTest builds a new fixture for each test, so the temporary folder and the recorded events
// start empty. Tests that loop over damaged files through ReadPayloadDirectory make their own user
// interface per round instead of using `ui`, because they count messages per case.
class PayloadDirectoryTest : public ::testing::Test {
 protected:
  // The entry texts of the directory read from `path`, as stored.
  std::optional<PayloadDirectory> Read(const std::string& path) {
    // Messages go to the fixture's `ui`, so a test that expects the damaged message has to queue
    // its answer there before calling Read.
    Environment environment{ui, files, system};
    InstallState state(langEnglish);
    auto archive = ReadPayloadDirectory(path, state, environment);
    // Missing and damaged files both end here as nothing; only the events in `ui` tell them apart.
    if (!archive) return std::nullopt;
    return archive->directory;
  }

  TempDir dir;
  ScriptedUserInterface ui;
  testing::NativeFileSystem files;
  testing::FakeSystemServices system;
};

// The name is the text before the first semicolon and the size is the number in the second field.
// Blanks before the number are skipped and text after it is ignored, so "a;42abc" gives 42, while
// "a;b;7" gives 0 because later fields are not consulted. Without a semicolon the name is empty
// and the whole text is read as the number, which is why "123" gives 123. A number too large for
// 64 bits stops at INT64_MAX. The stricter checks belong to the archive reader.
TEST(EntryTextTest, NameAndSize) {
  struct Case {
    std::string entry;
    std::string name;
    std::int64_t size;
  } cases[] = {
      {"VORDA.exe;216852", "VORDA.exe", 216852},
      {"a;  42", "a", 42},
      {"a;42abc", "a", 42},
      {"a;42;0123ABCD", "a", 42},
      {"a;b;7", "a", 0},
      {"a;", "a", 0},
      {"Hilfe;0", "Hilfe", 0},
      {"noseparator", "", 0},
      {"123", "", 123},
      {";5", "", 5},
      {"", "", 0},
      {"big;99999999999999999999999", "big", INT64_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(EntryName(c.entry), c.name);
    EXPECT_EQ(EntrySize(c.entry), c.size);
  }
}

// A stored name is Windows-1252 with either slash as separator; the result is UTF-8 with the
// platform's separator. Byte 0x80 becomes the euro sign, while 0x81 has no character in that code
// page and refuses the name.
TEST(PayloadEntryPathTest, SafeNamesOnly) {
  // The expected paths use the separator of the platform the test runs on under both rule sets:
  // NameRules decides which names pass, not how the result is spelled.
  const std::string sep(1, PathSeparator);
  // Which rules accept the name; the path is the same under both when both do.
  enum Accepted { Both, PosixOnly, Neither };
  // Rows marked Neither leave `path` empty because it is not compared. The name with a zero byte
  // needs its explicit length of 8; built from a plain literal it would end at the zero and become
  // "nul", which the POSIX rules accept.
  struct Case {
    std::string stored;
    Accepted accepted;
    std::string path = {};
  } cases[] = {
      {"VORDA.exe", Both, "VORDA.exe"},
      {"Hilfe\\de\\index.htm", Both, "Hilfe" + sep + "de" + sep + "index.htm"},
      {"a/b", Both, "a" + sep + "b"},
      {"M\xFCller\x80.txt", Both, "Müller€.txt"},
      {"a..b", Both, "a..b"},
      {" leading blank", Both, " leading blank"},
      {"", Neither},
      {"\\abs", Neither},
      {"/abs", Neither},
      {"C:x", Neither},
      {"c:\\x", Neither},
      {"a\\\\b", Neither},
      {"a\\.\\b", Neither},
      {"..\\x", Neither},
      {"a\\..", Neither},
      {"a/../../x", Neither},
      {"a\\", Neither},
      {".", Neither},
      {"bad\x81", Neither},
      {std::string("nul\0byte", 8), Neither},
      // Control characters: an escape sequence in a name could rewrite a terminal line.
      {"esc\x1B[2K.txt", Neither},
      {"tab\there", Neither},
      {"line\nbreak", Neither},
      {"Hilfe\\x\x1F", Neither},
      {"del\x7F", Neither},
      {"\x01", Neither},
      // Windows opens a device, a stream or a shortened name for these.
      {"...", PosixOnly, "..."},
      {"CON", PosixOnly, "CON"},
      {"con", PosixOnly, "con"},
      {"Con.txt", PosixOnly, "Con.txt"},
      {"aux.tar.gz", PosixOnly, "aux.tar.gz"},
      {"NUL ", PosixOnly, "NUL "},
      {"nul .txt", PosixOnly, "nul .txt"},
      {"PRN", PosixOnly, "PRN"},
      {"COM1", PosixOnly, "COM1"},
      {"com9.log", PosixOnly, "com9.log"},
      {"LPT1", PosixOnly, "LPT1"},
      {"lpt9", PosixOnly, "lpt9"},
      {"COM\xB9", PosixOnly, "COM¹"},
      {"CONIN$", PosixOnly, "CONIN$"},
      {"Hilfe\\PRN\\x.txt", PosixOnly, "Hilfe" + sep + "PRN" + sep + "x.txt"},
      {"a.", PosixOnly, "a."},
      {"a ", PosixOnly, "a "},
      {"Hilfe.\\x", PosixOnly, "Hilfe." + sep + "x"},
      {"Hilfe \\x", PosixOnly, "Hilfe " + sep + "x"},
      {"ab:c", PosixOnly, "ab:c"},
      {"x\\y.txt:stream", PosixOnly, "x" + sep + "y.txt:stream"},
      // Near misses of the device names are ordinary names.
      {"COM0", Both, "COM0"},
      {"COM10", Both, "COM10"},
      {"LPT", Both, "LPT"},
      {"CONSOLE", Both, "CONSOLE"},
      {"xcon", Both, "xcon"},
      {"NULL.txt", Both, "NULL.txt"},
      {"aux-files\\a", Both, "aux-files" + sep + "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // Stays empty for Neither, so one comparison covers both the refusal and the converted path.
    std::optional<std::string> path;
    if (c.accepted != Neither) path = c.path;
    EXPECT_EQ(PayloadEntryPath(c.stored, NameRules::Posix), path);
    // The Windows rules accept a subset of what the POSIX rules accept in this table, so anything
    // but Both must give nothing here.
    EXPECT_EQ(PayloadEntryPath(c.stored, NameRules::Windows),
              c.accepted == Both ? path : std::nullopt);
  }
}

// A path as a record keeps it (UTF-8, the platform's separators) is held to the same
// rules as a stored name, so that no record can name what no payload could have placed.
TEST(PayloadEntryPathTest, OnlyPlainRelativePathsPass) {
  // Here a backslash is an ordinary character under the POSIX rules and a separator under the
  // Windows rules, so "a\..\b" is a single odd name for one and a step upwards for the other. The
  // lone byte 0xFF passes, so the check does not demand valid UTF-8.
  struct Case {
    std::string path;
    bool posix;
    bool windows;
  } cases[] = {
      {"a", true, true},
      {"VORDA.exe", true, true},
      {"a b/c d.txt", true, true},
      {"..a", true, true},
      {"a..", true, false},
      {".hidden", true, true},
      {"...", true, false},
      {"M\xC3\xBCller.txt", true, true},
      {"\xFF", true, true},
      {"", false, false},
      {"/", false, false},
      {"/a", false, false},
      {"a/", false, false},
      {"a//b", false, false},
      {".", false, false},
      {"..", false, false},
      {"./a", false, false},
      {"a/.", false, false},
      {"../a", false, false},
      {"a/../b", false, false},
      {"a/..", false, false},
      {"a\tb", false, false},
      {"a\nb", false, false},
      {"a\x7F", false, false},
      // Only Windows reads these as separators, drives and streams.
      {"a\\b", true, true},
      {"\\a", true, false},
      {"a\\..\\b", true, false},
      {"..\\a", true, false},
      {"\\\\server\\share\\a", true, false},
      {"c:x", true, false},
      // What Windows would open as a device or store under another name; the payload's
      // names are held to the same rule.
      {"CON", true, false},
      {"a/nul.txt", true, false},
      {"Aux .log", true, false},
      {"COM1", true, false},
      {"LPT\xC2\xB9.txt", true, false},
      {"COM0", true, true},
      {"CONSOLE", true, true},
      {"a./b", true, false},
      {"a /b", true, false},
      {"c:\\x", true, false},
      {"a:stream", true, false},
  };
  // Both rule sets run on whichever platform the test is built for, so a change to the Windows
  // rules also shows up on Linux.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsPlainRelativePath(c.path, NameRules::Posix), c.posix);
    EXPECT_EQ(IsPlainRelativePath(c.path, NameRules::Windows), c.windows);
  }
}

// The entries have to be installable in the order listed: a folder comes before what lies in it,
// and a name cannot be both folder and file. Repeating a folder or a file under the same kind is
// allowed.
TEST(PayloadLayoutTest, FoldersBeforeTheirContentsAndNoNameTwice) {
  auto folder = [](std::string name) {
    PayloadEntry entry;
    entry.storedName = std::move(name);
    entry.folder = true;
    return entry;
  };
  // The entries carry only a name, a kind and a size. FindLayoutFault gets no file to read, so
  // offsets and checksums play no part.
  auto file = [](std::string name) {
    PayloadEntry entry;
    entry.storedName = std::move(name);
    entry.size = 1;
    return entry;
  };
  // Stands for a layout without fault; a number in the table is the index of the entry expected to
  // be refused.
  constexpr std::optional<std::size_t> fine = std::nullopt;
  // The temporary name rows follow one rule: the last character becomes an underscore, so
  // "Daten.txt" is written as "Daten.tx_", and a name already ending in one gets another, "x_"
  // giving "x__". A folder in that place refuses the file, while a file there makes it move on to
  // the next name. The "Stra\xDF" literal is split before the "e" because a hex escape would
  // otherwise swallow that letter as a further digit.
  struct Case {
    std::string name;
    std::vector<PayloadEntry> entries;
    std::optional<std::size_t> posixFault;  // the index of the refused entry
    std::optional<std::size_t> windowsFault;
  } cases[] = {
      {"folders first", {folder("a"), folder("a\\b"), file("a\\b\\c"), file("d")}, fine, fine},
      {"either separator", {folder("a"), folder("a/b"), file("a\\b/c")}, fine, fine},
      {"a folder or a file twice",
       {folder("a"), folder("a"), file("a\\x"), file("a\\x")},
       fine,
       fine},
      {"file without its folder", {file("a.txt"), file("Hilfe\\b.txt")}, 1, 1},
      {"folder entry after the file", {file("Hilfe\\b.txt"), folder("Hilfe")}, 0, 0},
      {"folder before its parent", {folder("a\\b"), folder("a")}, 0, 0},
      {"a file as a folder", {file("a"), file("a\\b")}, 1, 1},
      {"folder, then a file of its name", {folder("a"), file("a")}, 1, 1},
      {"file, then a folder of its name", {file("a"), folder("a")}, 1, 1},
      {"case differs from the folder", {folder("Hilfe"), file("hilfe\\x")}, 1, fine},
      {"folder and file apart only by case", {folder("Data"), file("DATA")}, fine, 1},
      {"umlaut apart only by case", {folder("\xC4rger"), file("\xE4rger")}, fine, 1},
      {"a folder at a file's temporary name", {folder("Daten.tx_"), file("Daten.txt")}, 1, 1},
      {"... after the file, which is in place by then",
       {file("Daten.txt"), folder("Daten.tx_")},
       fine,
       fine},
      {"... and the file once more", {file("a.txt"), folder("a.tx_"), file("a.txt")}, 2, 2},
      {"... in a folder", {folder("a"), folder("a\\b.tx_"), file("a/b.txt")}, 2, 2},
      {"... with one more _", {folder("x__"), file("x_")}, 1, 1},
      {"... past a file of that name", {folder("a.tx__"), file("a.txt"), file("a.tx_")}, 1, 1},
      {"a file at its temporary name is passed by", {file("a.tx_"), file("a.txt")}, fine, fine},
      {"... only by case", {folder("DATEN.TX_"), file("Daten.txt")}, fine, 1},
      {"sharp s has no capital",
       {folder("Stra\xDF"
               "e"),
        file("STRASSE")},
       fine,
       fine},
  };
  // Under Windows rules names that differ only by case are one name, which can repair a layout as
  // well as break it: "hilfe\x" finds the folder "Hilfe", but the file "DATA" collides with the
  // folder "Data".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto posix = FindLayoutFault(c.entries, NameRules::Posix);
    auto windows = FindLayoutFault(c.entries, NameRules::Windows);
    // Only the index is compared, so that the table does not depend on what else the fault holds.
    EXPECT_EQ(posix ? std::optional(posix->index) : std::nullopt, c.posixFault);
    EXPECT_EQ(windows ? std::optional(windows->index) : std::nullopt, c.windowsFault);
  }
}

// The stub of 16 bytes is followed by two chunks of 3 and 5 bytes.
const std::string Body = std::string(16, 'S') + "abc" + "defgh";

// Body is 24 bytes long, so the trailer starts at offset 24 and the sizes in an accepted directory
// must fit before it: 16 + 3 + 5 fills the space exactly, while a last chunk of 6 would reach 25
// and is refused.
TEST_F(PayloadDirectoryTest, TrailerTable) {
  const std::string crcA = Hex8(ChecksumOf("abc"));
  const std::string crcB = Hex8(ChecksumOf("defgh"));
  // The trailer lists its entries last first with the stub at the end; the directory that comes
  // back is in file order with the stub first. The two constants hold the same entries in those
  // two orders.
  const PayloadDirectory plain = {"setup.exe;16", "a.txt;3", "b.txt;5"};
  const std::string plainTrailer = "||b.txt;5|a.txt;3|setup.exe;16|";
  struct Case {
    std::string name;
    std::string trailer;
    std::optional<PayloadDirectory> expected;  // nothing: the damaged message
  };
  // The closing bar is looked for among the last bytes, and a bar that is itself the final byte
  // does not count. With "|st;16|" at the end the bar before "st" is therefore taken as the
  // closing one, and "a.txt;3" becomes the stub entry. With the long stub name that earlier bar
  // lies more than 18 bytes from the end, so no closing bar is found.
  std::vector<Case> cases = {
      {"closed by CR LF", plainTrailer + "\r\n", plain},
      {"18 bytes, the last a bar", plainTrailer + std::string(17, 'x') + "|", plain},
      {"19 bytes after the bar", plainTrailer + std::string(19, 'x'), std::nullopt},
      {"last byte is the bar, short stub entry misread", "||b.txt;5|a.txt;3|st;16|",
       PayloadDirectory{"a.txt;3", "b.txt;5"}},
      {"last byte is the bar, long stub entry", "||b.txt;5|a.txt;3|a-long-setup-name.exe;16|",
       std::nullopt},
      {"only the stub entry", "||setup.exe;16|\r\n", PayloadDirectory{"setup.exe;16"}},
      {"folder entries", "||Hilfe\\b.txt;5|Hilfe;0|a.txt;3|setup.exe;16|\r\n",
       PayloadDirectory{"setup.exe;16", "a.txt;3", "Hilfe;0", "Hilfe\\b.txt;5"}},
      {"file before its folder", "||Hilfe;0|Hilfe\\b.txt;5|a.txt;3|setup.exe;16|\r\n",
       std::nullopt},
      {"a folder and a file of one name", "||Hilfe;5|Hilfe;0|a.txt;3|setup.exe;16|\r\n",
       std::nullopt},
      {"no opening bars", "|b.txt;5|a.txt;3|setup.exe;16|\r\n", std::nullopt},
      {"no bars at all but the closing one", "setup.exe;16|\r\n", std::nullopt},
      {"nothing but CR LF", "\r\n", std::nullopt},
      {"chunk past the trailer", "||b.txt;6|a.txt;3|setup.exe;16|\r\n", std::nullopt},
      {"stub past the trailer", "||setup.exe;25|\r\n", std::nullopt},
      {"huge size", "||b.txt;99999999999999999999|a.txt;3|setup.exe;16|\r\n", std::nullopt},
      {"checksums match", "||b.txt;5;" + crcB + "|?a.txt;3;" + crcA + "|setup.exe;16|\r\n",
       PayloadDirectory{"setup.exe;16", "?a.txt;3;" + crcA, "b.txt;5;" + crcB}},
      {"checksum mismatch", "||b.txt;5;" + crcA + "|a.txt;3;" + crcA + "|setup.exe;16|\r\n",
       std::nullopt},
      {"checksum of a marked entry mismatches", "||b.txt;5|?a.txt;3;" + crcB + "|setup.exe;16|\r\n",
       std::nullopt},
      {"malformed checksum", "||b.txt;5;12345|a.txt;3|setup.exe;16|\r\n", std::nullopt},
      {"umlauts", "||M\xFCller.txt;5|a.txt;3|setup.exe;16|\r\n",
       PayloadDirectory{"setup.exe;16", "a.txt;3", "M\xFCller.txt;5"}},
  };
  // Each name takes the place of a.txt while the sizes stay 16, 3 and 5, so the name alone can be
  // the reason for refusal. The "?" rows show that the mark in front of a name does not exempt the
  // rest from the checks.
  const char* hostile[] = {"", "?", "\\abs", "/abs", "C:x", "c:\\x", "a\\\\b", "a\\.\\b", "..\\x",
                           "a\\..", "?..\\x", "a\\", "bad\x81", "a/../../x", "esc\x1B[2K", "line\n",
                           // The installation's own files; a name no file system takes.
                           "uninstall", "uninstall.exe", "install-journal.txt",
                           ".vorda-install-lock"};
  for (const char* name : hostile) {
    cases.push_back({std::string("hostile name '") + name + "'",
                     "||b.txt;5|" + std::string(name) + ";3|setup.exe;16|\r\n", std::nullopt});
  }
  cases.push_back(
      {"hostile folder name", "||b.txt;5|a.txt;3|..;0|setup.exe;16|\r\n", std::nullopt});
  // The native reader compares the installation's own names as its file system does.
  cases.push_back(
      {"the uninstaller in capitals", "||b.txt;5|UNINSTALL.EXE;3|setup.exe;16|\r\n",
       NativeNameRules == NameRules::Windows
           ? std::nullopt
           : std::optional(PayloadDirectory{"setup.exe;16", "UNINSTALL.EXE;3", "b.txt;5"})});
  // One byte over the limit of 255 for a single name; ReservedNamesAndOverlongNamesAreDamage tests
  // both sides of that limit.
  cases.push_back({"a name of 256 bytes",
                   "||b.txt;5|" + std::string(256, 'x') + ";3|setup.exe;16|\r\n", std::nullopt});
  // EntryName gives an empty name for a text without a semicolon, and an empty name is refused
  // like the one in the list above.
  cases.push_back(
      {"entry without a semicolon", "||b.txt;5|a.txt3|setup.exe;16|\r\n", std::nullopt});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new interface for each case keeps the message count below from including earlier cases.
    ScriptedUserInterface caseUi;
    Environment environment{caseUi, files, system};
    std::string path = dir / "setup.exe";
    testing::WriteText(path, Body + c.trailer);
    // The answer is queued only where the damaged message is expected, so the script of a good
    // case holds no reply at all.
    if (!c.expected) caseUi.Answer(idOk);
    InstallState state(langEnglish);
    auto archive = ReadPayloadDirectory(path, state, environment);
    EXPECT_EQ(archive.has_value(), c.expected.has_value());
    if (archive) {
      EXPECT_EQ(archive->directory, c.expected);
      // The directory includes the stub entry and the entries do not, hence one fewer. With only
      // the stub entry in the trailer the directory has one text and the entries are empty.
      EXPECT_EQ(archive->entries.size(), archive->directory.size() - 1)
          << "every payload entry is handed over checked";
    }
    // A good read must be silent, and a damaged file must be reported exactly once, as an error
    // with nothing but an OK button. ASSERT is needed because messages[0] is read next.
    auto messages = caseUi.EventsOf(UiEvent::Type::Message);
    ASSERT_EQ(messages.size(), c.expected ? 0u : 1u);
    if (!c.expected) {
      EXPECT_EQ(messages[0].kind, dkError);
      EXPECT_EQ(messages[0].buttons, dbOk);
    } else {
      // After a good read the state must hold no open installer file; the text is what a failure
      // of this expectation prints.
      EXPECT_EQ(state.InstallerFile, nullptr) << "the installer file stays open after a good read";
    }
  }
}

// Names the installation gives its own files at the top of the target folder, on either
// platform, and folder or file names longer than the file systems take, each in a
// directory that is otherwise sound: the reader of each platform refuses what it cannot
// install, and names the reason.
TEST_F(PayloadDirectoryTest, ReservedNamesAndOverlongNamesAreDamage) {
  // The rule set is handed to the reader explicitly, so both platforms' results are tested on
  // either one. WindowsOnly arises from the length limit: the same name can be short in characters
  // and too long in UTF-8 bytes.
  enum Accepted { Both, PosixOnly, WindowsOnly, Neither };
  const std::string reserved = "the installation gives its own files";
  const std::string overlong = "longer than the file system takes";
  // `fault` is a part of the reason the reader must give, and it stays empty in rows that both
  // rule sets accept.
  struct Case {
    std::string name;
    std::string entries;  // the payload entries as the trailer lists them, last first
    Accepted accepted;
    std::string fault = {};
  };
  // The list includes temporary forms such as "uninstal_" and "install-record.tx_", since a
  // payload file placed there would be in the way while the installation writes its own. The
  // nearby names "uninstal" and "uninstall.txt" remain free.
  std::vector<Case> cases;
  for (const char* name :
       {"install-record.txt", "install-record.tx_", "uninstall", "uninstal_", "uninstall.exe",
        "uninstall.ex_", "install-journal.txt", ".vorda-install-lock"}) {
    cases.push_back({name, std::string(name) + ";5|a.txt;3", Neither, reserved});
  }
  // The limit applies to each part of a path and not to the whole: 200 + 1 + 210 = 411 bytes pass,
  // but a single part of 256 does not. For POSIX the UTF-8 bytes count, so 127 umlauts and a
  // letter make 2 * 127 + 1 = 255 and pass, and 86 euro signs make 3 * 86 = 258 and do not.
  const std::string a255(255, 'a');
  const std::string a256(256, 'a');
  cases.insert(
      cases.end(),
      {
          // Windows takes names apart only by case for the same file.
          {"upper-case uninstaller", "UNINSTALL.EXE;5|a.txt;3", PosixOnly, reserved},
          {"mixed-case journal", "Install-Journal.TXT;5|a.txt;3", PosixOnly, reserved},
          {"mixed-case lock", ".VORDA-Install-Lock;5|a.txt;3", PosixOnly, reserved},
          {"mixed-case temporary record", "INSTALL-RECORD.TX_;5|a.txt;3", PosixOnly, reserved},
          {"a marked file", "?install-record.txt;5|a.txt;3", Neither, reserved},
          {"a folder", "b.txt;5|uninstall;0|a.txt;3", Neither, reserved},
          {"in a folder", "docs\\uninstall;5|docs;0|a.txt;3", Both},
          {"in a folder, by the other separator", "docs/install-journal.txt;5|docs;0|a.txt;3",
           Both},
          {"a longer name", "uninstall.txt;5|a.txt;3", Both},
          {"a shorter name", "uninstal;5|a.txt;3", Both},
          {"255 bytes", a255 + ";5|a.txt;3", Both},
          {"256 bytes", a256 + ";5|a.txt;3", Neither, overlong},
          {"a folder of 256 bytes", "b.txt;5|" + a256 + ";0|a.txt;3", Neither, overlong},
          // 128 bytes in Windows-1252, 256 in the UTF-8 that Linux is given.
          {"128 umlauts", std::string(128, '\xE4') + ";5|a.txt;3", WindowsOnly, overlong},
          {"127 umlauts and a letter, 255 bytes of UTF-8", std::string(127, '\xE4') + "a;5|a.txt;3",
           Both},
          {"85 euro signs, 255 bytes of UTF-8", std::string(85, '\x80') + ";5|a.txt;3", Both},
          {"86 euro signs", std::string(86, '\x80') + ";5|a.txt;3", WindowsOnly, overlong},
          {"a path of 411 bytes, each name shorter",
           std::string(200, 'b') + "\\" + std::string(210, 'c') + ";5|" + std::string(200, 'b') +
               ";0|a.txt;3",
           Both},
          {"a long name deep in a folder", "d\\" + a256 + ";5|d;0|a.txt;3", Neither, overlong},
      });
  for (const auto& c : cases) {
    // The same bytes are read under both rule sets, so a difference in the result can come only
    // from the rules.
    for (NameRules rules : {NameRules::Posix, NameRules::Windows}) {
      const bool windows = rules == NameRules::Windows;
      SCOPED_TRACE(c.name + (windows ? " (Windows)" : " (POSIX)"));
      // PosixOnly and WindowsOnly each hold for one pass of the inner loop; Neither matches no
      // term and leaves the case refused.
      const bool accepted = c.accepted == Both || (c.accepted == PosixOnly && !windows) ||
                            (c.accepted == WindowsOnly && windows);
      std::string path = dir / "setup.exe";
      testing::WriteText(path, Body + "||" + c.entries + "|setup.exe;16|\r\n");
      auto file = files.OpenRead(path);
      std::string fault;
      auto archive = ReadPayloadArchive(*file, fault, rules);
      EXPECT_EQ(archive.has_value(), accepted) << fault;
      // The reason is checked as well as the refusal, because a mistake in a row could get it
      // refused for something else entirely.
      if (!accepted) {
        EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
      }
    }
  }
}

// A checked directory over Body: a file, a folder and a file in it.
std::string CheckedTrailer(std::optional<std::uint32_t> secondChecksum = ChecksumOf("defgh")) {
  // Passing nullopt for the second checksum makes a directory that has its own checksum but
  // contains a file without one, a combination the reader refuses. The chunk "abc" expands to
  // itself, so a.txt can name the same size and CRC for both.
  return BuildTrailer({"setup.exe", 16, std::nullopt},
                      {{"a.txt", 3, ChecksumOf("abc"), ExpandedFile{3, ChecksumOf("abc")}},
                       {"Hilfe", 0, std::nullopt},
                       {"Hilfe\\b.txt", 5, secondChecksum}},
                      DirectoryChecksum::Written);
}

// A directory that carries its own checksum is held to a stricter form than one without: its
// chunks must reach right up to the trailer, and its files must have checksums. Older directories
// without the checksum keep the looser rules.
TEST_F(PayloadDirectoryTest, CheckedDirectoryTable) {
  const std::string good = CheckedTrailer();
  const std::string unchecked =
      BuildTrailer({"setup.exe", 16, std::nullopt},
                   {{"a.txt", 3, ChecksumOf("abc")}, {"b.txt", 5, ChecksumOf("defgh")}},
                   DirectoryChecksum::Omitted);
  // The directory's checksum is the last field of the stub entry, which closes the trailer, so the
  // last semicolon stands directly before its eight hex digits.
  const std::size_t field = good.rfind(';') + 1;
  std::string lowered = good;
  for (std::size_t i = field; i < field + 8; ++i)
    lowered[i] = static_cast<char>(std::tolower(lowered[i]));
  // Lowering changes nothing if the checksum happens to be digits only, and the lower-case row
  // would then test the undamaged trailer. If a change to the fixture trips this, choose other
  // entries.
  ASSERT_NE(lowered, good) << "the fixture's checksum needs a letter";
  std::string foreign = good;  // the checksum of a directory without the last entry
  {
    // This gives a well-formed checksum that belongs to other text, so the row is refused for its
    // value and not for its form.
    std::string other = BuildTrailer({"setup.exe", 16, std::nullopt},
                                     {{"a.txt", 3, ChecksumOf("abc")}, {"Hilfe", 0, std::nullopt}},
                                     DirectoryChecksum::Written);
    foreign.replace(field, 8, other.substr(other.rfind(';') + 1, 8));
  }
  // Up to seven zero bytes may follow the closing CR LF, and eight are refused. The row with "!"
  // leaves the directory text and its checksum intact, so only the extra byte between the last
  // chunk and the trailer is at fault. "setup.exe;16x" is refused although EntrySize would read 16
  // from it.
  struct Case {
    std::string name;
    std::string bytes;
    bool accepted;
  } cases[] = {
      {"checked", Body + good, true},
      {"signing pad of 7 zero bytes", Body + good + std::string(7, '\0'), true},
      {"8 zero bytes", Body + good + std::string(8, '\0'), false},
      {"a byte after CR LF", Body + good + "x", false},
      {"LF alone", Body + good.substr(0, good.size() - 2) + "\n", false},
      {"lower-case checksum", Body + lowered, false},
      {"the checksum of another directory", Body + foreign, false},
      {"a file without its checksum", Body + CheckedTrailer(std::nullopt), false},
      {"a gap before the directory", Body + "!" + good, false},
      {"the same gap, unchecked", Body + "!" + unchecked, true},
      {"unchecked, with per-file checksums", Body + unchecked, true},
      {"text after the stub length", Body + "||b.txt;5|a.txt;3|setup.exe;16x|\r\n", false},
      {"a short checksum field", Body + "||b.txt;5|a.txt;3|setup.exe;16;ABCDEF0|\r\n", false},
      {"a stub entry without a length", Body + "||b.txt;5|a.txt;3|setup.exe|\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir / "setup.exe";
    testing::WriteText(path, c.bytes);
    auto file = files.OpenRead(path);
    std::string fault;
    auto archive = ReadPayloadArchive(*file, fault);
    // Reading covers the directory and its form, the second call the chunk bytes. The order
    // matters: the archive is dereferenced only once it is known to hold a value.
    bool accepted = archive && VerifyChunkChecksums(*file, *archive, fault);
    EXPECT_EQ(accepted, c.accepted) << fault;
    if (accepted) {
      // The expectation is taken from the case's name. A new accepted row must have "unchecked" in
      // its name exactly when its directory has no checksum of its own.
      EXPECT_EQ(archive->directoryChecksum.has_value(),
                c.name.find("unchecked") == std::string::npos);
    }
  }
}

// The version stands between the stub's length and the directory's checksum and is therefore
// covered by that checksum. A directory without one is still read and gives an empty version.
TEST_F(PayloadDirectoryTest, TheStubEntryCarriesTheProductVersion) {
  const std::string crcA = Hex8(ChecksumOf("abc"));
  const std::string crcB = Hex8(ChecksumOf("defgh"));
  // A checked directory over Body whose stub entry holds `version` in front of the
  // checksum, the checksum computed over whatever the version is.
  auto sealed = [&](const std::string& version) {
    std::string head = "||b.txt;5;" + crcB + "|a.txt;3;" + crcA + "|setup.exe;16;" + version + ";";
    // The checksum covers the text from the opening bars up to and including the semicolon in
    // front of it. Rows built this way have a correct checksum, so a refusal comes from the form
    // of the version.
    return head + Hex8(ChecksumOf(head)) + "|\r\n";
  };
  const std::string written =
      BuildTrailer({"setup.exe", 16, std::nullopt},
                   {{"a.txt", 3, ChecksumOf("abc")}, {"b.txt", 5, ChecksumOf("defgh")}},
                   DirectoryChecksum::Written, "2.0");
  // Ties the hand-made form to the packer's output. Without it both could drift apart and the
  // table would test a format that nothing writes.
  ASSERT_EQ(written, sealed("2.0")) << "the packer writes what the table builds by hand";
  std::string otherVersion = written;  // the version changed, the checksum not
  // Five characters replace five, so lengths and positions stay as they were and only the checksum
  // can reveal the change.
  otherVersion.replace(otherVersion.find(";2.0;"), 5, ";2.1;");
  const std::string unversioned =
      BuildTrailer({"setup.exe", 16, std::nullopt},
                   {{"a.txt", 3, ChecksumOf("abc")}, {"b.txt", 5, ChecksumOf("defgh")}},
                   DirectoryChecksum::Written);
  // A version has 1 to 32 characters. The empty one is refused when its field is present, whereas
  // leaving the field out is accepted, so absence and emptiness are different things in the
  // trailer.
  struct Case {
    std::string name;
    std::string trailer;
    std::optional<std::string> version;  // nothing: damaged
  } cases[] = {
      {"a version", written, "2.0"},
      {"every character a version may hold", sealed("10.2-rc.1+build_7"), "10.2-rc.1+build_7"},
      {"32 characters", sealed(std::string(32, '9')), std::string(32, '9')},
      {"the older form without a version", unversioned, ""},
      {"an unchecked directory", "||b.txt;5|a.txt;3|setup.exe;16|\r\n", ""},
      {"the version changed, not the checksum", otherVersion, std::nullopt},
      {"a blank in the version", sealed("2 0"), std::nullopt},
      {"33 characters", sealed(std::string(33, '9')), std::nullopt},
      {"an empty version", sealed(""), std::nullopt},
      {"a comma", sealed("2,0"), std::nullopt},
      {"a byte outside ASCII", sealed("2.0\xE4"), std::nullopt},
      {"a control character", sealed("2.0\x1B"), std::nullopt},
      {"two versions", sealed("2.0;3.0"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir / "setup.exe";
    testing::WriteText(path, Body + c.trailer);
    auto file = files.OpenRead(path);
    std::string fault;
    auto archive = ReadPayloadArchive(*file, fault);
    bool accepted = archive && VerifyChunkChecksums(*file, *archive, fault);
    ASSERT_EQ(accepted, c.version.has_value()) << fault;
    // An accepted version must not shift the fields around it: the stub's length is still 16 and
    // both payload entries are there.
    if (accepted) {
      EXPECT_EQ(archive->productVersion, *c.version);
      EXPECT_EQ(archive->stubSize, 16u);
      EXPECT_EQ(archive->entries.size(), 2u);
    }
  }
}

// A file entry of a checked directory may name what its chunk expands to after the chunk's
// checksum; the reader takes it in exactly the form the packer writes, and only where the
// directory's own checksum covers it.
TEST_F(PayloadDirectoryTest, AFileEntryMayNameWhatItsChunkExpandsTo) {
  const std::string crcA = Hex8(ChecksumOf("abc"));
  // The common start of the b.txt entry, already correct by itself; the rows append the size and
  // CRC fields to it in good and bad forms.
  const std::string b = "b.txt;5;" + Hex8(ChecksumOf("defgh"));
  // A checked directory over Body whose entry of b.txt is `entry`, sealed by hand.
  auto sealed = [&](const std::string& entry) {
    std::string head = "||" + entry + "|a.txt;3;" + crcA + "|setup.exe;16;";
    // The sealing happens after the odd entry is in place, so the directory's checksum matches and
    // the entry's own form decides.
    return head + Hex8(ChecksumOf(head)) + "|\r\n";
  };
  const std::string written =
      BuildTrailer({"setup.exe", 16, std::nullopt},
                   {{"a.txt", 3, ChecksumOf("abc")},
                    {"b.txt", 5, ChecksumOf("defgh"), ExpandedFile{70000, 0x0123ABCD}}},
                   DirectoryChecksum::Written);
  ASSERT_EQ(written, sealed(b + ";70000;0123ABCD"))
      << "the packer writes what the table builds by hand";
  std::string otherSize = written;  // the size changed, the checksum not
  // The replacement has the same length, so everything but the size and the outdated checksum
  // still fits.
  otherSize.replace(otherSize.find(";70000;"), 7, ";70001;");
  // The size is unsigned and limited by its digits: 9999999999999999999 exceeds INT64_MAX and is
  // accepted, while 20 digits are refused even for a value that 64 bits can hold. Reading does not
  // expand the chunk, since one chunk passes here both as 70000 bytes and as an empty file. That
  // comparison is left to CheckChunk.
  struct Case {
    std::string name;
    std::string trailer;
    bool accepted;
    std::optional<ExpandedFile> expanded = std::nullopt;
  } cases[] = {
      {"what the chunk expands to", written, true, ExpandedFile{70000, 0x0123ABCD}},
      {"an empty file", sealed(b + ";0;00000000"), true, ExpandedFile{0, 0}},
      {"19 digits", sealed(b + ";9999999999999999999;FFFFFFFF"), true,
       ExpandedFile{9999999999999999999ull, 0xFFFFFFFF}},
      {"the older form without it", sealed(b), true},
      {"the size changed, not the directory's checksum", otherSize, false},
      {"in an unchecked directory", "||" + b + ";70000;0123ABCD|a.txt;3|setup.exe;16|\r\n", false},
      {"no size", sealed(b + ";;0123ABCD"), false},
      {"a leading zero", sealed(b + ";070000;0123ABCD"), false},
      {"20 digits", sealed(b + ";10000000000000000000;0123ABCD"), false},
      {"a blank before the size", sealed(b + "; 70000;0123ABCD"), false},
      {"a sign", sealed(b + ";+70000;0123ABCD"), false},
      {"lower-case hex", sealed(b + ";70000;0123abcd"), false},
      {"7 hex digits", sealed(b + ";70000;0123ABC"), false},
      {"9 hex digits", sealed(b + ";70000;0123ABCD0"), false},
      {"a size without a checksum", sealed(b + ";70000"), false},
      {"one field more", sealed(b + ";70000;0123ABCD;1"), false},
      {"text after the chunk's checksum", sealed(b + "x"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir / "setup.exe";
    testing::WriteText(path, Body + c.trailer);
    auto file = files.OpenRead(path);
    std::string fault;
    auto archive = ReadPayloadArchive(*file, fault);
    ASSERT_EQ(archive.has_value(), c.accepted) << fault;
    if (archive) {
      ASSERT_EQ(archive->entries.size(), 2u);
      // The entries are in file order, so index 0 is a.txt, which names no expansion, and index 1
      // is the b.txt entry that the row varies.
      EXPECT_EQ(archive->entries[0].expanded, std::nullopt);
      EXPECT_EQ(archive->entries[1].expanded, c.expanded);
      EXPECT_EQ(archive->entries[1].checksum, ChecksumOf("defgh"));
    }
  }
}

// The packer's check of a chunk, by `vorda-pack test` and after `create`, also expands it
// against what the directory says it expands to.
TEST_F(PayloadDirectoryTest, TheChunkCheckComparesTheExpansionWithTheDirectory) {
  std::string path = dir / "setup.exe";
  // The file has no trailer at all: CheckChunk works from the entry it is given, here offset 16
  // and size 3, which is the "abc" behind the stub.
  testing::WriteText(path, Body);
  auto file = files.OpenRead(path);
  PayloadEntry entry;
  entry.offset = 16;
  entry.size = 3;
  entry.checksum = ChecksumOf("abc");
  // The chunk's own checksum is right in all rows, so a failure can come only from comparing the
  // expanded size or CRC. Without a named expansion there is nothing to compare and the chunk
  // passes.
  struct Case {
    const char* name;
    std::optional<ExpandedFile> expanded;
    bool ok;
  } cases[] = {
      {"nothing named", std::nullopt, true},
      {"what it expands to", ExpandedFile{3, ChecksumOf("abc")}, true},
      {"another size", ExpandedFile{4, ChecksumOf("abc")}, false},
      {"another CRC-32", ExpandedFile{3, ChecksumOf("abd")}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The entry is shared between rounds and only this field changes, so it has to be set each
    // time, to nothing as well.
    entry.expanded = c.expanded;
    EXPECT_EQ(CheckChunk(*file, entry).ok, c.ok);
  }
}

// Each byte of the trailer in turn changed by each mask (xor), dropped and duplicated;
// `reads` gets each damaged trailer and says whether it got through. What got through.
template <typename Reads>
std::vector<std::string> AcceptedDamage(const std::string& good, const std::vector<int>& masks,
                                        Reads reads) {
  // The descriptions name the position and the kind of damage, which is enough to rebuild the
  // trailer that got through.
  std::vector<std::string> accepted;
  for (std::size_t i = 0; i < good.size(); ++i) {
    std::string at = "byte " + std::to_string(i) + " ";
    for (int mask : masks) {
      std::string changed = good;
      // A mask must not be 0, as that would hand over the undamaged trailer and report it as
      // accepted damage.
      changed[i] = static_cast<char>(good[i] ^ mask);
      if (reads(changed)) accepted.push_back(at + "xor " + std::to_string(mask));
    }
    // For "abc" at position 1 the dropped form is "ac" and the duplicated form below is "abbc".
    // Both change the length, so they also shift the fields that follow.
    if (reads(good.substr(0, i) + good.substr(i + 1))) accepted.push_back(at + "dropped");
    if (reads(good.substr(0, i + 1) + good.substr(i))) accepted.push_back(at + "duplicated");
  }
  return accepted;
}

TEST_F(PayloadDirectoryTest, EveryDamagedByteOfACheckedTrailerIsRefused) {
  const std::string good = CheckedTrailer();
  // The reader's checks, over every other value of each byte.
  auto checks = [](const std::string& trailer) {
    // The file is kept in memory because this runs for 255 changed values plus a dropped and a
    // duplicated form of each trailer byte, too many to write to disk one by one.
    std::string bytes = Body + trailer;
    testing::MemoryFileSystem memory;
    memory.Put("setup.exe",
               std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    auto file = memory.OpenRead("setup.exe");
    std::string fault;
    auto archive = ReadPayloadArchive(*file, fault);
    return archive && VerifyChunkChecksums(*file, *archive, fault);
  };
  // Without this a reader that refused everything would pass the rest of the test.
  ASSERT_TRUE(checks(good));
  std::vector<int> everyValue;
  for (int mask = 1; mask < 256; ++mask) everyValue.push_back(mask);
  auto accepted = AcceptedDamage(good, everyValue, checks);
  // GoogleTest evaluates the streamed text only when the expectation fails, so front() is not
  // called on an empty list.
  EXPECT_TRUE(accepted.empty()) << accepted.size() << " damaged trailers pass the checks, first "
                                << accepted.front();

  // The installer's reader on the file (the last bit flipped, dropped, duplicated): the
  // damaged message each time.
  std::string path = dir / "setup.exe";
  auto reads = [&](const std::string& trailer) {
    ScriptedUserInterface caseUi;
    caseUi.Answer(idOk);
    Environment environment{caseUi, files, system};
    testing::WriteText(path, Body + trailer);
    InstallState state(langGerman);
    auto directory = ReadPayloadDirectory(path, state, environment);
    bool damagedMessage = caseUi.MessageTexts().size() == 1;
    // Damage counts as having got through if a directory came back or if the message was not shown
    // exactly once, so a silent refusal is reported too.
    return directory.has_value() || !damagedMessage;
  };
  ASSERT_TRUE(reads(good)) << "the undamaged installer reads";
  // One mask is used instead of 255, because this route writes a real file for each trailer and
  // runs the whole reader including the message.
  auto read = AcceptedDamage(good, {1}, reads);
  EXPECT_TRUE(read.empty()) << read.size() << " damaged installers read, first " << read.front();
}

// The entries repeat the one folder "d", which the layout rules allow, and take no chunk bytes, so
// the count is the only thing that can refuse the file. The 8 chunk bytes left unclaimed are
// accepted because the directory has no checksum of its own.
TEST_F(PayloadDirectoryTest, EntryCountIsBounded) {
  std::string path = dir / "setup.exe";
  // The limit itself must still be accepted and one more must not, so a boundary shifted by one
  // either way fails.
  for (std::size_t count : {MaximumPayloadEntries, MaximumPayloadEntries + 1}) {
    SCOPED_TRACE(count);
    std::string trailer = "||";
    for (std::size_t i = 0; i < count; ++i) trailer += "d;0|";
    testing::WriteText(path, Body + trailer + "setup.exe;16|\r\n");
    auto file = files.OpenRead(path);
    std::string fault;
    auto archive = ReadPayloadArchive(*file, fault);
    ASSERT_EQ(archive.has_value(), count == MaximumPayloadEntries) << fault;
    if (archive) {
      EXPECT_EQ(archive->entries.size(), count);
    }
  }
}

// The message shows the file's name without its folder. Its line breaks are LF followed by CR, and
// the comparison is exact, so tidying them in the message text breaks this test.
TEST_F(PayloadDirectoryTest, DamagedMessageNamesTheFileInTheRunsLanguage) {
  std::string path = dir / "vorda-setup.exe";
  testing::WriteText(path, Body + "no trailer here, no bar anywhere");
  struct Case {
    TLanguageCode language;
    std::string text;
  } cases[] = {
      {langGerman,
       "'vorda-setup.exe' ist beschädigt !\n\r\n\rBitte laden Sie unter "
       "'www.quentra.example' die\n\rneueste Version von 'VORDA-Control'!"},
      {langEnglish,
       "'vorda-setup.exe' is damaged !\n\r\n\rPlease go to 'www.quentra.example'\n\rand "
       "obtain the latest version of 'VORDA-Control' ! "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ScriptedUserInterface caseUi;
    Environment environment{caseUi, files, system};
    InstallState state(c.language);
    caseUi.Answer(idOk);
    EXPECT_EQ(ReadPayloadDirectory(path, state, environment), std::nullopt);
    ASSERT_EQ(caseUi.MessageTexts().size(), 1u);
    EXPECT_EQ(caseUi.MessageTexts()[0], c.text);
    // The language also reaches the user interface with the event, separately from the text that
    // was built in it.
    EXPECT_EQ(caseUi.Events()[0].language, c.language);
  }
}

// A file that cannot be found is not treated as damaged: no answer is queued, and not a single
// event may be recorded.
TEST_F(PayloadDirectoryTest, MissingFileGivesNothingWithoutAMessage) {
  EXPECT_EQ(Read(dir / "missing.exe"), std::nullopt);
  EXPECT_TRUE(ui.Events().empty());
}

TEST_F(PayloadDirectoryTest, TrailerWithoutOpeningBarsInALargeFileEnds) {
  // Chunk data full of bars and no "||": the scan must stop, and quickly.
  std::string body;
  // This makes 400000 bytes with a bar at every second position and no two bars in a row, so there
  // are plenty of apparent entry borders and no beginning of a directory.
  for (int i = 0; i < 200000; ++i) body += "x|";
  std::string path = dir / "setup.exe";
  testing::WriteText(path, body + "setup.exe;16|\r\n");
  // Running out of file without the opening bars counts as damage, so the message appears and
  // needs its answer.
  ui.Answer(idOk);
  EXPECT_EQ(Read(path), std::nullopt);
  EXPECT_EQ(ui.MessageTexts().size(), 1u);
}

}  // namespace
}  // namespace vorda
