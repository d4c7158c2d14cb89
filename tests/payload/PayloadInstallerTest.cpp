#include "payload/PayloadInstaller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <utility>

#include "payload/CancelRequest.h"
#include "payload/Crc32.h"
#include "payload/PayloadRecording.h"
#include "payload/ReadAhead.h"
#include "platform/Path.h"
#include "szdd/Szdd.h"
#include "szdd/SzddHeader.h"
#include "tests/support/CopyCountingOutput.h"
#include "tests/support/FailingFileSystem.h"
#include "tests/support/FakeSystemServices.h"
#include "tests/support/FileInUse.h"
#include "tests/support/InstallerBuilder.h"
#include "tests/support/NativeFileSystem.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TempDir.h"

namespace vorda {
namespace {

namespace fs = std::filesystem;
using testing::BuiltEntry;
using testing::BuiltInstaller;
using testing::CopyCountingOutput;
using testing::NativeFileSystem;
using testing::operator""_native;
using testing::ScriptedUserInterface;
using testing::TempDir;
using testing::UiEvent;

std::string Compressed(const std::string& text, char lastNameChar) {
  auto bytes = szdd::Compress({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                              lastNameChar);
  return {bytes.begin(), bytes.end()};
}

BuiltEntry File(std::string name, std::string chunk) {
  return {std::move(name), std::move(chunk), false, true};
}

BuiltEntry Folder(std::string name) {
  return {std::move(name), {}, true, false};
}

// Every file and folder below `root`: folders end in "/", files map to their content.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    std::string name = testing::SlashedUtf8(fs::relative(item.path(), root));
    if (item.is_directory()) {
      tree[name + "/"] = "";
    } else {
      auto bytes = testing::ReadFileBytes(item.path());
      tree[name] = std::string(bytes.begin(), bytes.end());
    }
  }
  return tree;
}

class PayloadInstallerTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(target); }

  // Writes the installer, reads its directory as the installation does, and installs it.
  bool Install(const BuiltInstaller& built, TLanguageCode language = langGerman) {
    testing::WriteText(installer, built.Bytes());
    state.InstallLanguage = language;
    auto directory = ReadPayloadDirectory(installer, state, environment);
    EXPECT_TRUE(directory.has_value());
    if (!directory) return false;
    return InstallPayload(*directory, target, language, state, environment);
  }

  TempDir dir;
  std::string installer = dir / "setup.exe";
  std::string target = dir / "VORDA";
  ScriptedUserInterface ui;
  testing::FailingFileSystem files;
  testing::FakeSystemServices system = WithOwnPath(installer);
  Environment environment{ui, files, system};
  InstallState state{langGerman};

  // Answers the messages in turn with `answers`, noting the target's files as each one
  // shows: no temporary file may stand while the user reads.
  static void AnswerNotingTrees(ScriptedUserInterface& script, const std::vector<int>& answers,
                                const std::string& folder,
                                std::vector<std::map<std::string, std::string>>& trees) {
    for (int answer : answers) {
      script.Answer([answer, folder, &trees](const UiEvent&) {
        trees.push_back(Tree(folder));
        return answer;
      });
    }
  }

  static testing::FakeSystemServices WithOwnPath(const std::string& path) {
    testing::FakeSystemServices fake;
    fake.ownExecutablePath = path;
    return fake;
  }
};

