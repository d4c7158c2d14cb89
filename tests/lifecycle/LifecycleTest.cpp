// The whole life of an installation on the real file system: installed, updated by a
// version that ships fewer files, verified and removed again by its record, and the
// records and folders an uninstall must refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "install/InstallSequence.h"
#include "install/UnattendedUserInterface.h"
#include "lifecycle/FolderTrust.h"
#include "lifecycle/InstallRecord.h"
#include "lifecycle/Uninstall.h"
#include "lifecycle/Verify.h"
#include "payload/CancelRequest.h"
#include "payload/PayloadInstaller.h"
#include "payload/Product.h"
#include "payload/Sha256.h"
#include "szdd/Szdd.h"
#include "tests/install/InstallFixture.h"
#include "tests/support/FailingFileSystem.h"
#include "tests/support/ForeignPaths.h"
#include "tests/support/InstallerBuilder.h"
#include "tests/support/MemoryFileSystem.h"

namespace vorda::testing {
namespace {

namespace fs = std::filesystem;

// The unattended run's answers, with every message kept with its kind.
class RecordingUserInterface : public UserInterface {
 public:
  struct Message {
    TDialogKind kind;
    std::string text;
  };

  explicit RecordingUserInterface(UnattendedAnswers answers)
      : out_(std::tmpfile()), inner_(out_, std::move(answers)) {}
  ~RecordingUserInterface() override { std::fclose(out_); }
  RecordingUserInterface(const RecordingUserInterface&) = delete;
  RecordingUserInterface& operator=(const RecordingUserInterface&) = delete;

  int MessageDialog(const std::string& text, TDialogKind kind, TDialogButtons buttons,
                    TLanguageCode language) override {
    messages.push_back({kind, text});
    return inner_.MessageDialog(text, kind, buttons, language);
  }
  void SetYesCaption(const std::string& caption) override { inner_.SetYesCaption(caption); }
  void ShowProgress(const std::string& text, int percent, TLanguageCode language,
                    ProgressKind kind) override {
    inner_.ShowProgress(text, percent, language, kind);
  }
  void SetProgress(int percent) override { inner_.SetProgress(percent); }
  void HideProgress() override { inner_.HideProgress(); }
  void ProcessMessages() override { inner_.ProcessMessages(); }
  void SetCursor(CursorShape shape) override { inner_.SetCursor(shape); }
  std::optional<std::string> BrowseForFolder(const std::string& root,
                                             const std::string& title) override {
    return inner_.BrowseForFolder(root, title);
  }

  std::vector<Message> messages;

 private:
  std::FILE* out_;
  UnattendedUserInterface inner_;
};

// The real file system, except that the files named cannot be removed from a target
// folder, as a program still running on Windows.
class FilesInUse : public NativeFileSystem {
 public:
  std::vector<std::string> inUse;

  std::unique_ptr<TargetFolder> OpenTargetFolder(const std::string& path) override {
    return std::make_unique<Folder>(NativeFileSystem::OpenTargetFolder(path), inUse);
  }

 private:
  class Folder : public ForwardingTargetFolder {
   public:
    Folder(std::unique_ptr<TargetFolder> inner, const std::vector<std::string>& inUse)
        : ForwardingTargetFolder(std::move(inner)), inUse_(inUse) {}
    bool RemoveEntry(const std::string& relative) override {
      return !InUse(relative) && Inner().RemoveEntry(relative);
    }
    bool RemoveFileStamped(const std::string& relative, const FileStamp& stamp) override {
      return !InUse(relative) && Inner().RemoveFileStamped(relative, stamp);
    }

   private:
    bool InUse(const std::string& relative) const {
      return std::find(inUse_.begin(), inUse_.end(), relative) != inUse_.end();
    }

    const std::vector<std::string>& inUse_;
  };
};

const std::string Record(InstallRecordName);
const std::string Uninstaller(UninstallerName);
constexpr const char* EntryLocation = "HKCU\\Software\\Uninstall\\VORDA-Control";

// Version 1 ships a file, a folder with a file and a marked file that version 2 drops, a
// file the user will change, and a folder of its own that the user will fill.
const std::vector<BuiltEntry> Version1 = {
    {"VORDA.exe", "program 1"},
    {"Hilfe.txt", "help 1"},
    {"Alt.txt", "old text 1"},
    {"Alt", "", true},
    {"Alt\\a.txt", "in the old folder"},
    {"Daten", "", true},
    {"Bilder", "", true},
    {"Bilder\\back.bmp", "picture 1"},
    {"?vorda.cfg", "settings 1"},
    {"?alt.cfg", "old settings"},
};
const std::vector<BuiltEntry> Version2 = {
    {"VORDA.exe", "program 2"}, {"Bilder", "", true},         {"Bilder\\back.bmp", "picture 2"},
    {"Neu.txt", "new 2"},       {"?vorda.cfg", "settings 2"},
};

// What stands below a folder: each file with its content, "/" for a folder, "-> target"
// for a link (never followed). Paths with "/".
using Tree = std::map<std::string, std::string>;

Tree TreeOf(const fs::path& root) {
  Tree tree;
  if (!fs::exists(fs::symlink_status(root))) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string name = SlashedUtf8(entry.path().lexically_relative(root));
    if (entry.is_symlink()) {
      tree[name] = "-> " + SlashedUtf8(fs::read_symlink(entry.path()));
    } else if (entry.is_directory()) {
      tree[name] = "/";
    } else {
      tree[name] = ReadFileText(entry.path());
    }
  }
  return tree;
}

// The tree without the record and the uninstaller, whose bytes the tests look at apart.
Tree PayloadTreeOf(const fs::path& root) {
  Tree tree = TreeOf(root);
  tree.erase(Record);
  tree.erase(Uninstaller);
  return tree;
}

std::map<std::string, bool> ListedFiles(const InstallRecord& record) {
  std::map<std::string, bool> listed;
  for (const auto& file : record.files) listed[file.path] = file.marked;
  return listed;
}

const RecordedFile* FindFile(const InstallRecord& record, const std::string& path) {
  for (const auto& file : record.files) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

enum class Data { Keep, Purge };
enum class Questions { Ask, None };

UninstallChoices Choices(const std::string& folder, Data data, Questions questions) {
  UninstallChoices choices;
  choices.folder = folder;
  choices.purge = data == Data::Purge;
  choices.askQuestions = questions == Questions::Ask;
  return choices;
}

class LifecycleTest : public InstallFixture {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    installer = Folder("download") + "/vorda-setup"_native;
    target = dir / "Kunden/VORDA";
    outside = Folder("draussen");
    Configure(system);
  }

  // The standard folders of the test, and room everywhere.
  void Configure(FakeSystemServices& services) const {
    services = FakeSystemServices{};
    services.ownExecutablePath = installer;
    services.programFilesFolder = (dir / "Programme") + PathSeparator;
    services.uninstallEntryLocation = EntryLocation;
    for (const auto& folder : {Utf8(dir.Path()), dir / "Kunden", target}) {
      services.SetSpace(folder, 5'000'000);
    }
  }

  void WriteInstaller(const std::string& version, const std::vector<BuiltEntry>& entries,
                      bool expandedFiles = false) {
    BuiltInstaller built;
    built.expandedFiles = expandedFiles;
    built.stubName = "vorda-setup";
    built.entries = entries;
    built.directoryChecksum = DirectoryChecksum::Written;
    built.productVersion = version;
    WriteText(installer, built.Bytes());
  }

  InstallerIdentity Identity(const std::string& version) {
    auto file = files.OpenRead(installer);
    return {version, HexDigest(Sha256OfFile(*file))};
  }

  // An unattended installation into `folder`, the product not started.
  InstallOutcome Install(const std::string& folder) { return InstallWith(files, folder); }

  // The same on another file system; an I/O error that ends the run counts as the program
  // counts it.
  InstallOutcome InstallWith(FileSystem& fileSystem, const std::string& folder) {
    UnattendedAnswers answers;
    answers.acceptAgreement = true;
    answers.retryWait = std::chrono::milliseconds(0);
    run = std::make_unique<RecordingUserInterface>(answers);
    Environment env{*run, fileSystem, system};
    UnattendedChoices choices;
    choices.target.folder = folder;
    choices.startProduct = false;
    try {
      return RunUnattendedInstallation(langEnglish, choices, env);
    } catch (const IoError& error) {
      return OutcomeOfIoError(error, installer);
    }
  }

  // An unattended installation into the target that a request from outside (as a signal
  // makes) stops once `placed` files are in place; the request is cleared again.
  InstallOutcome InstallStoppingAfter(int placed);

  InstallRecord RecordOf(const std::string& folder) {
    std::string fault;
    auto record = ParseInstallRecord(ReadFileText(FsPath(folder) / Record), fault);
    EXPECT_TRUE(record) << fault;
    return record.value_or(InstallRecord{});
  }

  void WriteRecord(const std::string& folder, const InstallRecord& record) {
    WriteFileText(FsPath(folder) / Record, FormatInstallRecord(record));
  }

  // An uninstall without questions, the product's data purged: the most it may remove.
  UninstallOutcome UninstallEverything(const std::string& folder) {
    ScriptedUserInterface script;
    script.Answer([](const UiEvent&) { return idOk; });
    Environment env{script, files, system};
    return RunUninstall(Choices(folder, Data::Purge, Questions::None), env);
  }

  std::string installer;
  std::string target;
  std::string outside;
  std::unique_ptr<RecordingUserInterface> run;
};

TEST_F(LifecycleTest, AnUpdateRemovesWhatTheNewVersionNoLongerShipsAndNothingElse) {
  WriteInstaller("1.0", Version1);
  ASSERT_EQ(Install(target), InstallOutcome::Installed);
  {
    InstallRecord first = RecordOf(target);
    EXPECT_EQ(first.productVersion, "1.0");
    EXPECT_FALSE(first.unfinished);
    EXPECT_TRUE(first.targetMade);
    EXPECT_EQ(first.folders, (std::vector<std::string>{"Alt", "Daten", "Bilder"}));
    const RecordedFile* program = FindFile(first, "VORDA.exe");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->size, 9u);
    EXPECT_EQ(program->crc, ChecksumOf("program 1"));
  }
  // The user's own changes between the versions.
  WriteFileText(FsPath(target) / "Alt.txt", "my changes");
  WriteFileText(FsPath(target) / "vorda.cfg", "my settings");
  WriteFileText(FsPath(target) / "eigene.txt", "mine");
  WriteFileText(FsPath(target) / "Daten" / "mine.txt", "mine too");

