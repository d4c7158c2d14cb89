/*
 * Checks that an install record survives being written as text and read back, that its text keeps
 * a fixed form, and that damaged text is refused with a fitting fault message. FullRecord supplies
 * the sample that the round trip, the damage cases and the line number test start from. The last
 * two format it, take off the checksum line with BodyOf, alter the lines and close them again with
 * Sealed. ParseInstallRecord returns a result that tests false on refusal and leaves the reason in
 * its second argument, which is what the damage cases compare.
 */
#include "lifecycle/InstallRecord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "payload/Crc32.h"
#include "tests/support/TestPaths.h"

namespace vorda {
namespace {

using testing::NativePath;

// Between them the two hashes hold lower-case letters, digits and upper-case letters. The round
// trip compares them as strings, so the case of the letters has to survive as well.
const std::string ShaA(64, 'a');
const std::string ShaB = std::string(32, '0') + std::string(32, 'F');

// `body` closed by the checksum line a whole record carries, so that a test reaches the
// check of the lines themselves.
std::string Sealed(const std::string& body) {
  // The CRC covers the body up to and including its last newline. A body that isn't empty must end
  // in one, or the checksum would run on from the last line.
  return body + "checksum " + Hex8(CrcOf(body)) + "\n";
}

// The record's lines without the checksum line.
std::string BodyOf(const std::string& text) {
  // Searching from the end finds the closing line even if an item further up holds the same word.
  // Text without a checksum comes back whole, since substr accepts npos as a length.
  return text.substr(0, text.rfind("checksum "));
}

// The tuple holds references into `file`, so it must not outlive it. A field added to RecordedFile
// has to be added here too, or the comparisons pass over it.
auto FileFields(const RecordedFile& file) {
  return std::tie(file.path, file.size, file.crc, file.marked, file.obsolete);
}

void ExpectSameRecord(const InstallRecord& got, const InstallRecord& expected) {
  EXPECT_EQ(got.productVersion, expected.productVersion);
  EXPECT_EQ(got.installerSha256, expected.installerSha256);
  EXPECT_EQ(got.language, expected.language);
  EXPECT_EQ(got.target, expected.target);
  EXPECT_EQ(got.targetMade, expected.targetMade);
  EXPECT_EQ(got.unfinished, expected.unfinished);
  EXPECT_EQ(got.pendingVersion, expected.pendingVersion);
  EXPECT_EQ(got.pendingSha256, expected.pendingSha256);
  EXPECT_EQ(got.outside, expected.outside);
  EXPECT_EQ(got.folders, expected.folders);
  // The loop indexes both lists by the length of one, so unequal lengths must stop here. ASSERT_EQ
  // leaves just this helper; the calling test is marked failed but runs on.
  ASSERT_EQ(got.files.size(), expected.files.size());
  for (std::size_t i = 0; i < got.files.size(); ++i) {
    EXPECT_EQ(FileFields(got.files[i]), FileFields(expected.files[i])) << got.files[i].path;
  }
}

// A record with every kind of line, each list holding more than one item.
InstallRecord FullRecord() {
  InstallRecord record;
  record.productVersion = "2.1.0-beta+7_x";
  record.installerSha256 = ShaA;
  record.language = langGerman;
  record.target = NativePath("/opt/Kunden/VORDA neu");
  record.targetMade = true;
  // One item starts with the uninstall entry's prefix and one does not, so that items of either
  // sort have to come back unchanged.
  record.outside = {std::string(UninstallEntryItem) + "HKCU\\Software\\Uninstall\\VORDA-Control",
                    "something else"};
  // The last name is UTF-8 with a two-byte character: bytes above 0x7F are allowed in a path,
  // unlike the control characters refused further down.
  record.folders = {"Bilder", NativePath("Bilder/Alt"), "M\xC3\xBCller"};
  // The values sit at the edges: size and CRC of zero, a size of 19 nines, a CRC with all bits
  // set, and a name with two blanks in a row, which would be damaged if the path were split at
  // blanks. `obsolete` is left to its default.
  record.files = {
      {"VORDA.exe", 123456, 0xDEADBEEF, false},
      {NativePath("Bilder/Alt/back.bmp"), 0, 0x00000000, false},
      {"vorda.cfg", 9999999999999999999ull, 0xFFFFFFFF, true},
      {"Datei mit  zwei Leerzeichen.txt", 7, 0x0000ABCD, false},
  };
  return record;
}

TEST(InstallRecordTest, WhatIsFormattedParsesBackTheSame) {
  struct Case {
    const char* name;
    InstallRecord record;
  };
  std::vector<Case> cases;
  cases.push_back({"every kind of line, German", FullRecord()});
  {
    InstallRecord record = FullRecord();
    record.language = langEnglish;
    record.targetMade = false;
    record.unfinished = true;
    record.pendingVersion = "3.0";
    record.pendingSha256 = ShaB;
    cases.push_back({"an unfinished update, English", record});
  }
  {
    // The smallest record here: both versions stay empty and there are no items, folders or files,
    // while the hashes, language and target are still filled in.
    InstallRecord record;
    record.installerSha256 = ShaB;
    record.language = langEnglish;
    record.target = NativePath("/x");
    record.unfinished = true;
    record.pendingSha256 = ShaA;
    cases.push_back({"no version, unfinished towards no version, empty lists", record});
  }
  {
    InstallRecord record = FullRecord();
    record.productVersion.clear();
    record.files = {{"only.txt", 1, 2, true}};
    record.outside.clear();
    cases.push_back({"no version, one marked file", record});
  }
  {
    // The fifth value is `obsolete`. These files follow the plain and marked ones, and
    // ExpectSameRecord compares by position, so the order must be kept too.
    InstallRecord record = FullRecord();
    record.files.push_back({"Alt.txt", 10, 0x12345678, false, true});
    record.files.push_back({NativePath("Bilder/Alt/x.bmp"), 0, 0, false, true});
    cases.push_back({"obsolete files kept among the others", record});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = FormatInstallRecord(c.record);
    std::string fault;
    auto parsed = ParseInstallRecord(text, fault);
    // Has to be an ASSERT, because the next line dereferences the result.
    ASSERT_TRUE(parsed) << fault << "\n" << text;
    ExpectSameRecord(*parsed, c.record);
    // Formatting a second time also catches a value that is written but not compared in
    // ExpectSameRecord.
    EXPECT_EQ(FormatInstallRecord(*parsed), text);
  }
}

// The round trip would not notice a change made alike to writer and reader; comparing with literal
// text does.
TEST(InstallRecordTest, TheTextIsTheDocumentedFormat) {
  // Later versions of the installer read what this one writes: the lines are fixed.
  InstallRecord record;
  record.productVersion = "2.0";
  record.installerSha256 = ShaA;
  record.language = langEnglish;
  // Written without NativePath, as are the file paths below, so that the expected text is the same
  // on every platform.
  record.target = "/opt/VORDA";
  record.targetMade = true;
  record.unfinished = true;
  record.pendingSha256 = ShaB;
  record.outside = {"uninstall-entry HKCU\\X"};
  record.folders = {"Bilder"};
  record.files = {{"Bilder/back.bmp", 10, 0x0A1B2C3D, false},
                  {"vorda.cfg", 5, 0xFF, true},
                  {"Alt.txt", 3, 0xABCDEF01, false, true}};
  // The CRC is padded to eight digits, so 0xFF becomes 000000FF, and stands before the size. The
  // "-" in the state line takes the place of the empty pending version.
  const std::string body =
      "VORDA-Control install record 1\n"
      "version 2.0\n"
      "installer-sha256 " +
      ShaA +
      "\n"
      "language en\n"
      "target /opt/VORDA\n"
      "target-made yes\n"
      "state unfinished - " +
      ShaB +
      "\n"
      "outside uninstall-entry HKCU\\X\n"
      "folder Bilder\n"
      "file 0A1B2C3D 10 plain Bilder/back.bmp\n"
      "file 000000FF 5 marked vorda.cfg\n"
      "file ABCDEF01 3 obsolete Alt.txt\n";
  EXPECT_EQ(FormatInstallRecord(record), Sealed(body));
  std::string fault;
  // Reads the literal text and not the writer's output, so the reader is held to the format on its
  // own.
  auto parsed = ParseInstallRecord(Sealed(body), fault);
  ASSERT_TRUE(parsed) << fault;
  ExpectSameRecord(*parsed, record);
}

TEST(InstallRecordTest, DamagedRecordsAreRefusedWithTheirFault) {
  const std::string good = FormatInstallRecord(FullRecord());
  const std::string body = BodyOf(good);
  // The body with the first line starting `key` replaced by `line` (or dropped when empty).
  auto replaced = [&](const std::string& key, const std::string& line) {
    // The newline before the key ties the match to the start of a line, so the first line can't be
    // replaced. The key must exist: otherwise npos + 1 gives 0 and the first line is overwritten.
    // "target " carries its blank to tell it from "target-made".
    std::string text = body;
    auto at = text.find("\n" + key) + 1;
    auto end = text.find('\n', at) + 1;
    text.replace(at, end - at, line.empty() ? "" : line + "\n");
    return text;
  };
  // CRC, size and kind are valid here, which leaves the path as the sole reason for refusal.
  auto withFile = [&](const std::string& path) {
    return Sealed(body + "file 0000ABCD 7 plain " + path + "\n");
  };
  struct Case {
    std::string name;
    std::string text;
    std::string fault;  // part of the fault text
  };
  // The version and installer-sha256 lines trade places.
  std::string swappedFirstLines = body;
  {
    auto version = body.find("\nversion") + 1;
    auto sha = body.find('\n', version) + 1;
    auto shaEnd = body.find('\n', sha) + 1;
    // Each piece keeps its own newline, so the swapped lines stay whole and just their order is
    // wrong.
    swappedFirstLines = body.substr(0, version) + body.substr(sha, shaEnd - sha) +
                        body.substr(version, sha - version) + body.substr(shaEnd);
  }
  // The altered name would still be a valid path, so the old checksum is what gives the change
  // away.
  std::string oneByte = good;
  oneByte[good.find("VORDA.exe")] = 'W';
  // Cases about the lines themselves go through Sealed; those about the checksum or a cut-off text
  // do not. The 20-digit size, 10000000000000000000, would still fit in 64 unsigned bits, so it is
  // refused for its length and not for overflow.
  std::vector<Case> cases = {
      {"one byte changed", oneByte, "checksum does not match"},
      {"the checksum changed", body + "checksum 00000000\n", "checksum does not match"},
      {"no checksum line", body, "no checksum line"},
      {"a short checksum", body + "checksum ABCDEF0\n", "no checksum line"},
      {"a checksum that is not hex", body + "checksum ABCDEFGH\n", "no checksum line"},
      {"cut in the checksum line", good.substr(0, good.size() - 3), "whole line"},
      {"cut in a file line", good.substr(0, good.find("VORDA.exe")), "whole line"},
      {"cut after the first lines, sealed", Sealed(body.substr(0, body.find("language"))),
       "ends early"},
      {"empty", "", "whole line"},
      {"only a checksum line", Sealed(""), "ends early"},
      {"another format",
       Sealed("VORDA-Control install record 2\n" + body.substr(body.find('\n') + 1)), "line 1"},
      {"an unknown key", Sealed(body + "registry HKCU\\X\n"), "not understood"},
      {"a fixed line again after the lists", Sealed(body + "version 3.0\n"), "not understood"},
      {"fixed lines out of order", Sealed(swappedFirstLines), "expected \"version\""},
      {"a fixed line missing", Sealed(replaced("target-made", "")), "expected \"target-made\""},
      {"a version with a blank", Sealed(replaced("version", "version 2 0")), "not a version"},
      {"a version of 33 characters", Sealed(replaced("version", "version " + std::string(33, '1'))),
       "not a version"},
      {"a version with a CR", Sealed(replaced("version", "version 2.0\r")), "not a version"},
      {"a short SHA-256",
       Sealed(replaced("installer-sha256", "installer-sha256 " + ShaA.substr(1))), "not a SHA-256"},
      {"a SHA-256 that is not hex",
       Sealed(replaced("installer-sha256", "installer-sha256 " + ShaA.substr(1) + "g")),
       "not a SHA-256"},
      {"another language", Sealed(replaced("language", "language fr")), "not a language"},
      {"no target", Sealed(replaced("target ", "target ")), "not a folder"},
      {"a target with a control character", Sealed(replaced("target ", "target /opt/V\x1B[2K")),
       "not a folder"},
      {"target-made neither yes nor no", Sealed(replaced("target-made", "target-made 1")),
       "neither yes nor no"},
      {"an unknown state", Sealed(replaced("state", "state finished")), "not a state"},
      {"complete with more", Sealed(replaced("state", "state complete 2.0 " + ShaA)),
       "not a state"},
      {"unfinished without its installer", Sealed(replaced("state", "state unfinished 2.0")),
       "not a state"},
      {"unfinished with a bad version", Sealed(replaced("state", "state unfinished 2 0 " + ShaA)),
       "not a state"},
      {"an empty outside item", Sealed(body + "outside \n"), "not an item"},
      {"an absolute folder", Sealed(body + "folder " + NativePath("/etc") + "\n"),
       "a folder outside"},
      {"a folder climbing out", Sealed(body + "folder ..\n"), "a folder outside"},
      {"an absolute file", withFile(NativePath("/etc/passwd")), "a file outside"},
      {"a file climbing out", withFile(NativePath("../x.txt")), "a file outside"},
      {"a file climbing out in the middle", withFile(NativePath("Bilder/../../x.txt")),
       "a file outside"},
      {"a file named ..", withFile(".."), "a file outside"},
      {"a . component", withFile(NativePath("./x.txt")), "a file outside"},
      {"an empty component", withFile(NativePath("Bilder//x.txt")), "a file outside"},
      {"a trailing separator", withFile(NativePath("Bilder/")), "a file outside"},
      {"a control character", withFile("x\x01.txt"), "a file outside"},
      {"DEL", withFile("x\x7F.txt"), "a file outside"},
      {"no path", Sealed(body + "file 0000ABCD 7 plain\n"), "a file outside"},
      {"a CRC of 7 digits", Sealed(body + "file 000ABCD 7 plain x.txt\n"), "not a file line"},
      {"a CRC that is not hex", Sealed(body + "file 0000ABCG 7 plain x.txt\n"), "not a file line"},
      {"a negative size", Sealed(body + "file 0000ABCD -7 plain x.txt\n"), "not a file line"},
      {"a size with a letter", Sealed(body + "file 0000ABCD 7k plain x.txt\n"), "not a file line"},
      {"no size", Sealed(body + "file 0000ABCD  plain x.txt\n"), "not a file line"},
      {"a size of 20 digits", Sealed(body + "file 0000ABCD 10000000000000000000 plain x.txt\n"),
       "not a file line"},
      {"neither plain, marked nor obsolete", Sealed(body + "file 0000ABCD 7 other x.txt\n"),
       "not a file line"},
      {"obsolete misspelt", Sealed(body + "file 0000ABCD 7 Obsolete x.txt\n"), "not a file line"},
      {"oversize", Sealed(body + std::string(MaximumRecordSize, '#') + "\n"), "larger"},
  };
#ifdef _WIN32
  // On Windows a colon can mark a drive or a stream, and "/" also separates folders. Elsewhere a
  // colon is an ordinary character in a file name, so the first two would not be faults there.
  cases.push_back({"a drive", withFile("c:x.txt"), "a file outside"});
  cases.push_back({"a stream", withFile("x.txt:hidden"), "a file outside"});
  cases.push_back({"an absolute path with /", withFile("/etc/passwd"), "a file outside"});
#endif
  std::string goodFault;
  // If the unaltered body were refused, the cases below could fail for a reason that is not their
  // own.
  ASSERT_TRUE(ParseInstallRecord(Sealed(body), goodFault)) << "the body resealed is a good record";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string fault;
    auto parsed = ParseInstallRecord(c.text, fault);
    EXPECT_FALSE(parsed);
    // Checking the message as well shows that the text was refused for the intended fault and not
    // for some other one.
    EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
  }
}

TEST(InstallRecordTest, TheLineOfTheFaultIsNamed) {
  const std::string body = BodyOf(FormatInstallRecord(FullRecord()));
  // Lines 1-7 are fixed, two outside items, three folders, four files: line 17 is new.
  std::string fault;
  EXPECT_FALSE(ParseInstallRecord(Sealed(body + "file 0000ABCD 7 plain ..\n"), fault));
  // rfind from position 0 can match just at the start, so this asks whether the fault begins with
  // that text. An item added to FullRecord moves the number.
  EXPECT_EQ(fault.rfind("line 17: ", 0), 0u) << fault;
}

}  // namespace
}  // namespace vorda