TEST(TemporaryNameTest, LastCharacterBecomesUnderscore) {
  struct Case {
    std::string path;
    std::string temp;
  } cases[] = {
      {"/x/VORDA.exe", "/x/VORDA.ex_"},
      {"/x/back.bmp", "/x/back.bm_"},
      {"/x/already_", "/x/already__"},
      {"/x/M\xC3\xBCll\xC3\xA4", "/x/M\xC3\xBCll_"},  // "Müllä": the whole "ä" is replaced
      {"/x/a\xE2\x82\xAC", "/x/a_"},                  // "a€"
      {"a", "_"},
      {"", "_"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(TemporaryName(c.path), c.temp);
    EXPECT_NE(TemporaryName(c.path), c.path);
  }
}

TEST_F(PayloadInstallerTest, OnlyTheStubEntryInstallsNothing) {
  EXPECT_TRUE(Install({}));
  EXPECT_TRUE(Tree(target).empty());
  ASSERT_EQ(ui.Events().size(), 2u);
  EXPECT_EQ(ui.Events()[0].type, UiEvent::Type::ShowProgress);
  EXPECT_EQ(ui.Events()[0].text, "Dateien werden kopiert...");
  EXPECT_EQ(ui.Events()[0].progressKind, ProgressKind::Copying);
  EXPECT_EQ(ui.Events()[0].percent, 0);
  EXPECT_EQ(ui.Events()[1].type, UiEvent::Type::HideProgress);
  EXPECT_EQ(state.InstallerFile, nullptr);
}

TEST_F(PayloadInstallerTest, EntriesProgressAndOffsets) {
  // Too large to be read ahead; it begins with the header of an SZDD file of four bytes.
  const std::string largeSzddFile =
      Compressed("held", 't').substr(0, szdd::HeaderSize) + std::string(ReadAheadPerFile, 'l');
  struct Case {
    std::string name;
    std::vector<BuiltEntry> entries;
    std::map<std::string, std::string> tree;
    std::vector<int> progress;
  } cases[] = {
      {"four files",
       {File("a", "1"), File("b", "22"), File("c", "333"), File("d", "4444")},
       {{"a", "1"}, {"b", "22"}, {"c", "333"}, {"d", "4444"}},
       {0, 25, 50, 75, 100}},
      {"three files truncate",
       {File("a", "1"), File("b", "22"), File("c", "333")},
       {{"a", "1"}, {"b", "22"}, {"c", "333"}},
       {0, 33, 66, 100}},
      {"folders do not move the offset or the bar",
       {File("a.txt", "AAA"), Folder("Hilfe"), File("Hilfe\\b.txt", "BBBBB"), Folder("Hilfe\\de"),
        File("Hilfe\\de\\c.txt", "CC")},
       {{"a.txt", "AAA"},
        {"Hilfe/", ""},
        {"Hilfe/b.txt", "BBBBB"},
        {"Hilfe/de/", ""},
        {"Hilfe/de/c.txt", "CC"}},
       {0, 20, 60, 100}},
      {"compressed chunks and umlauts",
       {File("VORDA.exe", Compressed(std::string(5000, 'v') + "end", 'e')), Folder("M\xFCnchen"),
        File("M\xFCnchen\\Stra\xDF"
             "e.txt",
             Compressed("Hallo", 't'))},
       {{"VORDA.exe", std::string(5000, 'v') + "end"},
        {"München/", ""},
        {"München/Straße.txt", "Hallo"}},
       {0, 33, 100}},
      {"a target already ending in an underscore",
       {File("data_", "payload"), File("x", "y")},
       {{"data_", "payload"}, {"x", "y"}},
       {0, 50, 100}},
      {"a file named as the next file's temporary file",
       {File("X.ex_", "stored as it is"), File("X.exe", Compressed("program", 'e'))},
       {{"X.ex_", "stored as it is"}, {"X.exe", "program"}},
       {0, 50, 100}},
      {"the same two the other way round",
       {File("X.exe", Compressed("program", 'e')), File("X.ex_", "stored as it is")},
       {{"X.ex_", "stored as it is"}, {"X.exe", "program"}},
       {0, 50, 100}},
      {"names that differ only in case, which Windows does not tell apart",
       {File("X.EX_", "stored as it is"), File("X.exe", Compressed("program", 'e'))},
       {{"X.EX_", "stored as it is"}, {"X.exe", "program"}},
       {0, 50, 100}},
      {"folder that already exists",
       {Folder("Hilfe"), Folder("Hilfe"), File("Hilfe\\a", "1")},
       {{"Hilfe/", ""}, {"Hilfe/a", "1"}},
       {0, 100}},
      {"an expansion too large to be read ahead, streamed between two that are",
       {File("a", "1"), File("big", Compressed(std::string(ReadAheadPerFile, 'x') + "!", 'g')),
        File("c", "3")},
       {{"a", "1"}, {"big", std::string(ReadAheadPerFile, 'x') + "!"}, {"c", "3"}},
       {0, 33, 66, 100}},
      {"a folder named as the file before's temporary file",
       {File("a.txt", "1"), Folder("a.tx_"), File("a.tx_\\b", "2")},
       {{"a.txt", "1"}, {"a.tx_/", ""}, {"a.tx_/b", "2"}},
       {0, 33, 100}},
      // Files that are SZDD files themselves, compressed once more: what the read-ahead
      // expanded must not be taken for a chunk to expand again.
      {"SZDD files as the payload's files, read ahead and streamed",
       {File("held.tx_", Compressed(Compressed("held", 't'), '_')),
        File("large.tx_", Compressed(largeSzddFile, '_'))},
       {{"held.tx_", Compressed("held", 't')}, {"large.tx_", largeSzddFile}},
       {0, 50, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUserInterface caseUi;
    Environment caseEnvironment{caseUi, files, system};
    fs::remove_all(target);
    fs::create_directory(target);
    BuiltInstaller built;
    built.entries = c.entries;
    testing::WriteText(installer, built.Bytes());
    InstallState caseState(langGerman);
    auto directory = ReadPayloadDirectory(installer, caseState, caseEnvironment);
    ASSERT_TRUE(directory);
    EXPECT_TRUE(InstallPayload(*directory, target, langGerman, caseState, caseEnvironment));
    EXPECT_EQ(Tree(target), c.tree) << "no temporary file may be left";
    EXPECT_EQ(caseUi.ProgressValues(), c.progress);
    EXPECT_FALSE(caseUi.ProgressVisible());
    EXPECT_TRUE(caseUi.MessageTexts().empty());
    EXPECT_GE(caseUi.ProcessMessagesCalls(), static_cast<int>(c.progress.size()));
    EXPECT_EQ(caseState.InstallerFile, nullptr);
  }
}

// Sizes around the edges of the blocks a copy may move at a time, stored chunks (not
// SZDD) so that the installed file is the chunk.
TEST_F(PayloadInstallerTest, ChunksAreCopiedExactly) {
  BuiltInstaller built;
  built.stubSize = 1000;
  std::map<std::string, std::string> tree;
  // The last is too large to be read ahead: it is copied out of the installer as it streams.
  const std::size_t sizes[] = {1,     1024,  1025,  1026,   3001,
                               65535, 65536, 65537, 200000, ReadAheadPerFile + 1};
  for (std::size_t size : sizes) {
    std::string chunk;
    for (std::size_t i = 0; i < size; ++i) chunk += static_cast<char>('a' + (i * 7 + size) % 26);
    std::string name = "f" + std::to_string(size);
    built.entries.push_back(File(name, chunk));
    tree[name] = chunk;
  }
  EXPECT_TRUE(Install(built));
  EXPECT_EQ(Tree(target), tree);
}

TEST_F(PayloadInstallerTest, MarkedEntries) {
  struct Case {
    std::string name;
    bool keep;
    bool oldFile;
    std::map<std::string, std::string> tree;
  } cases[] = {
      {.name = "installed while not keeping",
       .keep = false,
       .oldFile = true,
       .tree = {{"vorda.cfg", "new settings"}, {"after", "next"}}},
      {.name = "old content kept",
       .keep = true,
       .oldFile = true,
       .tree = {{"vorda.cfg", "old settings"}, {"after", "next"}}},
      {.name = "absent stays absent", .keep = true, .oldFile = false, .tree = {{"after", "next"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUserInterface caseUi;
    Environment caseEnvironment{caseUi, files, system};
    fs::remove_all(target);
    fs::create_directory(target);
    if (c.oldFile) testing::WriteText(target + "/vorda.cfg"_native, "old settings");
    BuiltInstaller built;
    built.entries = {File("?vorda.cfg", Compressed("new settings", 'g')), File("after", "next")};
    testing::WriteText(installer, built.Bytes());
    InstallState caseState(langGerman);
    auto directory = ReadPayloadDirectory(installer, caseState, caseEnvironment);
    ASSERT_TRUE(directory);
    caseState.KeepMarkedFiles = c.keep;
    EXPECT_TRUE(InstallPayload(*directory, target, langGerman, caseState, caseEnvironment));
    EXPECT_EQ(Tree(target), c.tree);
    EXPECT_EQ(caseUi.ProgressValues(), (std::vector<int>{0, 50, 100}));
  }
}

TEST_F(PayloadInstallerTest, TemporaryFileThatCannotBeCreated) {
  struct Case {
    TLanguageCode language;
    std::string text;
  } cases[] = {
      {langGerman, "Schreibzugriff für " + target + "/nowhere/a.tx_"_native +
                       " war nicht möglich!\n\r" + "Die Installation wird abgebrochen!"},
      {langEnglish, "Could not create file " + target + "/nowhere/a.tx_"_native + " !\n\r" +
                        "Installation will be aborted now !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // A stopped run keeps the installer open until its state ends; Windows would not let
    // the next case rewrite the file while it is open.
    ScriptedUserInterface caseUi;
    Environment caseEnvironment{caseUi, files, system};
    InstallState caseState(c.language);
    BuiltInstaller built;
    built.entries = {File("first", "1"), Folder("nowhere"), File("nowhere\\a.txt", "x")};
    testing::WriteText(installer, built.Bytes());
    // A file where the folder goes: the folder is not made, so neither is the temporary file.
    testing::WriteText(target + "/nowhere"_native, "in the way");
    auto directory = ReadPayloadDirectory(installer, caseState, caseEnvironment);
    ASSERT_TRUE(directory);
    std::vector<std::map<std::string, std::string>> trees;
    AnswerNotingTrees(caseUi, {idOk}, target, trees);
    EXPECT_FALSE(InstallPayload(*directory, target, c.language, caseState, caseEnvironment));
    auto messages = caseUi.EventsOf(UiEvent::Type::Message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, c.text);
    EXPECT_EQ(messages[0].kind, dkError);
    EXPECT_EQ(messages[0].buttons, dbOk);
    const std::map<std::string, std::string> installed{{"first", "1"}, {"nowhere", "in the way"}};
    EXPECT_EQ(trees, (std::vector{installed})) << "no temporary file while the message shows";
    EXPECT_EQ(Tree(target), installed) << "what is installed stays";
  }
}

TEST_F(PayloadInstallerTest, RetryQuestionAnsweredWithCancel) {
  struct Case {
    TLanguageCode language;
    std::string question;
    std::string yesCaption;
    std::string cancelled;
  } cases[] = {
      {langGerman,
       "Die Datei '" + "Hilfe/busy"_native +
           "' kann nicht erstellt werden! Möglicherweise existiert die Datei und wird im "
           "Moment von Windows benutzt. Bitte beenden Sie das Programm und versuchen Sie es "
           "nochmal!",
       "nochmal...", "Die Installation wird abgebrochen!"},
      {langEnglish,
       "Cannot create the file '" + "Hilfe/busy"_native +
           "'. Possibly the file exists and is in use by Windows. Please close the "
           "application and try again.",
       "try again", "Installation cancelled!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // A stopped run keeps the installer open until its state ends; Windows would not let
    // the next case rewrite the file while it is open.
    ScriptedUserInterface caseUi;
    Environment caseEnvironment{caseUi, files, system};
    fs::remove_all(target);
    fs::create_directories(target + "/Hilfe/busy"_native);  // a folder where the file must go
    BuiltInstaller built;
    built.entries = {File("first", "1"), Folder("Hilfe"), File("?Hilfe\\busy", "content"),
                     File("later", "l")};
    testing::WriteText(installer, built.Bytes());
    InstallState caseState(c.language);
    auto directory = ReadPayloadDirectory(installer, caseState, caseEnvironment);
    ASSERT_TRUE(directory);
    std::vector<std::map<std::string, std::string>> trees;
    AnswerNotingTrees(caseUi, {idCancel, idOk}, target, trees);
    EXPECT_FALSE(InstallPayload(*directory, target, c.language, caseState, caseEnvironment));
    auto messages = caseUi.EventsOf(UiEvent::Type::Message);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, c.question);
    EXPECT_EQ(messages[0].kind, dkInstaller);
    EXPECT_EQ(messages[0].buttons, dbCancel | dbYes);
    EXPECT_EQ(messages[0].yesCaption, c.yesCaption);
    EXPECT_EQ(messages[1].text, c.cancelled);
    EXPECT_EQ(messages[1].kind, dkInstaller);
    EXPECT_EQ(messages[1].buttons, dbOk);
    auto events = caseUi.Events();
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[1].type, UiEvent::Type::SetProgress) << "the first file";
    EXPECT_EQ(events[2].type, UiEvent::Type::HideProgress) << "hidden before the question";
    const std::map<std::string, std::string> installed{
        {"first", "1"}, {"Hilfe/", ""}, {"Hilfe/busy/", ""}};
    EXPECT_EQ(trees, (std::vector{installed, installed}))
        << "no temporary file while the messages show";
    EXPECT_EQ(Tree(target), installed) << "no temporary file left, nothing later installed";
  }
}

// The file system of the test, which notes how many bytes reached each file through its
// own CopyFrom, where the platform's file copies inside the kernel.
class CopyNotingFileSystem : public testing::FailingFileSystem {
 public:
  std::map<std::string, std::uint64_t> copied;

  std::unique_ptr<OutputFile> Create(const std::string& name) override {
    return std::make_unique<CopyCountingOutput>(FailingFileSystem::Create(name), copied[name]);
  }
};

// What the installation records of each file written.
class NotingRecording : public PayloadRecording {
 public:
  std::map<std::string, std::pair<std::uint64_t, std::uint32_t>> written;

  void Begin(TargetFolder&) override {}
  void FolderMade(const PayloadEntry&) override {}
  void TemporaryAt(const PayloadEntry&, const std::string&) override {}
  void FileWritten(const PayloadEntry& entry, std::uint64_t size, std::uint32_t crc) override {
    written[entry.path] = {size, crc};
  }
  void FileLeftAsItIs(const PayloadEntry&) override {}
  void Finish(TargetFolder&) override {}
};

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

// The file system of the test, which asks for a cancel once `after` bytes have gone to
// the file at `path`, as a signal would halfway through writing it.
class CancellingFileSystem : public testing::FailingFileSystem {
 public:
  std::string path;
  std::uint64_t after = 0;

  std::unique_ptr<OutputFile> Create(const std::string& name) override {
    auto file = FailingFileSystem::Create(name);
    if (name != path) return file;
    return std::make_unique<Output>(std::move(file), after);
  }

 private:
  class Output : public OutputFile {
   public:
    Output(std::unique_ptr<OutputFile> inner, std::uint64_t after)
        : inner_(std::move(inner)), left_(after) {}
    void Write(const std::uint8_t* data, std::size_t size) override {
      inner_->Write(data, size);
      if (size >= left_) RequestCancel();
      left_ -= std::min<std::uint64_t>(left_, size);
    }
    void Close() override { inner_->Close(); }

   private:
    std::unique_ptr<OutputFile> inner_;
    std::uint64_t left_;
  };
};

// A user interface that asks for a cancel at the `nth` chance to process messages, which
// the installation gives after each file.
class CancellingUserInterface : public ScriptedUserInterface {
 public:
  int nth = 0;
  void ProcessMessages() override {
    ScriptedUserInterface::ProcessMessages();
    if (ProcessMessagesCalls() == nth) RequestCancel();
  }
};

// A cancel from outside (a signal) ends the installation at the next file or within a
// long copy: nothing is asked or shown, no temporary file stays, and the file being
// written is removed rather than left half written under its name.
TEST_F(PayloadInstallerTest, ACancelRequestStopsAtTheNextSafePoint) {
  // Larger than a file read ahead, so it streams, and than a piece of a long copy.
  std::string big(6 * 1024 * 1024, 'x');
  for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>('a' + i % 23);
  struct Case {
    const char* name;
    bool before;                // the request stands before the installation starts
    int atProcessMessages = 0;  // requested at this call of ProcessMessages
    const char* writing = "";   // requested while this file is written ...
    std::uint64_t after = 0;    // ... once this many bytes went to it
    std::map<std::string, std::string> left;
  };
  const std::map<std::string, std::string> first{{"first", "1"}, {"Daten/", ""}};
  const Case cases[] = {
      {"before the first file", true, 0, "", 0, {}},
      {"between files", false, 2, "", 0, {{"first", "1"}}},
      {"while the large file's chunk is copied", false, 0, "Daten/gross.da_", 1024 * 1024, first},
      {"while the large file is written", false, 0, "Daten/gross.dat", 1024 * 1024, first},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearCancelRequest();
    fs::remove_all(target);
    fs::create_directory(target);
    CancellingUserInterface caseUi;
    caseUi.nth = c.atProcessMessages;
    CancellingFileSystem caseFiles;
    if (*c.writing != 0) caseFiles.path = JoinPath(target, testing::NativePath(c.writing));
    caseFiles.after = c.after;
    Environment caseEnvironment{caseUi, caseFiles, system};
    BuiltInstaller built;
    built.entries = {File("first", "1"), Folder("Daten"), File("Daten\\gross.dat", big),
                     File("later", "l")};
    testing::WriteText(installer, built.Bytes());
    InstallState caseState(langGerman);
    // Recorded, as a real installation is: the large stored file's copy then goes on
    // beneath the count, which must not take the cancel checks between its pieces with it.
    NotingRecording recording;
    caseState.Recording = &recording;
    auto directory = ReadPayloadDirectory(installer, caseState, caseEnvironment);
    ASSERT_TRUE(directory);
    if (c.before) RequestCancel();
    PayloadFailure failure = PayloadFailure::None;
    EXPECT_FALSE(
        InstallPayload(*directory, target, langGerman, caseState, caseEnvironment, &failure));
    EXPECT_EQ(failure, PayloadFailure::Cancelled);
    EXPECT_TRUE(caseUi.EventsOf(UiEvent::Type::Message).empty()) << "nothing is asked";
    EXPECT_EQ(Tree(target), c.left);
  }
  ClearCancelRequest();
}

TEST_F(PayloadInstallerTest, AFileInUseIsReleasedThenTryAgain) {
  // The user still runs the product: the installer asks, the user ends the program, and
  // "nochmal..." installs the file.
  std::string program = target + "/prog"_native;
  testing::FileInUse inUse(program);
  bool released = false;
  ui.Answer([&](const UiEvent& question) {
    EXPECT_EQ(question.yesCaption, "nochmal...");
    EXPECT_FALSE(ui.ProgressVisible());
    inUse.Release();
    released = true;
    return idYes;
  });

  const std::string script = "#!/bin/sh\necho new\n";
  BuiltInstaller built;
  built.entries = {File("prog", Compressed(script, 'g')), File("b.txt", "b")};
  bool result = Install(built);
  inUse.Release();
  EXPECT_TRUE(result);
  EXPECT_TRUE(released) << "the retry question was not asked";
  EXPECT_EQ(Tree(target), (std::map<std::string, std::string>{{"prog", script}, {"b.txt", "b"}}));
  EXPECT_TRUE(testing::MayRun(program)) << "an installed script keeps the run bit";
  std::vector<UiEvent::Type> types;
  for (const auto& event : ui.Events()) types.push_back(event.type);
  using T = UiEvent::Type;
  EXPECT_EQ(types, (std::vector<T>{T::ShowProgress, T::HideProgress, T::Message, T::ShowProgress,
                                   T::SetProgress, T::SetProgress, T::HideProgress}));
  EXPECT_EQ(ui.ProgressValues(), (std::vector<int>{0, 50, 50, 100}));
  EXPECT_EQ(ui.YesCaption(), "nochmal...") << "the caption stays for the rest of the run";
}

TEST_F(PayloadInstallerTest, FailedExpansionStopsWithAMessage) {
  std::string good = Compressed(std::string(3000, 'z') + "tail", 't');
  std::string cut = good.substr(0, good.size() / 2);
  struct Case {
    std::string name;
    std::string chunk;
    int failWrite;  // 0: none
    std::string text;
  } cases[] = {
      {.name = "damaged chunk",
       .chunk = cut,
       .failWrite = 0,
       .text = "Die Datei 'data.txt' konnte nicht installiert werden: die Daten im "
               "Installationsprogramm sind beschädigt.\n\rDie Installation wird abgebrochen!"},
      {.name = "disk full while expanding",
       .chunk = good,
       .failWrite = 1,
       .text = "Die Datei 'data.txt' konnte nicht installiert werden: Schreibfehler (ist der "
               "Datenträger voll?).\n\rDie Installation wird abgebrochen!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A stopped run keeps the installer open until its state ends; Windows would not let
    // the next case rewrite the file while it is open.
    ScriptedUserInterface caseUi;
    testing::FailingFileSystem failing;
    Environment caseEnvironment{caseUi, failing, system};
    fs::remove_all(target);
    fs::create_directory(target);
    BuiltInstaller built;
    built.entries = {File("first", "1"), File("data.txt", c.chunk), File("after", "a")};
    testing::WriteText(installer, built.Bytes());
    InstallState caseState(langGerman);
    auto directory = ReadPayloadDirectory(installer, caseState, caseEnvironment);
    ASSERT_TRUE(directory);
    if (c.failWrite)
      failing.FailWrite(c.failWrite, IoErrorKind::DiskFull, target + "/data.txt"_native);
    std::vector<std::map<std::string, std::string>> trees;
    AnswerNotingTrees(caseUi, {idOk}, target, trees);
    EXPECT_FALSE(InstallPayload(*directory, target, langGerman, caseState, caseEnvironment));
    auto messages = caseUi.EventsOf(UiEvent::Type::Message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, c.text);
    EXPECT_EQ(messages[0].kind, dkError);
    const std::map<std::string, std::string> installed{{"first", "1"}};
    EXPECT_EQ(trees, (std::vector{installed}))
        << "no temporary file and no half file while the message shows";
    EXPECT_EQ(Tree(target), installed) << "no temporary file and no half file left";
  }
}

TEST_F(PayloadInstallerTest, DiskFullWhileCopyingTheChunkRaises) {
  struct Case {
    std::string name;
    std::size_t size;
    int failWrite;  // which write of the temporary file finds the disk full
  } cases[] = {
      {"a chunk read ahead, written at once", 100000, 1},
      {"a chunk too large to read ahead, copied block by block", ReadAheadPerFile + 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(target);
    fs::create_directory(target);
    testing::FailingFileSystem failing;
    Environment caseEnvironment{ui, failing, system};
    InstallState caseState(langGerman);
    BuiltInstaller built;
    built.entries = {File("first", "1"), File("big", std::string(c.size, 'b'))};
    testing::WriteText(installer, built.Bytes());
    auto directory = ReadPayloadDirectory(installer, caseState, caseEnvironment);
    ASSERT_TRUE(directory);
    failing.FailWrite(c.failWrite, IoErrorKind::DiskFull, target + "/bi_"_native);
    try {
      InstallPayload(*directory, target, langGerman, caseState, caseEnvironment);
      ADD_FAILURE() << "no exception";
    } catch (const IoError& error) {
      EXPECT_EQ(error.Kind(), IoErrorKind::DiskFull);
      EXPECT_EQ(error.Path(), target + "/bi_"_native);
    }
    EXPECT_EQ(Tree(target), (std::map<std::string, std::string>{{"first", "1"}}));
  }
}

// The read-ahead thread opens the installer once more; where that fails, every file streams
// from the installer as it did without it.
TEST_F(PayloadInstallerTest, InstallsWhenTheInstallerCannotBeOpenedASecondTime) {
  class TwoOpensOfTheInstaller : public NativeFileSystem {
   public:
    explicit TwoOpensOfTheInstaller(std::string installer) : installer_(std::move(installer)) {}
    std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
      if (path == installer_ && ++opens_ > 2) {
        throw IoError(IoErrorKind::CannotOpen, path, "cannot open " + path + " on purpose");
      }
      return NativeFileSystem::OpenRead(path);
    }
    int opens_ = 0;

   private:
    std::string installer_;
  };
  TwoOpensOfTheInstaller limited(installer);
  Environment limitedEnvironment{ui, limited, system};
  BuiltInstaller built;
  built.entries = {File("a", "aaa"), File("b.txt", Compressed("zweite Datei", 't'))};
  testing::WriteText(installer, built.Bytes());
  auto directory = ReadPayloadDirectory(installer, state, limitedEnvironment);
  ASSERT_TRUE(directory);
  EXPECT_TRUE(InstallPayload(*directory, target, langGerman, state, limitedEnvironment));
  EXPECT_EQ(limited.opens_, 3) << "the read-ahead asked for its own handle";
  EXPECT_EQ(Tree(target),
            (std::map<std::string, std::string>{{"a", "aaa"}, {"b.txt", "zweite Datei"}}));
}

TEST_F(PayloadInstallerTest, AnInstallerCutShortAfterItsDirectoryWasReadStops) {
  // The installer file may change between reading its directory and copying its chunks.
  struct Case {
    std::string name;
    std::size_t keep;  // bytes of the installer left when the copying starts
  } cases[] = {
      {"the second chunk past the end of the file", 64 + 5 + 4},
      {"every chunk past the end of the file", 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUserInterface caseUi;
    Environment caseEnvironment{caseUi, files, system};
    InstallState caseState(langEnglish);
    fs::remove_all(target);
    fs::create_directory(target);
    BuiltInstaller built;
    built.entries = {File("a", "aaaaa"), File("b", "bbbbbbbbbb")};
    testing::WriteText(installer, built.Bytes());
    auto directory = ReadPayloadDirectory(installer, caseState, caseEnvironment);
    ASSERT_TRUE(directory);
    testing::WriteText(installer, built.Bytes().substr(0, c.keep));
    std::vector<std::map<std::string, std::string>> trees;
    AnswerNotingTrees(caseUi, {idOk}, target, trees);
    EXPECT_FALSE(InstallPayload(*directory, target, langEnglish, caseState, caseEnvironment));
    ASSERT_EQ(caseUi.MessageTexts().size(), 1u);
    EXPECT_EQ(caseUi.MessageTexts()[0].rfind("'setup.exe' is damaged !", 0), 0u);
    EXPECT_FALSE(fs::exists(target + "/b"_native));
    ASSERT_EQ(trees.size(), 1u);
    EXPECT_EQ(trees[0], Tree(target)) << "no temporary file while the message shows";
    EXPECT_FALSE(trees[0].contains("_")) << "the first file's temporary file is gone";
  }
}

// A stored chunk that streams and whose checksum was checked at the door goes into place
// through the file's own copy (inside the kernel on the platform), while the record still
// gets the written file's size and CRC-32. A chunk not checked is copied through the
// counting, and an SZDD chunk's file is recorded with the CRC-32 of what it expands to,
// not the chunk's.
TEST_F(PayloadInstallerTest, AStoredCheckedChunkIsCopiedBeneathTheCountAndRecordedRight) {
  struct Case {
    const char* name;
    std::string content;  // the file as installed
    bool stored;          // its chunk holds it as it is, or compressed
    bool checked;         // the directory's chunks were checked
    bool copiedBeneath;   // the target's bytes reach the file beneath through its CopyFrom
  };
  const std::string compressible(2 * 1024 * 1024, 'z');
  const Case cases[] = {
      {"a stored file larger than a read ahead", RandomBytes(5 * 1024 * 1024, 1), true, true, true},
      // From memory, where no copy goes inside the kernel: counted as it is written.
      {"a stored file read ahead", RandomBytes(1024 * 1024, 2), true, true, false},
      {"a stored file not checked", RandomBytes(5 * 1024 * 1024, 3), true, false, false},
      {"an SZDD file read ahead, expanded there", compressible, false, true, false},
      {"an SZDD file that streams", RandomBytes(4 * 1024 * 1024, 4) + compressible, false, true,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(target);
    fs::create_directory(target);
    CopyNotingFileSystem caseFiles;
    Environment caseEnvironment{ui, caseFiles, system};
    InstallState caseState(langEnglish);
    NotingRecording recording;
    caseState.Recording = &recording;
    BuiltInstaller built;
    built.entries = {File("data.bin", c.stored ? c.content : Compressed(c.content, 'n'))};
    testing::WriteText(installer, built.Bytes());
    auto directory = ReadPayloadDirectory(installer, caseState, caseEnvironment);
    ASSERT_TRUE(directory);
    directory->chunksChecked = c.checked;
    ASSERT_TRUE(InstallPayload(*directory, target, langEnglish, caseState, caseEnvironment));
    EXPECT_EQ(Tree(target), (std::map<std::string, std::string>{{"data.bin", c.content}}));
    const std::string file = JoinPath(target, "data.bin");
    if (c.copiedBeneath) {
      // All but what the expander reads first to tell SZDD from a stored file.
      EXPECT_GT(caseFiles.copied[file], c.content.size() / 2);
    } else {
      EXPECT_EQ(caseFiles.copied[file], 0u);
    }
    ASSERT_TRUE(recording.written.contains("data.bin"));
    EXPECT_EQ(recording.written["data.bin"],
              std::make_pair(std::uint64_t{c.content.size()}, CrcOf(c.content)));
  }
}

// A file the recording finds already in place is neither made nor written, its chunk never
// read ahead or expanded; it still counts for the progress, between the files written, and
// goes to the recording as written, with what the directory says it expands to.
TEST_F(PayloadInstallerTest, AFileAlreadyInPlaceIsLeftAloneAndCountedAsWritten) {
  class InPlaceRecording : public NotingRecording {
   public:
    bool AlreadyInPlace(const PayloadEntry& entry) override { return entry.path == "b"; }
  };
  // What stands there is left as it is, whatever it holds: the recording vouches for it.
  testing::WriteText(target + "/b"_native, "as it was");
  InPlaceRecording recording;
  state.Recording = &recording;
  BuiltInstaller built;
  built.directoryChecksum = DirectoryChecksum::Written;
  built.expandedFiles = true;
  built.entries = {File("a", "1"), File("b", Compressed("twenty-two", 'b')), File("c", "333")};
  ASSERT_TRUE(Install(built));
  EXPECT_EQ(Tree(target),
            (std::map<std::string, std::string>{{"a", "1"}, {"b", "as it was"}, {"c", "333"}}))
      << "no temporary file either";
  EXPECT_EQ(ui.ProgressValues(), (std::vector<int>{0, 33, 66, 100}));
  EXPECT_EQ(recording.written["b"], std::make_pair(std::uint64_t{10}, CrcOf("twenty-two")));
  EXPECT_EQ(recording.written.size(), 3u);
  EXPECT_TRUE(ui.EventsOf(UiEvent::Type::Message).empty());
}

}  // namespace
}  // namespace vorda