  WriteInstaller("2.0", Version2);
  ASSERT_EQ(Install(target), InstallOutcome::Installed);

  const Tree expected = {
      {"VORDA.exe", "program 2"},
      {"Bilder", "/"},
      {"Bilder/back.bmp", "picture 2"},
      {"Neu.txt", "new 2"},
      {"vorda.cfg", "my settings"},  // the product's data, kept by the update
      {"alt.cfg", "old settings"},   // marked: never removed by an update
      {"Alt.txt", "my changes"},     // changed: kept
      {"eigene.txt", "mine"},        // not recorded: never removed
      {"Daten", "/"},
      {"Daten/mine.txt", "mine too"},
  };
  EXPECT_EQ(PayloadTreeOf(target), expected);

  std::vector<std::string> warnings;
  for (const auto& message : run->messages) {
    if (message.kind == dkWarning) warnings.push_back(message.text);
  }
  ASSERT_EQ(warnings.size(), 1u) << Joined(warnings);
  EXPECT_NE(warnings[0].find("Alt.txt"), std::string::npos) << warnings[0];
  EXPECT_EQ(warnings[0].find("Hilfe.txt"), std::string::npos) << warnings[0];

  InstallRecord second = RecordOf(target);
  EXPECT_EQ(second.productVersion, "2.0");
  EXPECT_EQ(second.installerSha256, Identity("2.0").sha256);
  EXPECT_FALSE(second.unfinished);
  EXPECT_TRUE(second.targetMade) << "the folder an earlier installation made stays its own";
  const std::map<std::string, bool> listed = {
      {"VORDA.exe", false}, {"Bilder/back.bmp"_native, false},
      {"Neu.txt", false},   {"vorda.cfg", true},
      {"alt.cfg", true},    {"Alt.txt", false},
  };
  EXPECT_EQ(ListedFiles(second), listed);
  const RecordedFile* changed = FindFile(second, "Alt.txt");
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(changed->crc, ChecksumOf("old text 1")) << "listed as it was installed";
  EXPECT_TRUE(changed->obsolete) << "kept on purpose, so no difference";
  EXPECT_EQ(second.folders, (std::vector<std::string>{"Daten", "Bilder"}));
  VerifyReport afterUpdate = VerifyInstallation(target, Identity("2.0"), environment);
  EXPECT_EQ(afterUpdate.status, VerifyReport::Status::Intact) << Joined(afterUpdate.lines);
  // Named by the update that kept it, not again by every later run.
  ASSERT_EQ(Install(target), InstallOutcome::Installed);
  for (const auto& message : run->messages) {
    EXPECT_NE(message.kind, dkWarning) << message.text;
  }
  EXPECT_TRUE(FindFile(RecordOf(target), "Alt.txt")->obsolete);

  ASSERT_EQ(system.uninstallEntries.count(EntryLocation), 1u);
  const UninstallEntry& entry = system.uninstallEntries[EntryLocation];
  EXPECT_EQ(entry.displayVersion, "2.0");
  EXPECT_EQ(entry.installLocation, target);
  const std::string uninstaller = target + PathSeparator + Uninstaller;
  EXPECT_EQ(entry.uninstallString, "\"" + uninstaller + "\" --uninstall");
  EXPECT_EQ(entry.quietUninstallString, "\"" + uninstaller + "\" --uninstall --silent");
  EXPECT_EQ(second.outside,
            std::vector<std::string>{"uninstall-entry " + std::string(EntryLocation)});

  // The uninstaller is the installer's program without its payload.
  std::string written = ReadFileText(FsPath(target) / Uninstaller);
  EXPECT_EQ(written.substr(0, 64), std::string(64, 'S'));
  EXPECT_EQ(written.find("program 2"), std::string::npos);
}

// The run's own writes into the folder: the record marked unfinished before the first
// file, the uninstaller and the new record at the end. Each one failing ends the run as a
// file that could not be written, leaves no temporary name and no lock behind, and leaves
// the record that was there readable, saying what the folder holds.
TEST_F(LifecycleTest, AFailingWriteOfTheRunsOwnFilesKeepsTheEarlierRecord) {
  const std::string recordTemporary = target + PathSeparator + TemporaryName(Record);
  const std::string uninstallerTemporary = target + PathSeparator + TemporaryName(Uninstaller);
  enum class Fault { Write, Close };
  enum class After { Untouched, Unfinished };
  struct Case {
    const char* name;
    bool update;  // else the first installation
    Fault fault;
    std::string path;
    int nth;  // which write to the path fails
    After after;
  };
  const Case cases[] = {
      {"the unfinished record of an update", true, Fault::Write, recordTemporary, 1,
       After::Untouched},
      {"the unfinished record of a first installation", false, Fault::Write, recordTemporary, 1,
       After::Untouched},
      {"the uninstaller, writing", true, Fault::Write, uninstallerTemporary, 1, After::Unfinished},
      {"the uninstaller, closing", true, Fault::Close, uninstallerTemporary, 0, After::Unfinished},
      {"the final record", true, Fault::Write, recordTemporary, 2, After::Unfinished},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(FsPath(target));
    std::string recordBefore;
    std::string uninstallerBefore;
    Tree payloadBefore;
    if (c.update) {
      WriteInstaller("1.0", Version1);
      ASSERT_EQ(Install(target), InstallOutcome::Installed);
      recordBefore = ReadFileText(FsPath(target) / Record);
      uninstallerBefore = ReadFileText(FsPath(target) / Uninstaller);
      payloadBefore = PayloadTreeOf(target);
    }
    WriteInstaller("2.0", Version2);
    FailingFileSystem failing;
    if (c.fault == Fault::Write) {
      failing.FailWrite(c.nth, IoErrorKind::DiskFull, c.path);
    } else {
      failing.FailClose(IoErrorKind::DiskFull, c.path);
    }
    EXPECT_EQ(InstallWith(failing, target), InstallOutcome::CannotWrite);

    for (const auto& [name, content] : TreeOf(target)) {
      EXPECT_NE(name.back(), '_') << "temporary file left: " << name;
      EXPECT_NE(name, FolderLockName) << "the lock stays";
    }
    if (!c.update) {
      EXPECT_FALSE(fs::exists(FsPath(target) / Record)) << "no record of what is not there";
      continue;
    }
    if (c.after == After::Untouched) {
      EXPECT_EQ(ReadFileText(FsPath(target) / Record), recordBefore);
      EXPECT_EQ(PayloadTreeOf(target), payloadBefore) << "nothing written before the record";
    } else {
      // The earlier record, marked as the start of the update that stopped.
      InstallRecord left = RecordOf(target);
      EXPECT_TRUE(left.unfinished);
      EXPECT_EQ(left.pendingVersion, "2.0");
      EXPECT_EQ(left.productVersion, "1.0");
      EXPECT_NE(FindFile(left, "Hilfe.txt"), nullptr);
      left.unfinished = false;
      left.pendingVersion.clear();
      left.pendingSha256.clear();
      EXPECT_EQ(FormatInstallRecord(left), recordBefore) << "otherwise the earlier record";
    }
    if (c.path == uninstallerTemporary) {
      EXPECT_EQ(ReadFileText(FsPath(target) / Uninstaller), uninstallerBefore);
    }
    // An installer run again completes what the failed one began.
    ASSERT_EQ(Install(target), InstallOutcome::Installed);
    EXPECT_FALSE(RecordOf(target).unfinished);
    EXPECT_EQ(VerifyInstallation(target, Identity("2.0"), environment).status,
              VerifyReport::Status::Intact);
  }
}

