#include "payload/PayloadDirectory.h"

#include <gtest/gtest.h>

#include "payload/InstallState.h"
#include "payload/PayloadEntry.h"
#include "platform/Path.h"
#include "tests/support/FakeSystemServices.h"
#include "tests/support/InstallerBuilder.h"
#include "tests/support/NativeFileSystem.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TempDir.h"

namespace vorda {
namespace {

using testing::ChecksumOf;
using testing::ScriptedUserInterface;
using testing::TempDir;
using testing::UiEvent;

std::string Hex(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

class PayloadDirectoryTest : public ::testing::Test {
 protected:
  // The entry texts of the directory read from `path`, as stored.
  std::optional<PayloadDirectory> Read(const std::string& path) {
    Environment environment{ui, files, system};
    InstallState state(langEnglish);
    auto archive = ReadPayloadDirectory(path, state, environment);
    if (!archive) return std::nullopt;
    return archive->directory;
  }

  TempDir dir;
  ScriptedUserInterface ui;
  testing::NativeFileSystem files;
  testing::FakeSystemServices system;
};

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

TEST(PayloadEntryPathTest, SafeNamesOnly) {
  const std::string sep(1, PathSeparator);
  struct Case {
    std::string stored;
    std::optional<std::string> path;
  } cases[] = {
      {"VORDA.exe", "VORDA.exe"},
      {"Hilfe\\de\\index.htm", "Hilfe" + sep + "de" + sep + "index.htm"},
      {"a/b", "a" + sep + "b"},
      {"M\xFCller\x80.txt", "Müller€.txt"},
      {"...", "..."},
      {"a..b", "a..b"},
      {"", std::nullopt},
      {"\\abs", std::nullopt},
      {"/abs", std::nullopt},
      {"C:x", std::nullopt},
      {"c:\\x", std::nullopt},
      {"a\\\\b", std::nullopt},
      {"a\\.\\b", std::nullopt},
      {"..\\x", std::nullopt},
      {"a\\..", std::nullopt},
      {"a/../../x", std::nullopt},
      {"a\\", std::nullopt},
      {".", std::nullopt},
      {"bad\x81", std::nullopt},
      {std::string("nul\0byte", 8), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(PayloadEntryPath(c.stored), c.path);
  }
}

// The stub of 16 bytes is followed by two chunks of 3 and 5 bytes.
const std::string Body = std::string(16, 'S') + "abc" + "defgh";

TEST_F(PayloadDirectoryTest, TrailerTable) {
  const std::string crcA = Hex(ChecksumOf("abc"));
  const std::string crcB = Hex(ChecksumOf("defgh"));
  const PayloadDirectory plain = {"setup.exe;16", "a.txt;3", "b.txt;5"};
  const std::string plainTrailer = "||b.txt;5|a.txt;3|setup.exe;16|";
  struct Case {
    std::string name;
    std::string trailer;
    std::optional<PayloadDirectory> expected;  // nothing: the damaged message
  };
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
  const char* hostile[] = {"",        "?",     "\\abs", "/abs",   "C:x", "c:\\x",   "a\\\\b",
                           "a\\.\\b", "..\\x", "a\\..", "?..\\x", "a\\", "bad\x81", "a/../../x"};
  for (const char* name : hostile) {
    cases.push_back({std::string("hostile name '") + name + "'",
                     "||b.txt;5|" + std::string(name) + ";3|setup.exe;16|\r\n", std::nullopt});
  }
  cases.push_back(
      {"hostile folder name", "||b.txt;5|a.txt;3|..;0|setup.exe;16|\r\n", std::nullopt});
  cases.push_back(
      {"entry without a semicolon", "||b.txt;5|a.txt3|setup.exe;16|\r\n", std::nullopt});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUserInterface caseUi;
    Environment environment{caseUi, files, system};
    std::string path = dir / "setup.exe";
    testing::WriteText(path, Body + c.trailer);
    if (!c.expected) caseUi.Answer(idOk);
    InstallState state(langEnglish);
    auto archive = ReadPayloadDirectory(path, state, environment);
    EXPECT_EQ(archive.has_value(), c.expected.has_value());
    if (archive) {
      EXPECT_EQ(archive->directory, c.expected);
      EXPECT_EQ(archive->entries.size(), archive->directory.size() - 1)
          << "every payload entry is handed over checked";
    }
    auto messages = caseUi.EventsOf(UiEvent::Type::Message);
    ASSERT_EQ(messages.size(), c.expected ? 0u : 1u);
    if (!c.expected) {
      EXPECT_EQ(messages[0].kind, dkError);
      EXPECT_EQ(messages[0].buttons, dbOk);
    } else {
      EXPECT_EQ(state.InstallerFile, nullptr) << "the installer file stays open after a good read";
    }
  }
}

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
    EXPECT_EQ(caseUi.Events()[0].language, c.language);
  }
}

TEST_F(PayloadDirectoryTest, MissingFileGivesNothingWithoutAMessage) {
  EXPECT_EQ(Read(dir / "missing.exe"), std::nullopt);
  EXPECT_TRUE(ui.Events().empty());
}

TEST_F(PayloadDirectoryTest, TrailerWithoutOpeningBarsInALargeFileEnds) {
  // Chunk data full of bars and no "||": the scan must stop, and quickly.
  std::string body;
  for (int i = 0; i < 200000; ++i) body += "x|";
  std::string path = dir / "setup.exe";
  testing::WriteText(path, body + "setup.exe;16|\r\n");
  ui.Answer(idOk);
  EXPECT_EQ(Read(path), std::nullopt);
  EXPECT_EQ(ui.MessageTexts().size(), 1u);
}

}  // namespace
}  // namespace vorda