// A file an update kept because the user had changed it is removed, by the next update or
// by the uninstall, once it holds again what was installed.
TEST_F(LifecycleTest, AKeptObsoleteFileFoundUnchangedAgainGoes) {
  enum class Then { Update, Uninstall };
  for (Then then : {Then::Update, Then::Uninstall}) {
    SCOPED_TRACE(then == Then::Update ? "the next update" : "the uninstall");
    fs::remove_all(FsPath(target));
    WriteInstaller("1.0", Version1);
    ASSERT_EQ(Install(target), InstallOutcome::Installed);
    WriteFileText(FsPath(target) / "Alt.txt", "my changes");
    WriteInstaller("2.0", Version2);
    ASSERT_EQ(Install(target), InstallOutcome::Installed);
    const InstallRecord updated = RecordOf(target);
    const RecordedFile* kept = FindFile(updated, "Alt.txt");
    ASSERT_NE(kept, nullptr);
    ASSERT_TRUE(kept->obsolete);
    // The user's change undone.
    WriteFileText(FsPath(target) / "Alt.txt", "old text 1");

    if (then == Then::Update) {
      ASSERT_EQ(Install(target), InstallOutcome::Installed);
      EXPECT_FALSE(fs::exists(FsPath(target) / "Alt.txt"));
      EXPECT_EQ(FindFile(RecordOf(target), "Alt.txt"), nullptr);
      for (const auto& message : run->messages) {
        EXPECT_NE(message.kind, dkWarning) << message.text;
      }
      EXPECT_EQ(VerifyInstallation(target, Identity("2.0"), environment).status,
                VerifyReport::Status::Intact);
    } else {
      ScriptedUserInterface script;
      script.Answer(idOk);
      Environment env{script, files, system};
      EXPECT_EQ(RunUninstall(Choices(target, Data::Keep, Questions::None), env),
                UninstallOutcome::Removed);
      EXPECT_FALSE(fs::exists(FsPath(target) / "Alt.txt"));
      const auto texts = script.MessageTexts();
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0].find("Alt.txt"), std::string::npos) << "not named as kept: " << texts[0];
    }
  }
}

TEST_F(LifecycleTest, AnUpdateOverARecordItCannotTrustRemovesNothing) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
    const char* fault;  // part of the warning
  };
  const Case cases[] = {
      {"a damaged record",
       [&] {
         std::string text = ReadFileText(FsPath(target) / Record);
         text[text.find("Hilfe.txt")] = 'h';
         WriteFileText(FsPath(target) / Record, text);
       },
       "checksum"},
      {"a record of another folder",
       [&] {
         InstallRecord record = RecordOf(target);
         record.target = dir / "anderswo";
         WriteRecord(target, record);
       },
       "another folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(FsPath(target));
    WriteInstaller("1.0", Version1);
    ASSERT_EQ(Install(target), InstallOutcome::Installed);
    c.spoil();
    WriteInstaller("2.0", Version2);
    ASSERT_EQ(Install(target), InstallOutcome::Installed);

    for (const char* kept : {"Hilfe.txt", "Alt/a.txt", "alt.cfg"}) {
      EXPECT_TRUE(fs::exists(FsPath(target) / FsPath(NativePath(kept)))) << kept;
    }
    std::vector<std::string> warnings;
    for (const auto& message : run->messages) {
      if (message.kind == dkWarning) warnings.push_back(message.text);
    }
    ASSERT_EQ(warnings.size(), 1u) << Joined(warnings);
    EXPECT_NE(warnings[0].find("damaged"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(c.fault), std::string::npos) << warnings[0];

    // A new record of this installation alone, which never claims the folder.
    InstallRecord fresh = RecordOf(target);
    EXPECT_EQ(fresh.productVersion, "2.0");
    EXPECT_EQ(fresh.target, target);
    EXPECT_FALSE(fresh.targetMade);
    EXPECT_EQ(FindFile(fresh, "Hilfe.txt"), nullptr);
    EXPECT_EQ(fresh.folders, std::vector<std::string>{});
  }
}

TEST_F(LifecycleTest, AnUpdateThatStopsHalfwaySaysSoUntilAnInstallerIsRunAgain) {
  WriteInstaller("1.0", Version1);
  ASSERT_EQ(Install(target), InstallOutcome::Installed);
  const std::string firstSha = Identity("1.0").sha256;
  WriteInstaller("2.0", Version2);
  const InstallerIdentity second = Identity("2.0");
  // A folder where the new file goes: it can never be written.
  fs::create_directories(FsPath(target) / "Neu.txt");
  EXPECT_EQ(Install(target), InstallOutcome::CannotWrite);

  InstallRecord stopped = RecordOf(target);
  EXPECT_TRUE(stopped.unfinished);
  EXPECT_EQ(stopped.pendingVersion, "2.0");
  EXPECT_EQ(stopped.pendingSha256, second.sha256);
  EXPECT_EQ(stopped.productVersion, "1.0") << "the record still describes what was there";
  EXPECT_EQ(stopped.installerSha256, firstSha);
  EXPECT_NE(FindFile(stopped, "Hilfe.txt"), nullptr);
  EXPECT_TRUE(fs::exists(FsPath(target) / "Hilfe.txt")) << "nothing removed by a failed update";

  VerifyReport report = VerifyInstallation(target, second, environment);
  EXPECT_EQ(report.status, VerifyReport::Status::Differences);
  EXPECT_TRUE(HasLine(report.lines, "unfinished: the update to version 2.0"))
      << Joined(report.lines);

  fs::remove(FsPath(target) / "Neu.txt");
  ASSERT_EQ(Install(target), InstallOutcome::Installed);
  InstallRecord repaired = RecordOf(target);
  EXPECT_FALSE(repaired.unfinished);
  EXPECT_EQ(repaired.productVersion, "2.0");
  EXPECT_FALSE(fs::exists(FsPath(target) / "Hilfe.txt"));
  report = VerifyInstallation(target, second, environment);
  EXPECT_EQ(report.status, VerifyReport::Status::Intact) << Joined(report.lines);
}

TEST_F(LifecycleTest, UninstallRemovesExactlyTheRecordedFilesThatAreUnchanged) {
  WriteInstaller("1.0", Version1);
  ASSERT_EQ(Install(target), InstallOutcome::Installed);
  WriteFileText(FsPath(target) / "Hilfe.txt", "my help");
  WriteFileText(FsPath(target) / "eigene.txt", "mine");
  WriteFileText(FsPath(target) / "Daten" / "mine.txt", "mine too");
  // The program group entry the product made (one of another installation: below).
  system.programsFolder = dir / "menu" + PathSeparator;
  Folder("menu/V O R D A");
  const std::string entry = dir / "menu/V O R D A/VORDA Control.lnk";
  WriteFileText(FsPath(entry), "shortcut");
  system.shortcutTargets[entry] = target + "/VORDA.exe"_native;

  ui.Answer(idYes);  // remove VORDA-Control?
  ui.Answer(idNo);   // remove the data too?
  ui.Answer(idOk);   // removed
  EXPECT_EQ(RunUninstall(Choices(target, Data::Keep, Questions::Ask), environment),
            UninstallOutcome::Removed);

  const Tree expected = {
      {"Hilfe.txt", "my help"},
      {"vorda.cfg", "settings 1"},
      {"alt.cfg", "old settings"},
      {"eigene.txt", "mine"},
      {"Daten", "/"},
      {"Daten/mine.txt", "mine too"},
  };
  EXPECT_EQ(TreeOf(target), expected) << "record and uninstaller gone, the rest kept";
  EXPECT_FALSE(fs::exists(FsPath(dir / "menu/V O R D A")));
  EXPECT_TRUE(system.uninstallEntries.empty());

  auto messages = ui.EventsOf(UiEvent::Type::Message);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].kind, dkConfirmation);
  EXPECT_EQ(messages[0].buttons, dbYes | dbNo);
  EXPECT_EQ(messages[0].language, langEnglish) << "the recorded language";
  EXPECT_NE(messages[0].text.find(target), std::string::npos);
  EXPECT_EQ(messages[1].buttons, dbYes | dbNo);
  EXPECT_NE(messages[1].text.find("vorda.cfg"), std::string::npos);
  EXPECT_EQ(messages[2].kind, dkInformation);
  EXPECT_NE(messages[2].text.find("1 changed file(s) were kept:"), std::string::npos);
  EXPECT_NE(messages[2].text.find("Hilfe.txt"), std::string::npos);
  EXPECT_EQ(ui.ProgressValues().back(), 100);
  EXPECT_FALSE(ui.ProgressVisible());
  EXPECT_TRUE(ui.ScriptUsedUp());
}

// The question names the folder on a line of its own, the English one asking on that line;
// the closing message names the product's data left in place and the changed files kept;
// the progress window is the removal's.
TEST_F(LifecycleTest, TheUninstallSaysWhatItRemovesAndWhatStays) {
  const std::string q = "'" + target + "'";
  const std::string englishQuestion =
      "Do you want to remove VORDA-Control from the folder\n\r" + q + "?";
  const std::string germanQuestion =
      "Soll VORDA-Control aus dem Verzeichnis\n\r" + q + "\n\rentfernt werden?";
  struct Case {
    const char* name;
    std::optional<TLanguageCode> language;  // nothing: the recorded English
    Questions questions;
    std::vector<int> answers;
    bool userChanges;  // Hilfe.txt changed, alt.cfg deleted
    std::string question;
    std::string closing;
  };
  const Case cases[] = {
      {"data question answered No",
       std::nullopt,
       Questions::Ask,
       {idYes, idNo, idOk},
       false,
       englishQuestion,
       "VORDA-Control was removed from " + q +
           ".\n\r\n\rYour VORDA-Control data was kept:\n\rvorda.cfg\n\ralt.cfg"},
      {"data question answered Yes",
       std::nullopt,
       Questions::Ask,
       {idYes, idYes, idOk},
       false,
       englishQuestion,
       "VORDA-Control was removed from " + q + "."},
      {"in German, the data kept and a changed file",
       langGerman,
       Questions::Ask,
       {idYes, idNo, idOk},
       true,
       germanQuestion,
       "VORDA-Control wurde aus " + q +
           " entfernt.\n\r\n\rIhre Daten von VORDA-Control wurden behalten:\n\rvorda.cfg"
           "\n\r\n\r1 geänderte Datei(en) wurden behalten:\n\rHilfe.txt"},
      {"without questions and without purge",
       std::nullopt,
       Questions::None,
       {idOk},
       true,
       "",
       "VORDA-Control was removed from " + q +
           ".\n\r\n\rYour VORDA-Control data was kept:\n\rvorda.cfg"
           "\n\r\n\r1 changed file(s) were kept:\n\rHilfe.txt"},
  };
  WriteInstaller("1.0", Version1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(FsPath(target));
    ASSERT_EQ(Install(target), InstallOutcome::Installed);
    if (c.userChanges) {
      WriteFileText(FsPath(target) / "Hilfe.txt", "my help");
      fs::remove(FsPath(target) / "alt.cfg");
    }
    ScriptedUserInterface script;
    for (int answer : c.answers) script.Answer(answer);
    Environment env{script, files, system};
    UninstallChoices choices = Choices(target, Data::Keep, c.questions);
    choices.language = c.language;
    EXPECT_EQ(RunUninstall(choices, env), UninstallOutcome::Removed);
    EXPECT_TRUE(script.ScriptUsedUp());

    const std::vector<std::string> texts = script.MessageTexts();
    ASSERT_FALSE(texts.empty());
    if (!c.question.empty()) {
      EXPECT_EQ(texts.front(), c.question);
    }
    EXPECT_EQ(texts.back(), c.closing);
    auto shown = script.EventsOf(UiEvent::Type::ShowProgress);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].progressKind, ProgressKind::Removing);
    EXPECT_EQ(shown[0].text,
              c.language == langGerman ? "Dateien werden entfernt..." : "Removing files...");
  }
}

// Only the program group entry that leads into the folder removed goes; one that leads
// elsewhere belongs to another installation, and its group stays with it.
TEST_F(LifecycleTest, TheProgramGroupEntryOfAnotherInstallationStays) {
  system.programsFolder = dir / "menu" + PathSeparator;
  const std::string group = dir / "menu/V O R D A";
  const std::string entry = group + PathSeparator + "VORDA Control.lnk";
  struct Case {
    const char* name;
    std::string leadsTo;  // empty: a link that cannot be resolved
    bool goes;
  };
  const Case cases[] = {
      {"this installation's", target + "/VORDA.exe"_native, true},
      {"another installation's", Folder("Programme/VORDA") + "/VORDA.exe"_native, false},
      {"a folder named like this one and more", Folder("Kunden/VORDA2") + "/VORDA.exe"_native,
       false},
      {"a link that leads nowhere", "", false},
  };
  WriteInstaller("1.0", Version1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(FsPath(target));
    ASSERT_EQ(Install(target), InstallOutcome::Installed);
    Folder("menu/V O R D A");
    WriteFileText(FsPath(entry), "shortcut");
    system.shortcutTargets.clear();
    if (!c.leadsTo.empty()) system.shortcutTargets[entry] = c.leadsTo;

    EXPECT_EQ(UninstallEverything(target), UninstallOutcome::Removed);
    EXPECT_FALSE(fs::exists(FsPath(target)));
    if (c.goes) {
      EXPECT_FALSE(fs::exists(FsPath(group))) << "the group left empty goes too";
    } else {
      EXPECT_EQ(ReadFileText(FsPath(entry)), "shortcut");
    }
  }
}

TEST_F(LifecycleTest, TheDataAndTheFolderGoOnlyWhenAskedAndMadeByAnInstallation) {
  enum class Before { Nothing, EmptyFolder };
  struct Case {
    const char* name;
    Before before;
    bool userFile;
    Data data;
    Questions questions;
    std::vector<int> answers;
    UninstallOutcome outcome;
    std::optional<Tree> left;  // nothing: the folder is gone
  };
  const Tree data = {{"vorda.cfg", "settings 1"}, {"alt.cfg", "old settings"}};
  const Tree mine = {{"eigene.txt", "mine"}};
  const Case cases[] = {
      {"silent keeps the data",
       Before::Nothing,
       false,
       Data::Keep,
       Questions::None,
       {idOk},
       UninstallOutcome::Removed,
       data},
      {"silent purge",
       Before::Nothing,
       false,
       Data::Purge,
       Questions::None,
       {idOk},
       UninstallOutcome::Removed,
       std::nullopt},
      {"data question answered No",
       Before::Nothing,
       false,
       Data::Keep,
       Questions::Ask,
       {idYes, idNo, idOk},
       UninstallOutcome::Removed,
       data},
      {"data question answered Yes",
       Before::Nothing,
       false,
       Data::Keep,
       Questions::Ask,
       {idYes, idYes, idOk},
       UninstallOutcome::Removed,
       std::nullopt},
      {"purge given: no data question",
       Before::Nothing,
       false,
       Data::Purge,
       Questions::Ask,
       {idYes, idOk},
       UninstallOutcome::Removed,
       std::nullopt},
      {"removal refused",
       Before::Nothing,
       false,
       Data::Keep,
       Questions::Ask,
       {idNo},
       UninstallOutcome::Refused,
       std::nullopt},
      {"a folder that was there before stays",
       Before::EmptyFolder,
       false,
       Data::Purge,
       Questions::None,
       {idOk},
       UninstallOutcome::Removed,
       Tree{}},
      {"the user's file keeps the folder",
       Before::Nothing,
       true,
       Data::Purge,
       Questions::None,
       {idOk},
       UninstallOutcome::Removed,
       mine},
  };
  WriteInstaller("1.0", Version1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(FsPath(target));
    if (c.before == Before::EmptyFolder) fs::create_directories(FsPath(target));
    ASSERT_EQ(Install(target), InstallOutcome::Installed);
    if (c.userFile) WriteFileText(FsPath(target) / "eigene.txt", "mine");
    const Tree installed = TreeOf(target);

    ScriptedUserInterface script;
    for (int answer : c.answers) script.Answer(answer);
    Environment env{script, files, system};
    EXPECT_EQ(RunUninstall(Choices(target, c.data, c.questions), env), c.outcome);
    EXPECT_TRUE(script.ScriptUsedUp());
    if (c.outcome == UninstallOutcome::Refused) {
      EXPECT_EQ(TreeOf(target), installed);
    } else if (c.left) {
      EXPECT_TRUE(fs::is_directory(FsPath(target)));
      EXPECT_EQ(TreeOf(target), *c.left);
    } else {
      EXPECT_FALSE(fs::exists(FsPath(target)));
    }
  }
}

TEST_F(LifecycleTest, HostileRecordsAndFoldersAreRefusedWithNothingRemoved) {
  // A file outside that a record could name: it holds what Hilfe.txt holds.
  const std::string bait = outside + "/Hilfe.txt"_native;
  auto addFile = [&](const std::string& path) {
    InstallRecord record = RecordOf(target);
    record.files.push_back({path, 6, ChecksumOf("help 1"), false});
    WriteRecord(target, record);
  };
  const std::string copy = dir / "Kopie";
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string folder;  // empty: the installation's
    UninstallOutcome outcome;
  };
  const Case cases[] = {
      {"a damaged record",
       [&] {
         std::string text = ReadFileText(FsPath(target) / Record);
         text[text.find("Hilfe.txt")] = 'h';
         WriteFileText(FsPath(target) / Record, text);
       },
       "", UninstallOutcome::Untrusted},
      {"a record naming ..",
       [&] { addFile(".."_native + PathSeparator + "draussen/Hilfe.txt"_native); }, "",
       UninstallOutcome::Untrusted},
      {"a record climbing out below a folder",
       [&] { addFile("Bilder/../../../draussen/Hilfe.txt"_native); }, "",
       UninstallOutcome::Untrusted},
      {"a record naming an absolute path", [&] { addFile(bait); }, "", UninstallOutcome::Untrusted},
      {"a record copied from another folder",
       [&] { fs::copy(FsPath(target), FsPath(copy), fs::copy_options::recursive); }, copy,
       UninstallOutcome::Untrusted},
      {"a record that is a folder",
       [&] {
         fs::remove(FsPath(target) / Record);
         fs::create_directories(FsPath(target) / Record);
       },
       "", UninstallOutcome::Untrusted},
      {"a home folder", [&] { system.homeFolders = {target + PathSeparator}; }, "",
       UninstallOutcome::Untrusted},
      {"a home folder by another spelling", [&] { system.homeFolders = {target}; },
       target + "/Bilder/.."_native, UninstallOutcome::Untrusted},
      {"the program-files folder itself",
       [&] { system.programFilesFolder = target + PathSeparator; }, "",
       UninstallOutcome::Untrusted},
      {"no record", [&] { fs::remove(FsPath(target) / Record); }, "",
       UninstallOutcome::NotInstalled},
      {"no folder", [] {}, dir / "nirgends", UninstallOutcome::NotInstalled},
      {"a file for a folder", [] {}, target + "/VORDA.exe"_native, UninstallOutcome::NotInstalled},
  };
  WriteInstaller("1.0", Version1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(FsPath(dir / "Kunden"));
    fs::remove_all(FsPath(copy));
    Configure(system);
    ASSERT_EQ(Install(target), InstallOutcome::Installed);
    WriteFileText(FsPath(bait), "help 1");
    c.prepare();
    const Tree before = TreeOf(dir.Path());
    const auto entries = system.uninstallEntries.size();

    ScriptedUserInterface script;
    script.Answer([](const UiEvent&) { return idOk; });
    Environment env{script, files, system};
    const std::string folder = c.folder.empty() ? target : c.folder;
    EXPECT_EQ(RunUninstall(Choices(folder, Data::Purge, Questions::None), env), c.outcome);
    EXPECT_EQ(TreeOf(dir.Path()), before);
    EXPECT_EQ(system.uninstallEntries.size(), entries);
    auto messages = script.EventsOf(UiEvent::Type::Message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, dkError);
    if (c.outcome == UninstallOutcome::Untrusted) {
      // In the recorded language once the record could be read.
      EXPECT_TRUE(messages[0].text.ends_with("Nothing was removed.") ||
                  messages[0].text.ends_with("Es wurde nichts entfernt."))
          << messages[0].text;
    }
  }
}

TEST_F(LifecycleTest, TheRootIsNeverEmptied) {
  // The root as a look-up gives it, and as the installer holds it with the separator gone.
  for (const std::string& root : {std::string(FileSystemRoot), RootBase()}) {
    SCOPED_TRACE(root);
    MemoryFileSystem memory;
    memory.folders.insert(root);
    InstallRecord record;
    record.installerSha256 = std::string(64, '0');
    record.target = root;
    record.files = {{"VORDA.exe", 9, ChecksumOf("program 1"), false}};
    memory.files[JoinPath(root, Record)] = FormatInstallRecord(record);
    memory.files[JoinPath(root, "VORDA.exe")] = "program 1";
    const auto before = memory.files;

    ScriptedUserInterface script;
    script.Answer(idOk);
    Environment env{script, memory, system};
    EXPECT_EQ(RunUninstall(Choices(root, Data::Purge, Questions::None), env),
              UninstallOutcome::Untrusted);
    EXPECT_EQ(memory.files, before);
    EXPECT_TRUE(IsProtectedFolder(root, env));
  }
}

// The root is known by what it is, not only by its name: a link to it is the root.
TEST_F(LifecycleTest, ALinkToTheRootIsTheRoot) {
  const std::string toRoot = dir / "wurzel";
  const std::string toFolder = dir / "ordner";
  std::error_code error;
  fs::create_directory_symlink(FsPath(std::string(FileSystemRoot)), FsPath(toRoot), error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  fs::create_directory_symlink(FsPath(outside), FsPath(toFolder));
  EXPECT_TRUE(IsProtectedFolder(toRoot, environment));
  EXPECT_TRUE(IsProtectedFolder(toRoot + "/."_native, environment));
  EXPECT_FALSE(IsProtectedFolder(toFolder, environment));
  EXPECT_FALSE(IsProtectedFolder(outside, environment));
}

// Install, update, verify and uninstall all refuse a folder whose path another user
// controls before they write, look at or remove anything, and name the part.
TEST_F(LifecycleTest, AFolderWhosePathAnotherUserControlsIsRefusedByEveryAction) {
  WriteInstaller("1.0", Version1);
  ASSERT_EQ(Install(target), InstallOutcome::Installed);
  const std::string planted = dir / "Kunden";
  const std::string fresh = dir / "Neu/VORDA"_native;
  ForeignPaths foreign;
  foreign.parts[target] = {ForeignPathPart::Kind::Link, planted};
  foreign.parts[fresh] = {ForeignPathPart::Kind::Folder, dir / "Neu"};
  const Tree before = TreeOf(dir.Path());
  const auto entries = system.uninstallEntries.size();

  auto install = [&](const std::string& folder) {
    UnattendedAnswers answers;
    answers.acceptAgreement = true;
    run = std::make_unique<RecordingUserInterface>(answers);
    Environment env{*run, foreign, system};
    UnattendedChoices choices;
    choices.target.folder = folder;
    choices.startProduct = false;
    return RunUnattendedInstallation(langEnglish, choices, env);
  };
  auto lastError = [&] {
    std::string text;
    for (const auto& message : run->messages) {
      if (message.kind == dkError) text = message.text;
    }
    return text;
  };
  {
    SCOPED_TRACE("an update");
    EXPECT_EQ(install(target), InstallOutcome::CannotWrite);
    EXPECT_EQ(lastError(), "The folder '" + target + "' is not used: '" + planted +
                               "' is a link of another user, who can make it lead elsewhere at "
                               "any time.");
  }
  {
    SCOPED_TRACE("a new installation");
    EXPECT_EQ(install(fresh), InstallOutcome::CannotWrite);
    EXPECT_NE(lastError().find("'" + (dir / "Neu") + "' is a folder another user may write into"),
              std::string::npos)
        << lastError();
  }
  {
    SCOPED_TRACE("verify");
    Environment env{ui, foreign, system};
    VerifyReport report = VerifyInstallation(target, std::nullopt, env);
    EXPECT_EQ(report.status, VerifyReport::Status::Refused);
    EXPECT_TRUE(HasLine(report.lines, "'" + planted + "' is a link of another user"))
        << Joined(report.lines);
  }
  {
    SCOPED_TRACE("uninstall, in the language asked for");
    ScriptedUserInterface script;
    script.Answer([](const UiEvent&) { return idOk; });
    Environment env{script, foreign, system};
    UninstallChoices choices = Choices(target, Data::Purge, Questions::None);
    choices.language = langGerman;
    EXPECT_EQ(RunUninstall(choices, env), UninstallOutcome::CannotWrite);
    auto messages = script.EventsOf(UiEvent::Type::Message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, dkError);
    EXPECT_EQ(messages[0].text, "Das Verzeichnis '" + target + "' wird nicht verwendet: '" +
                                    planted +
                                    "' ist eine Verknüpfung eines anderen Benutzers, der sie "
                                    "jederzeit umlenken kann.");
  }
  EXPECT_EQ(TreeOf(dir.Path()), before);
  EXPECT_EQ(system.uninstallEntries.size(), entries);
}

// The usual version link: installed through /opt/vorda -> /opt/vorda-1.0, the record
// names the folder itself, so once the link leads to the next version the first is still
// verified and removed by its own name, and by the link's while it still leads there.
TEST_F(LifecycleTest, AnInstallationThroughAVersionLinkIsKnownByEitherName) {
  const std::string first = Folder("opt/vorda-1.0");
  const std::string second = Folder("opt/vorda-2.0");
  const std::string versionLink = dir / "opt/vorda"_native;
  std::error_code error;
  fs::create_directory_symlink(FsPath(first), FsPath(versionLink), error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  system.SetSpace(versionLink, 5'000'000);
  WriteInstaller("1.0", Version1);
  ASSERT_EQ(Install(versionLink), InstallOutcome::Installed);
  EXPECT_EQ(RecordOf(first).target, files.ResolvedPath(first));
  EXPECT_NE(RecordOf(first).target, versionLink);
  EXPECT_EQ(VerifyInstallation(versionLink, std::nullopt, environment).status,
            VerifyReport::Status::Intact);

  fs::remove(FsPath(versionLink));
  fs::create_directory_symlink(FsPath(second), FsPath(versionLink));
  VerifyReport report = VerifyInstallation(first, std::nullopt, environment);
  EXPECT_EQ(report.status, VerifyReport::Status::Intact) << Joined(report.lines);
  EXPECT_EQ(UninstallEverything(first), UninstallOutcome::Removed);
  EXPECT_TRUE(TreeOf(first).empty()) << TreeOf(first).size();
}

TEST_F(LifecycleTest, LinksPlantedInTheFolderAreRemovedAsLinksAndNeverFollowed) {
  WriteInstaller("1.0", Version1);
  ASSERT_EQ(Install(target), InstallOutcome::Installed);
  // What the links point to holds exactly what was installed there.
  const std::string bait = outside + "/Hilfe.txt"_native;
  WriteFileText(FsPath(bait), "help 1");
  Folder("draussen/Bilder");
  WriteFileText(FsPath(outside) / "Bilder" / "back.bmp", "picture 1");
  fs::remove(FsPath(target) / "Hilfe.txt");
  fs::remove_all(FsPath(target) / "Bilder");
  std::error_code error;
  fs::create_symlink(FsPath(bait), FsPath(target) / "Hilfe.txt", error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  fs::create_directory_symlink(FsPath(outside) / "Bilder", FsPath(target) / "Bilder");
  const Tree outsideBefore = TreeOf(outside);

  VerifyReport report = VerifyInstallation(target, std::nullopt, environment);
  EXPECT_EQ(report.status, VerifyReport::Status::Differences);
  EXPECT_TRUE(HasLine(report.lines, "changed (a link) Hilfe.txt")) << Joined(report.lines);
  EXPECT_TRUE(HasLine(report.lines, "Bilder/back.bmp"_native)) << Joined(report.lines);

  EXPECT_EQ(UninstallEverything(target), UninstallOutcome::Removed);
  EXPECT_EQ(TreeOf(outside), outsideBefore);
  const Tree left = {{"Bilder", "-> " + SlashedUtf8(FsPath(outside) / "Bilder")}};
  EXPECT_EQ(TreeOf(target), left);
}

TEST_F(LifecycleTest, AnUninstallTakesTheFolderLock) {
  WriteInstaller("1.0", Version1);
  ASSERT_EQ(Install(target), InstallOutcome::Installed);
  auto otherRun = files.OpenTargetFolder(target);
  ASSERT_TRUE(otherRun->Lock());
  const Tree before = TreeOf(target);
  EXPECT_EQ(UninstallEverything(target), UninstallOutcome::FolderBusy);
  EXPECT_EQ(TreeOf(target), before);
  otherRun.reset();
  EXPECT_EQ(UninstallEverything(target), UninstallOutcome::Removed);
  EXPECT_FALSE(fs::exists(FsPath(target)));
}

TEST_F(LifecycleTest, AFileThatCannotBeRemovedLeavesAnUninstallThatCanBeRunAgain) {
  WriteInstaller("1.0", Version1);
  ASSERT_EQ(Install(target), InstallOutcome::Installed);
  FilesInUse inUse;
  inUse.inUse = {"VORDA.exe"};
  ScriptedUserInterface script;
  script.Answer(idOk);
  Environment env{script, inUse, system};
  EXPECT_EQ(RunUninstall(Choices(target, Data::Purge, Questions::None), env),
            UninstallOutcome::CannotWrite);
  auto messages = script.EventsOf(UiEvent::Type::Message);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, dkError);
  EXPECT_NE(messages[0].text.find("VORDA.exe"), std::string::npos);
  EXPECT_TRUE(fs::exists(FsPath(target) / Record));
  EXPECT_TRUE(fs::exists(FsPath(target) / Uninstaller));
  EXPECT_EQ(system.uninstallEntries.size(), 1u) << "the entry that runs the uninstall again";

  inUse.inUse.clear();
  ScriptedUserInterface again;
  again.Answer(idOk);
  Environment envAgain{again, inUse, system};
  EXPECT_EQ(RunUninstall(Choices(target, Data::Purge, Questions::None), envAgain),
            UninstallOutcome::Removed);
  EXPECT_FALSE(fs::exists(FsPath(target)));
  EXPECT_TRUE(system.uninstallEntries.empty());
}

// A run stopped right after it wrote the entry in the list of installed programs, before
// its record was complete, leaves an unfinished record that names the entry: the uninstall
// takes it away with the rest.
TEST_F(LifecycleTest, AnEntryWrittenByAStoppedRunIsNamedByItsRecord) {
  WriteInstaller("1.0", Version1);
  system.failAfterRegistering = true;
  EXPECT_EQ(Install(target), InstallOutcome::CannotWrite);
  ASSERT_EQ(system.uninstallEntries.size(), 1u);
  const InstallRecord record = RecordOf(target);
  EXPECT_TRUE(record.unfinished);
  EXPECT_NE(std::ranges::find(record.outside, std::string(UninstallEntryItem) + EntryLocation),
            record.outside.end());

  system.failAfterRegistering = false;
  EXPECT_EQ(UninstallEverything(target), UninstallOutcome::Removed);
  EXPECT_TRUE(system.uninstallEntries.empty()) << "an entry no record names was left";
  EXPECT_FALSE(fs::exists(FsPath(target)));
}

TEST_F(LifecycleTest, VerifyNamesWhatIsMissingOrChanged) {
  struct Case {
    const char* name;
    std::function<void()> change;
    enum { ThisInstaller, OtherInstaller, NoInstaller } installer;
    VerifyReport::Status status;
    std::vector<std::string> lines;  // parts, each in some line
  };
  const Case cases[] = {
      {"intact",
       [] {},
       Case::ThisInstaller,
       VerifyReport::Status::Intact,
       {"VORDA-Control 1.0 in " + target + ": intact", "installed by this installer"}},
      {"intact, from the uninstaller",
       [] {},
       Case::NoInstaller,
       VerifyReport::Status::Intact,
       {": intact"}},
      {"a changed and a missing file",
       [&] {
         WriteFileText(FsPath(target) / "Hilfe.txt", "my help");
         fs::remove(FsPath(target) / "Bilder" / "back.bmp");
       },
       Case::ThisInstaller,
       VerifyReport::Status::Differences,
       {"changed Hilfe.txt", "missing " + "Bilder/back.bmp"_native, "2 difference(s)"}},
      {"a changed marked file is no difference",
       [&] { WriteFileText(FsPath(target) / "vorda.cfg", "my settings"); },
       Case::ThisInstaller,
       VerifyReport::Status::Intact,
       {": intact"}},
      {"a missing marked file is one",
       [&] { fs::remove(FsPath(target) / "vorda.cfg"); },
       Case::ThisInstaller,
       VerifyReport::Status::Differences,
       {"missing vorda.cfg"}},
      {"a folder where a file was",
       [&] {
         fs::remove(FsPath(target) / "Hilfe.txt");
         fs::create_directories(FsPath(target) / "Hilfe.txt");
       },
       Case::ThisInstaller,
       VerifyReport::Status::Differences,
       {"changed (not a file) Hilfe.txt"}},
      {"no uninstaller",
       [&] { fs::remove(FsPath(target) / Uninstaller); },
       Case::ThisInstaller,
       VerifyReport::Status::Differences,
       {"missing " + Uninstaller}},
      {"another installer",
       [] {},
       Case::OtherInstaller,
       VerifyReport::Status::Differences,
       {": intact", "this installer (version 2.0) is not the one installed here"}},
      {"a damaged record",
       [&] { WriteFileText(FsPath(target) / Record, "VORDA-Control install record 1\n"); },
       Case::ThisInstaller,
       VerifyReport::Status::Differences,
       {"damaged record"}},
      {"no record",
       [&] { fs::remove(FsPath(target) / Record); },
       Case::ThisInstaller,
       VerifyReport::Status::NotInstalled,
       {"no installation in " + target}},
      {"no folder",
       [&] { fs::remove_all(FsPath(target)); },
       Case::ThisInstaller,
       VerifyReport::Status::NotInstalled,
       {"no installation in " + target}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(FsPath(target));
    WriteInstaller("1.0", Version1);
    ASSERT_EQ(Install(target), InstallOutcome::Installed);
    std::optional<InstallerIdentity> identity = Identity("1.0");
    if (c.installer == Case::OtherInstaller) {
      WriteInstaller("2.0", Version2);
      identity = Identity("2.0");
    } else if (c.installer == Case::NoInstaller) {
      identity.reset();
    }
    c.change();
    const Tree before = TreeOf(dir.Path());
    VerifyReport report = VerifyInstallation(target, identity, environment);
    EXPECT_EQ(report.status, c.status) << Joined(report.lines);
    for (const auto& part : c.lines) {
      EXPECT_TRUE(HasLine(report.lines, part)) << part << " in\n" << Joined(report.lines);
    }
    EXPECT_EQ(TreeOf(dir.Path()), before) << "verify writes nothing";
  }
}

// The run's answers, and a request from outside (as a signal makes) once the progress has
// been set `stopAfter` times: between two files, the last of them in place.
class StoppingUserInterface : public RecordingUserInterface {
 public:
  StoppingUserInterface(UnattendedAnswers answers, int stopAfter)
      : RecordingUserInterface(std::move(answers)), stopAfter_(stopAfter) {}
  void SetProgress(int percent) override {
    RecordingUserInterface::SetProgress(percent);
    if (++calls_ == stopAfter_) RequestCancel();
  }

 private:
  int stopAfter_;
  int calls_ = 0;
};

InstallOutcome LifecycleTest::InstallStoppingAfter(int placed) {
  UnattendedAnswers answers;
  answers.acceptAgreement = true;
  StoppingUserInterface stopping(answers, placed);
  Environment env{stopping, files, system};
  UnattendedChoices choices;
  choices.target.folder = target;
  choices.startProduct = false;
  const InstallOutcome outcome = RunUnattendedInstallation(langEnglish, choices, env);
  ClearCancelRequest();
  return outcome;
}

// The real file system, with what an uninstall meets between a file's check and its
// removal: the file rewritten, or another file put at its name.
class RewrittenBeforeRemoval : public NativeFileSystem {
 public:
  enum class Change { RewrittenInPlace, Replaced };
  std::string path;  // relative to the folder
  Change change = Change::RewrittenInPlace;

  std::unique_ptr<TargetFolder> OpenTargetFolder(const std::string& folder) override {
    return std::make_unique<Folder>(NativeFileSystem::OpenTargetFolder(folder), folder, *this);
  }

 private:
  class Folder : public ForwardingTargetFolder {
   public:
    Folder(std::unique_ptr<TargetFolder> inner, std::string path, RewrittenBeforeRemoval& owner)
        : ForwardingTargetFolder(std::move(inner)), path_(std::move(path)), owner_(owner) {}
    bool RemoveFileStamped(const std::string& relative, const FileStamp& stamp) override {
      if (relative == owner_.path) {
        const fs::path file = FsPath(JoinPath(path_, relative));
        if (owner_.change == Change::RewrittenInPlace) {
          // Longer than before: the change shows even within one tick of the file clock.
          std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
          EXPECT_TRUE(out.is_open());
          out << "the user's own words, longer than the program";
        } else {
          fs::path replacement = file;
          replacement += ".new";
          WriteFileText(replacement, "program 1");  // even the same bytes
          fs::rename(replacement, file);
        }
      }
      return Inner().RemoveFileStamped(relative, stamp);
    }

   private:
    std::string path_;
    RewrittenBeforeRemoval& owner_;
  };
};

// A run stopped halfway (a signal, a kill, a power cut) leaves a record from which an
// uninstall removes everything that run placed: files the record did not list yet, and
// the new versions of the files it lists, which count neither as changed nor as kept.
TEST_F(LifecycleTest, AStoppedRunLeavesARecordFromWhichUninstallRemovesWhatItPlaced) {
  struct Case {
    const char* name;
    bool earlierVersion;  // an update of version 1, else a first installation
    const std::vector<BuiltEntry>* stopped;
    int stopAfter;  // files in place when it stops
  } cases[] = {
      {"a first installation", false, &Version1, 4},
      {"an update", true, &Version2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(FsPath(target));
    if (c.earlierVersion) {
      WriteInstaller("1.0", Version1);
      ASSERT_EQ(Install(target), InstallOutcome::Installed);
    }
    WriteInstaller("2.0", *c.stopped);
    EXPECT_EQ(InstallStoppingAfter(c.stopAfter), InstallOutcome::Cancelled);
    ASSERT_TRUE(RecordOf(target).unfinished);
    EXPECT_TRUE(fs::exists(FsPath(target) / InstallJournalName));

    // What the stopped run placed is the installation's: verify names no changed file.
    VerifyReport report = VerifyInstallation(target, std::nullopt, environment);
    EXPECT_FALSE(HasLine(report.lines, "changed")) << Joined(report.lines);
    EXPECT_TRUE(
        HasLine(report.lines, "stopped halfway after " + std::to_string(c.stopAfter) + " file(s)"))
        << Joined(report.lines);

    ScriptedUserInterface script;
    script.Answer([](const UiEvent&) { return idOk; });
    Environment env{script, files, system};
    EXPECT_EQ(RunUninstall(Choices(target, Data::Purge, Questions::None), env),
              UninstallOutcome::Removed);
    EXPECT_EQ(TreeOf(FsPath(target)), Tree{}) << "the stopped run's files stay";
    EXPECT_FALSE(fs::exists(FsPath(target)));
    auto messages = script.EventsOf(UiEvent::Type::Message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text.find("kept"), std::string::npos) << messages[0].text;
    EXPECT_NE(messages[0].text.find("unfinished"), std::string::npos) << messages[0].text;
  }
}

// A run killed while a file's temporary file was there (no cancel removed it) leaves its
// name in the journal: the uninstall and the next installation remove it.
TEST_F(LifecycleTest, AKilledRunsTemporaryFileGoes) {
  for (const bool uninstall : {true, false}) {
    SCOPED_TRACE(uninstall ? "uninstall" : "the next installation");
    fs::remove_all(FsPath(target));
    WriteInstaller("1.0", Version1);
    EXPECT_EQ(InstallStoppingAfter(1), InstallOutcome::Cancelled);
    // What a kill right after the first file leaves (its temporary file, kept for the next
    // one), where a cancel cleans up.
    const std::string journal = ReadFileText(FsPath(target) / InstallJournalName);
    ASSERT_NE(journal.find("temporary VORDA.ex_"), std::string::npos) << journal;
    WriteFileText(FsPath(target) / "VORDA.ex_", "the spare");
    if (uninstall) {
      EXPECT_EQ(UninstallEverything(target), UninstallOutcome::Removed);
      EXPECT_FALSE(fs::exists(FsPath(target)));
    } else {
      ASSERT_EQ(Install(target), InstallOutcome::Installed);
      EXPECT_FALSE(fs::exists(FsPath(target) / "VORDA.ex_"));
      EXPECT_FALSE(fs::exists(FsPath(target) / InstallJournalName));
    }
  }
}

// A file changed by the user after the stopped run is still the user's: verify names it
// and the next installation's record keeps what the stopped run placed.
TEST_F(LifecycleTest, AfterAStoppedRunAChangedFileIsStillTold) {
  WriteInstaller("1.0", Version1);
  EXPECT_EQ(InstallStoppingAfter(3), InstallOutcome::Cancelled);  // VORDA.exe, Hilfe.txt, Alt.txt
  WriteFileText(FsPath(target) / "Hilfe.txt", "my own help");
  VerifyReport report = VerifyInstallation(target, std::nullopt, environment);
  EXPECT_TRUE(HasLine(report.lines, "changed Hilfe.txt")) << Joined(report.lines);
  EXPECT_FALSE(HasLine(report.lines, "VORDA.exe")) << Joined(report.lines);

  // A second run that stops at once still knows the first run's files.
  EXPECT_EQ(InstallStoppingAfter(1), InstallOutcome::Cancelled);
  InstallRecord record = RecordOf(target);
  EXPECT_NE(FindFile(record, "Alt.txt"), nullptr) << "the first stopped run's file";
}

// Nothing that would make a later run act on a wrong list: a torn last line (the run was
// killed while writing it), a line whose seal does not match, and anything after either.
TEST(InstallJournalTest, OnlyWholeSealedLinesAreRead) {
  RecordedFile program{"VORDA.exe", 7, 0x1234ABCD, false};
  RecordedFile data{"vorda.cfg", 3, 0x0000FFFF, true};
  const std::string whole = JournalStart() + JournalFolderLine("Bilder") +
                            JournalFileLine(program) + JournalFileLine(data);
  InstallJournal read = ParseInstallJournal(whole);
  EXPECT_EQ(read.folders, std::vector<std::string>{"Bilder"});
  ASSERT_EQ(read.files.size(), 2u);
  EXPECT_EQ(read.files[1].path, "vorda.cfg");
  EXPECT_TRUE(read.files[1].marked);
  EXPECT_EQ(read.files[0].crc, 0x1234ABCDu);
  EXPECT_EQ(read.files[0].size, 7u);

  std::string badSeal = JournalFileLine(program);
  badSeal[0] = badSeal[0] == '0' ? '1' : '0';
  struct Case {
    const char* name;
    std::string text;
    std::size_t files;
  } cases[] = {
      {"a torn last line", whole.substr(0, whole.size() - 1), 1},
      {"a line whose seal does not match", JournalStart() + badSeal + JournalFileLine(data), 0},
      {"a line with a path outside the folder",
       JournalStart() + JournalFileLine({"../outside", 1, 1, false}) + JournalFileLine(data), 0},
      {"no first line", JournalFileLine(program), 0},
      {"nothing", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseInstallJournal(c.text).files.size(), c.files);
  }
}

// A file rewritten or replaced between the uninstall's check and its removal is the
// user's now: it stays and is named as kept.
TEST_F(LifecycleTest, AFileChangedBetweenItsCheckAndItsRemovalStays) {
  using Change = RewrittenBeforeRemoval::Change;
  for (Change change : {Change::RewrittenInPlace, Change::Replaced}) {
    SCOPED_TRACE(change == Change::Replaced ? "replaced" : "rewritten in place");
    fs::remove_all(FsPath(target));
    WriteInstaller("1.0", Version1);
    ASSERT_EQ(Install(target), InstallOutcome::Installed);
    RewrittenBeforeRemoval changing;
    changing.path = "VORDA.exe";
    changing.change = change;
    ScriptedUserInterface script;
    script.Answer([](const UiEvent&) { return idOk; });
    Environment env{script, changing, system};
    EXPECT_EQ(RunUninstall(Choices(target, Data::Purge, Questions::None), env),
              UninstallOutcome::Removed);
    EXPECT_TRUE(fs::exists(FsPath(target) / "VORDA.exe"));
    auto messages = script.EventsOf(UiEvent::Type::Message);
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().text.find("VORDA.exe"), std::string::npos) << messages.back().text;
  }
}

// The uninstall's own files are part of its success: one that cannot be removed is a
// failure that names it, and the run can be repeated to finish.
TEST_F(LifecycleTest, AnOwnFileThatCannotBeRemovedIsAFailure) {
  for (const std::string& own : {Uninstaller, Record}) {
    SCOPED_TRACE(own);
    fs::remove_all(FsPath(target));
    WriteInstaller("1.0", Version1);
    ASSERT_EQ(Install(target), InstallOutcome::Installed);
    FilesInUse inUse;
    inUse.inUse = {own};
    ScriptedUserInterface script;
    script.Answer(idOk);
    Environment env{script, inUse, system};
    EXPECT_EQ(RunUninstall(Choices(target, Data::Purge, Questions::None), env),
              UninstallOutcome::CannotWrite);
    auto messages = script.EventsOf(UiEvent::Type::Message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, dkError);
    EXPECT_NE(messages[0].text.find(own), std::string::npos) << messages[0].text;
    // The uninstaller goes before the record: no uninstaller stays that finds nothing.
    EXPECT_TRUE(fs::exists(FsPath(target) / Record));
    EXPECT_EQ(fs::exists(FsPath(target) / Uninstaller), own == Uninstaller);

    ScriptedUserInterface again;
    again.Answer(idOk);
    Environment envAgain{again, files, system};
    EXPECT_EQ(RunUninstall(Choices(target, Data::Purge, Questions::None), envAgain),
              UninstallOutcome::Removed);
    EXPECT_FALSE(fs::exists(FsPath(target)));
  }
}

// A request from outside (a signal) ends an uninstall between two files; what is left is
// still recorded, and the next uninstall finishes.
TEST_F(LifecycleTest, ASignalEndsAnUninstallBetweenTwoFiles) {
  WriteInstaller("1.0", Version1);
  ASSERT_EQ(Install(target), InstallOutcome::Installed);
  ScriptedUserInterface script;
  script.Answer(idOk);
  struct CancelOnProgress : ScriptedUserInterface {
    void SetProgress(int percent) override {
      ScriptedUserInterface::SetProgress(percent);
      RequestCancel();
    }
  } stopping;
  stopping.Answer(idOk);
  Environment env{stopping, files, system};
  EXPECT_EQ(RunUninstall(Choices(target, Data::Purge, Questions::None), env),
            UninstallOutcome::Cancelled);
  ClearCancelRequest();
  EXPECT_TRUE(stopping.EventsOf(UiEvent::Type::Message).empty()) << "nobody waits for a message";
  EXPECT_FALSE(fs::exists(FsPath(target) / "VORDA.exe")) << "the first file went";
  EXPECT_TRUE(fs::exists(FsPath(target) / "Hilfe.txt")) << "the second did not";
  EXPECT_TRUE(fs::exists(FsPath(target) / Record));
  EXPECT_TRUE(fs::exists(FsPath(target) / Uninstaller));

  Environment envAgain{script, files, system};
  EXPECT_EQ(RunUninstall(Choices(target, Data::Purge, Questions::None), envAgain),
            UninstallOutcome::Removed);
  EXPECT_FALSE(fs::exists(FsPath(target)));
}

// The real file system, noting every name in a target folder that is opened for writing or
// renamed onto (relative), and with the files named in `inUse` refusing to be written, as
// a program still running refuses on Windows.
class WriteWatchingFileSystem : public NativeFileSystem {
 public:
  std::vector<std::string> written;
  std::vector<std::string> inUse;

  std::unique_ptr<TargetFolder> OpenTargetFolder(const std::string& path) override {
    return std::make_unique<Folder>(NativeFileSystem::OpenTargetFolder(path), *this);
  }

 private:
  class Folder : public ForwardingTargetFolder {
   public:
    Folder(std::unique_ptr<TargetFolder> inner, WriteWatchingFileSystem& owner)
        : ForwardingTargetFolder(std::move(inner)), owner_(owner) {}
    std::unique_ptr<OutputFile> Create(const std::string& relative) override {
      Note(relative);
      if (std::ranges::find(owner_.inUse, relative) != owner_.inUse.end()) {
        throw IoError(IoErrorKind::CannotOpen, relative, "in use: " + relative);
      }
      return Inner().Create(relative);
    }
    std::unique_ptr<OutputFile> CreateNew(const std::string& relative) override {
      Note(relative);
      return Inner().CreateNew(relative);
    }
    std::unique_ptr<OutputFile> CreateNewReusing(const std::string& spare,
                                                 const std::string& relative) override {
      Note(relative);
      return Inner().CreateNewReusing(spare, relative);
    }
    bool Rename(const std::string& from, const std::string& to) override {
      Note(to);
      return Inner().Rename(from, to);
    }

   private:
    void Note(const std::string& relative) { owner_.written.push_back(relative); }
    WriteWatchingFileSystem& owner_;
  };
};

bool Wrote(const WriteWatchingFileSystem& watching, const std::string& relative) {
  return std::ranges::find(watching.written, relative) != watching.written.end();
}

// An update leaves alone a file that the earlier record lists with the size and CRC-32 the
// new payload's file expands to, and that still holds them: nothing of it is written,
// nothing is asked when it is in use, and the new record lists it as if written. Anything
// less than all of that rewrites it as before.
TEST_F(LifecycleTest, AnUpdateLeavesAFileThatIsAlreadyInPlaceAlone) {
  const std::string program1 = "program 1";
  const auto szdd = szdd::Compress(
      {reinterpret_cast<const std::uint8_t*>(program1.data()), program1.size()}, 'e');
  struct Case {
    const char* name;
    std::string program2;     // the chunk version 2 ships as VORDA.exe
    bool expandedFiles;       // version 2 names what its chunks expand to
    std::string onDisk;       // written over the installed program before the update
    bool inUse = false;       // the installed program refuses to be written
    bool secondName = false;  // the installed program has a second name, outside
    bool written = true;      // the update writes VORDA.exe (or its temporary file)
    InstallOutcome outcome = InstallOutcome::Installed;
  } cases[] = {
      {"unchanged", program1, true, "", false, false, false},
      {"unchanged, its chunk compressed", std::string(szdd.begin(), szdd.end()), true, "", false,
       false, false},
      {"another size", "program 1.1", true, ""},
      {"the same size, another CRC-32", "program 2", true, ""},
      {"changed on disk since the record", program1, true, "program X"},
      {"unchanged and in use: nothing asked", program1, true, "", true, false, false},
      {"changed and in use: asked", "program 2", true, "", true, false, true,
       InstallOutcome::CannotWrite},
      {"unchanged, with a second name outside", program1, true, "", false, true},
      {"an installer without the expanded files", program1, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(FsPath(target));
    fs::remove_all(FsPath(outside));
    fs::create_directories(FsPath(outside));
    WriteInstaller("1.0", Version1, true);
    ASSERT_EQ(Install(target), InstallOutcome::Installed);
    const fs::path program = FsPath(target) / "VORDA.exe";
    if (!c.written && !files.OpenTargetFolder(target)->OnlyOursToWrite("VORDA.exe")) {
      // Wine tells no existing file as the running user's own, so it never leaves one in
      // place: a row that needs that cannot be seen there.
      std::cerr << "no file tells its owner here, case skipped\n";
      continue;
    }
    if (!c.onDisk.empty()) WriteFileText(program, c.onDisk);
    const fs::path otherName = FsPath(outside) / "link";
    if (c.secondName) {
      std::error_code error;
      fs::create_hard_link(program, otherName, error);
      if (error) {
        std::cerr << "no hard links here, case skipped: " << error.message() << "\n";
        continue;
      }
    }

    std::vector<BuiltEntry> version2 = Version2;
    version2[0].chunk = c.program2;
    WriteInstaller("2.0", version2, c.expandedFiles);
    WriteWatchingFileSystem watching;
    if (c.inUse) watching.inUse.push_back("VORDA.exe");
    ASSERT_EQ(InstallWith(watching, target), c.outcome);

    EXPECT_EQ(Wrote(watching, "VORDA.exe") || Wrote(watching, "VORDA.ex_"), c.written);
    bool asked = false;
    for (const auto& message : run->messages) {
      asked = asked || message.text.find("VORDA.exe") != std::string::npos;
    }
    EXPECT_EQ(asked, c.inUse && c.written);
    if (c.outcome != InstallOutcome::Installed) continue;
    EXPECT_TRUE(Wrote(watching, "Neu.txt")) << "the other files go in as ever";

    const std::string expected =
        c.program2 == "program 1.1" || c.program2 == "program 2" ? c.program2 : program1;
    EXPECT_EQ(ReadFileText(program), expected);
    if (c.secondName) {
      EXPECT_EQ(ReadFileText(otherName), program1) << "the other name keeps its file";
    }
    const InstallRecord record = RecordOf(target);
    const RecordedFile* listed = FindFile(record, "VORDA.exe");
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->size, expected.size());
    EXPECT_EQ(listed->crc, ChecksumOf(expected));
    EXPECT_FALSE(listed->marked);
    VerifyReport report = VerifyInstallation(target, Identity("2.0"), environment);
    EXPECT_EQ(report.status, VerifyReport::Status::Intact) << Joined(report.lines);
  }
}

// The product's data keeps its rule: kept as it is while the user keeps it, replaced when
// the user replaces it, even where it is what the payload holds.
TEST_F(LifecycleTest, AMarkedFileIsNeverTakenForAnUnchangedOne) {
  for (const bool replaceData : {false, true}) {
    SCOPED_TRACE(replaceData ? "data replaced" : "data kept");
    fs::remove_all(FsPath(target));
    WriteInstaller("1.0", Version1, true);
    ASSERT_EQ(Install(target), InstallOutcome::Installed);
    std::vector<BuiltEntry> version2 = Version2;
    version2[4].chunk = "settings 1";  // ?vorda.cfg as installed
    WriteInstaller("2.0", version2, true);
    WriteWatchingFileSystem watching;
    UnattendedAnswers answers;
    answers.acceptAgreement = true;
    run = std::make_unique<RecordingUserInterface>(answers);
    Environment env{*run, watching, system};
    UnattendedChoices choices;
    choices.target.folder = target;
    choices.target.replaceData = replaceData;
    choices.startProduct = false;
    ASSERT_EQ(RunUnattendedInstallation(langEnglish, choices, env), InstallOutcome::Installed);
    EXPECT_EQ(Wrote(watching, "vorda.cfg"), replaceData);
    const InstallRecord record = RecordOf(target);
    const RecordedFile* listed = FindFile(record, "vorda.cfg");
    ASSERT_NE(listed, nullptr);
    EXPECT_TRUE(listed->marked);
    EXPECT_EQ(listed->crc, ChecksumOf("settings 1"));
  }
}

// A run stopped after a file it left alone has it in its journal as one it placed, with
// its size and CRC-32: verify finds nothing changed, and the next run completes.
TEST_F(LifecycleTest, AStoppedUpdateJournalsAFileItLeftAlone) {
  WriteInstaller("1.0", Version1, true);
  ASSERT_EQ(Install(target), InstallOutcome::Installed);
  std::vector<BuiltEntry> version2 = Version2;
  version2[0].chunk = "program 1";
  WriteInstaller("2.0", version2, true);
  EXPECT_EQ(InstallStoppingAfter(1), InstallOutcome::Cancelled);
  const std::string journal = ReadFileText(FsPath(target) / InstallJournalName);
  EXPECT_NE(journal.find(JournalFileLine({"VORDA.exe", 9, ChecksumOf("program 1"), false})),
            std::string::npos)
      << journal;
  VerifyReport report = VerifyInstallation(target, std::nullopt, environment);
  EXPECT_FALSE(HasLine(report.lines, "changed")) << Joined(report.lines);
  ASSERT_EQ(Install(target), InstallOutcome::Installed);
  EXPECT_EQ(ReadFileText(FsPath(target) / "VORDA.exe"), "program 1");
  EXPECT_FALSE(fs::exists(FsPath(target) / InstallJournalName));
}

}  // namespace
}  // namespace vorda::testing
