// The payload installation into target folders prepared by someone hostile or unlucky:
// links planted where files and folders go, link loops, names too long, a folder that may
// not be written, another run holding the folder. Real files, the real POSIX file system.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "payload/InstallState.h"
#include "payload/PayloadDirectory.h"
#include "payload/PayloadInstaller.h"
#include "tests/support/FakeSystemServices.h"
#include "tests/support/InstallerBuilder.h"
#include "tests/support/NativeFileSystem.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TempDir.h"

namespace vorda {
namespace {

namespace fs = std::filesystem;
using testing::BuiltEntry;
using testing::BuiltInstaller;
using testing::ReadFileText;
using testing::UiEvent;

bool IsLink(const fs::path& path) {
  return fs::is_symlink(fs::symlink_status(path));
}

const char* const WriteAccess = "Schreibzugriff für ";
// The file the lock of a run into the folder stands on, there only while the run lasts.
const char* const LockFile = ".vorda-install-lock";

class HostileTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuiltInstaller built;
    ui.Answer(idOk);
    built.entries = {BuiltEntry{"leer", {}, true, false}, BuiltEntry{"sub", {}, true, false},
                     BuiltEntry{"sub\\b.txt", "bee"}, BuiltEntry{"a.txt", "aaa"}};
    testing::WriteText(installer, built.Bytes());
    system.ownExecutablePath = installer;
    testing::WriteText(outsideFile, "secret");
    fs::create_directory(outsideFolder);
  }
  // A fresh run whose one message, if any, is answered OK.
  void Restart() {
    ui = testing::ScriptedUserInterface();
    ui.Answer(idOk);
  }

  enum class Outcome { Installed, Stopped, FolderBusy };

  Outcome Install(const std::string& into) {
    InstallState state(langGerman);
    auto directory = ReadPayloadDirectory(installer, state, environment);
    EXPECT_TRUE(directory.has_value());
    if (!directory) return Outcome::Stopped;
    PayloadFailure failure = PayloadFailure::None;
    if (InstallPayload(*directory, into, langGerman, state, environment, &failure)) {
      return Outcome::Installed;
    }
    return failure == PayloadFailure::FolderBusy ? Outcome::FolderBusy : Outcome::Stopped;
  }

  // The one message shown, or empty.
  std::string Message() const {
    auto messages = ui.EventsOf(UiEvent::Type::Message);
    return messages.empty() ? std::string() : messages.back().text;
  }

  void ExpectOutsideUntouched() {
    EXPECT_EQ(ReadFileText(outsideFile), "secret");
    EXPECT_TRUE(fs::is_empty(outsideFolder)) << "something was written into " << outsideFolder;
    EXPECT_FALSE(fs::exists(dir.Path() / "nowhere.txt"));
  }

  testing::TempDir dir;
  std::string installer = dir / "setup.exe";
  fs::path target = dir.Path() / "VORDA";
  fs::path outsideFile = dir.Path() / "outside.txt";
  fs::path outsideFolder = dir.Path() / "elsewhere";
  testing::ScriptedUserInterface ui;
  testing::NativeFileSystem files;
  testing::FakeSystemServices system;
  Environment environment{ui, files, system};
};

TEST_F(HostileTargetTest, LinksBelowTheTargetAreNeverFollowed) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& target, const fs::path& dir)> plant;
    bool installs;             // false: stops with the write-access message
    const char* link = "sub";  // where the link stands that stops it
  };
  const Case cases[] = {
      {"a link to a file outside, where a file goes",
       [](const fs::path& t, const fs::path& d) {
         fs::create_symlink(d / "outside.txt", t / "a.txt");
       },
       true},
      {"a dangling link where a file goes",
       [](const fs::path& t, const fs::path& d) {
         fs::create_symlink(d / "nowhere.txt", t / "a.txt");
       },
       true},
      {"a link where the temporary file goes",
       [](const fs::path& t, const fs::path& d) {
         fs::create_symlink(d / "outside.txt", t / "a.tx_");
       },
       true},
      {"a link to a file outside, in a sub-folder",
       [](const fs::path& t, const fs::path& d) {
         fs::create_directory(t / "sub");
         fs::create_symlink(d / "outside.txt", t / "sub" / "b.txt");
       },
       true},
      {"a link to a folder outside, where a folder goes",
       [](const fs::path& t, const fs::path& d) { fs::create_symlink(d / "elsewhere", t / "sub"); },
       false},
      {"a link loop where a folder goes",
       [](const fs::path& t, const fs::path&) { fs::create_symlink("sub", t / "sub"); }, false},
      {"a link to a folder outside, where an empty folder goes",
       [](const fs::path& t, const fs::path& d) {
         fs::create_symlink(d / "elsewhere", t / "leer");
       },
       false, "leer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    fs::remove_all(target);
    fs::create_directory(target);
    c.plant(target, dir.Path());

    Outcome outcome = Install(target.string());
    ExpectOutsideUntouched();
    if (c.installs) {
      EXPECT_EQ(outcome, Outcome::Installed) << Message();
      EXPECT_FALSE(IsLink(target / "a.txt"));
      EXPECT_EQ(ReadFileText(target / "a.txt"), "aaa");
      EXPECT_EQ(ReadFileText(target / "sub" / "b.txt"), "bee");
      EXPECT_FALSE(fs::exists(fs::symlink_status(target / "a.tx_")));
    } else {
      EXPECT_EQ(outcome, Outcome::Stopped);
      EXPECT_EQ(Message().rfind(WriteAccess, 0), 0u) << Message();
      EXPECT_TRUE(IsLink(target / c.link)) << "the link itself stays";
    }
  }
}

// A payload file is written into the file at its name only while that is this user's
// file and its one name; a second link (maybe from outside the target) or another user's
// file is replaced by a new file, and the file behind it keeps what it held.
TEST_F(HostileTargetTest, AFileWithASecondLinkOrAnotherOwnerIsReplacedNotWritten) {
  constexpr uid_t nobody = 65534;
  struct Case {
    const char* name;
    const char* file;  // where it stands in the target
    std::function<void(const fs::path& at, const fs::path& dir)> plant;
    bool written;  // the payload went into the planted file itself
    bool needsRoot = false;
  };
  const Case cases[] = {
      {"this user's file, its one name", "a.txt",
       [](const fs::path& at, const fs::path&) { testing::WriteText(at.string(), "old old"); },
       true},
      {"a hard link to a file outside", "a.txt",
       [](const fs::path& at, const fs::path& d) { fs::create_hard_link(d / "outside.txt", at); },
       false},
      {"a hard link to a file outside, in a sub-folder", "sub/b.txt",
       [](const fs::path& at, const fs::path& d) {
         fs::create_directory(at.parent_path());
         fs::create_hard_link(d / "outside.txt", at);
       },
       false},
      {"a second name inside the target", "a.txt",
       [](const fs::path& at, const fs::path&) {
         testing::WriteText(at.string(), "old");
         fs::create_hard_link(at, at.parent_path() / "zweit.txt");
       },
       false},
      {"another user's file", "a.txt",
       [](const fs::path& at, const fs::path&) {
         testing::WriteText(at.string(), "theirs");
         ASSERT_EQ(::chown(at.c_str(), nobody, nobody), 0);
       },
       false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) continue;  // only root can give a file away
    Restart();
    fs::remove_all(target);
    fs::create_directory(target);
    const fs::path at = target / c.file;
    c.plant(at, dir.Path());
    // Held open, so that its inode cannot be reused for the new file and what it holds
    // afterwards can be read.
    const int planted = ::open(at.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(planted, 0);
    struct stat before {};
    ASSERT_EQ(::fstat(planted, &before), 0);
    const std::string held = ReadFileText(at);

    EXPECT_EQ(Install(target.string()), Outcome::Installed) << Message();
    char now[64] = {};
    const ssize_t length = ::pread(planted, now, sizeof now, 0);
    ::close(planted);
    EXPECT_EQ(std::string(now, static_cast<std::size_t>(std::max<ssize_t>(length, 0))),
              c.written ? std::string(c.file == std::string("a.txt") ? "aaa" : "bee") : held)
        << "what the planted file holds now";
    ExpectOutsideUntouched();
    struct stat after {};
    ASSERT_EQ(::lstat(at.c_str(), &after), 0);
    EXPECT_TRUE(S_ISREG(after.st_mode));
    EXPECT_EQ(after.st_nlink, 1u);
    EXPECT_EQ(after.st_uid, ::geteuid());
    EXPECT_EQ(after.st_ino == before.st_ino, c.written);
    EXPECT_EQ(ReadFileText(target / "a.txt"), "aaa");
    EXPECT_EQ(ReadFileText(target / "sub" / "b.txt"), "bee");
    if (fs::exists(target / "zweit.txt")) {
      EXPECT_EQ(ReadFileText(target / "zweit.txt"), held) << "the other name keeps its file";
    }
  }
}

// The spare temporary file is taken over only while nothing but its one name leads to it.
TEST_F(HostileTargetTest, ASpareWithASecondLinkOrAnotherOwnerIsNotTakenOver) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& spare, const fs::path& dir)> plant;
    bool needsRoot = false;
  };
  const Case cases[] = {
      {"a hard link to it from outside",
       [](const fs::path& spare, const fs::path& d) { fs::create_hard_link(spare, d / "moved"); }},
      {"given to another user",
       [](const fs::path& spare, const fs::path&) {
         ASSERT_EQ(::chown(spare.c_str(), 65534, 65534), 0);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) continue;
    fs::remove_all(target);
    fs::remove_all(dir.Path() / "moved");
    fs::create_directories(target);
    auto folder = files.OpenTargetFolder(target.string());
    auto spare = folder->CreateNew("a.tx_");
    spare->Write(reinterpret_cast<const std::uint8_t*>("old"), 3);
    spare->Close();
    const int held = ::open((target / "a.tx_").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    struct stat before {};
    ASSERT_EQ(::fstat(held, &before), 0);
    c.plant(target / "a.tx_", dir.Path());

    auto next = folder->CreateNewReusing("a.tx_", "b.tx_");
    next->Write(reinterpret_cast<const std::uint8_t*>("new"), 3);
    next->Close();
    char now[8] = {};
    EXPECT_EQ(::pread(held, now, sizeof now, 0), 3);
    ::close(held);
    EXPECT_EQ(std::string(now, 3), "old") << "the spare itself is not written";
    struct stat after {};
    ASSERT_EQ(::lstat((target / "b.tx_").c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 1u);
    EXPECT_EQ(after.st_uid, ::geteuid());
    EXPECT_EQ(ReadFileText(target / "b.tx_"), "new");
    if (fs::exists(dir.Path() / "moved")) {
      EXPECT_EQ(ReadFileText(dir.Path() / "moved"), "old");
    }
  }
}

TEST_F(HostileTargetTest, TargetFoldersThatCannotBeOpenedStopWithTheWriteAccessMessage) {
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path& dir)> make;
  };
  const Case cases[] = {
      {"a link loop",
       [](const fs::path& d) {
         fs::create_symlink("loop", d / "loop");
         return d / "loop";
       }},
      {"a name longer than the system allows",
       [](const fs::path& d) { return d / std::string(300, 'x'); }},
      {"a folder that is not there", [](const fs::path& d) { return d / "missing"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    fs::path into = c.make(dir.Path());
    EXPECT_EQ(Install(into.string()), Outcome::Stopped);
    EXPECT_EQ(Message(), std::string(WriteAccess) + into.string() +
                             " war nicht möglich!\n\rDie Installation wird abgebrochen!");
  }
}

TEST_F(HostileTargetTest, LinksAboveTheTargetAreTheUsersChoice) {
  fs::create_directories(dir.Path() / "real" / "VORDA");
  fs::create_symlink(dir.Path() / "real", dir.Path() / "via");
  EXPECT_EQ(Install((dir.Path() / "via" / "VORDA").string()), Outcome::Installed) << Message();
  EXPECT_EQ(ReadFileText(dir.Path() / "real" / "VORDA" / "a.txt"), "aaa");
}

TEST_F(HostileTargetTest, ASecondRunIntoTheFolderStopsWithoutWriting) {
  fs::create_directory(target);
  auto first = files.OpenTargetFolder(target.string());
  ASSERT_TRUE(first->Lock());

  EXPECT_EQ(Install(target.string()), Outcome::FolderBusy);
  auto messages = ui.EventsOf(UiEvent::Type::Message);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Eine andere Installation in diesen Ordner läuft gerade!");
  EXPECT_EQ(messages[0].kind, dkError);
  // Nothing but the first run's lock file.
  std::vector<fs::path> inside;
  for (const auto& entry : fs::directory_iterator(target)) inside.push_back(entry.path());
  EXPECT_EQ(inside, std::vector<fs::path>{target / LockFile});

  // Once the first run has ended, the folder is free again.
  first.reset();
  Restart();
  EXPECT_EQ(Install(target.string()), Outcome::Installed) << Message();
}

// Only one who may write the folder can take its lock: another user who may only read it
// cannot block an installation, whatever they hold open or lock. A lock file left by a
// run that was killed, or a link planted in its place, stops nothing; none stays after.
TEST_F(HostileTargetTest, OnlyThoseWhoMayWriteTheFolderCanHoldItsLock) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& target, const fs::path& dir)> plant;
    bool asNobody = false;  // a reader of the folder holds it in a child as nobody
  };
  const Case cases[] = {
      {"a reader holding the folder open and locked", [](const fs::path&, const fs::path&) {},
       true},
      {"a lock file left by a killed run",
       [](const fs::path& t, const fs::path&) { testing::WriteText((t / LockFile).string(), ""); }},
      {"a link planted at the lock file's name",
       [](const fs::path& t, const fs::path& d) {
         fs::create_symlink(d / "outside.txt", t / LockFile);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.asNobody && ::geteuid() != 0) continue;  // only root can become another user
    Restart();
    fs::remove_all(target);
    fs::create_directory(target);
    c.plant(target, dir.Path());
    pid_t holder = -1;
    int release[2] = {-1, -1};
    if (c.asNobody) {
      fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
      int ready[2];
      ASSERT_EQ(::pipe(ready), 0);
      ASSERT_EQ(::pipe(release), 0);
      holder = ::fork();
      ASSERT_GE(holder, 0);
      if (holder == 0) {
        // Everything a reader can do to hold the folder: open it, flock it, try to make,
        // open and lock the lock file; then wait until the installation is over.
        ::close(ready[0]);
        ::close(release[1]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
          ::_exit(2);
        }
        int folder = ::open(target.c_str(), O_RDONLY | O_DIRECTORY);
        if (folder < 0 || ::flock(folder, LOCK_EX | LOCK_NB) != 0) ::_exit(3);
        int lockFile = ::openat(folder, LockFile, O_RDWR | O_CREAT, 0666);
        if (lockFile >= 0) ::_exit(4);
        char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(5);
        (void)::read(release[0], &byte, 1);
        ::_exit(0);
      }
      ::close(ready[1]);
      ::close(release[0]);
      char byte = 0;
      ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the reader could not hold the folder";
      ::close(ready[0]);
    }

    EXPECT_EQ(Install(target.string()), Outcome::Installed) << Message();
    if (holder > 0) {
      ::close(release[1]);
      int status = -1;
      ::waitpid(holder, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(ReadFileText(target / "a.txt"), "aaa");
    EXPECT_FALSE(fs::exists(fs::symlink_status(target / LockFile))) << "nothing stays";
    ExpectOutsideUntouched();
  }
}

// A user who may read and enter the target but not write into it (root, who may, runs
// the installation as nobody).
TEST_F(HostileTargetTest, AFolderThatMayNotBeWrittenStopsWithTheWriteAccessMessage) {
  testing::LetEveryoneThrough(dir.Path());
  fs::permissions(installer, fs::perms::others_read, fs::perm_options::add);
  fs::create_directory(target);
  const auto readAndEnter = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(target, readAndEnter);
  auto run = testing::RunAsOrdinaryUser([this] {
    Outcome outcome = Install(target.string());
    return std::string(outcome == Outcome::Stopped ? "stopped" : "did not stop") + "\n" + Message();
  });
  fs::permissions(target, fs::perms::owner_all);
  ASSERT_TRUE(run.ran) << run.problem;
  EXPECT_EQ(run.result.rfind("stopped\n", 0), 0u) << run.result;
  EXPECT_EQ(run.result.find(WriteAccess), std::string("stopped\n").size()) << run.result;
  EXPECT_TRUE(fs::is_empty(target)) << "written into a folder that may not be written";
}

// The clean-up after a failed file removes only what this run wrote: a file put at the
// name by someone else since stays.
TEST_F(HostileTargetTest, RemovesOnlyFilesItCreated) {
  fs::create_directory(target);
  auto folder = files.OpenTargetFolder(target.string());
  folder->CreateNew("mine")->Close();
  testing::WriteText((target / "theirs").string(), "theirs");
  EXPECT_TRUE(folder->RemoveFile("mine"));
  EXPECT_FALSE(folder->RemoveFile("theirs"));
  EXPECT_TRUE(fs::exists(target / "theirs"));
}

// One payload file's temporary file becomes the next one's, renamed and rewritten, but
// only while its name still leads to the file this run made; nothing is written through
// a link or into a file that was put in its place.
TEST_F(HostileTargetTest, ASpareFileIsTakenOverOnlyWhileItIsStillOurs) {
  struct Case {
    const char* name;
    const char* spare;
    const char* next;
    std::function<void(const fs::path& target, const fs::path& dir)> plant;
    bool reused;  // the new file is the spare's own inode
  };
  auto nothing = [](const fs::path&, const fs::path&) {};
  const Case cases[] = {
      {"in the same folder", "a.tx_", "b.tx_", nothing, true},
      {"into another folder", "a.tx_", "sub/b.tx_", nothing, true},
      {"under the same name", "a.tx_", "a.tx_", nothing, true},
      {"a link where the next file goes", "a.tx_", "b.tx_",
       [](const fs::path& t, const fs::path& d) {
         fs::create_symlink(d / "outside.txt", t / "b.tx_");
       },
       true},
      {"someone else's file in the spare's place", "a.tx_", "b.tx_",
       [](const fs::path& t, const fs::path& d) {
         fs::rename(t / "a.tx_", d / "moved");
         testing::WriteText((t / "a.tx_").string(), "theirs");
       },
       false},
      {"a link in the spare's place", "a.tx_", "b.tx_",
       [](const fs::path& t, const fs::path& d) {
         fs::rename(t / "a.tx_", d / "moved");
         fs::create_symlink(d / "outside.txt", t / "a.tx_");
       },
       false},
  };
  // Longer than what follows, and a program: the new content must not keep its tail or
  // its run bit.
  const std::string old =
      "\x7f"
      "ELF and more than the next file holds";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(target);
    fs::remove_all(dir.Path() / "moved");
    fs::create_directories(target / "sub");
    auto folder = files.OpenTargetFolder(target.string());
    auto spare = folder->CreateNew(c.spare);
    spare->Write(reinterpret_cast<const std::uint8_t*>(old.data()), old.size());
    spare->Close();
    struct stat before {};
    ASSERT_EQ(::stat((target / c.spare).c_str(), &before), 0);
    c.plant(target, dir.Path());

    auto next = folder->CreateNewReusing(c.spare, c.next);
    next->Write(reinterpret_cast<const std::uint8_t*>("new"), 3);
    next->Close();

    struct stat after {};
    ASSERT_EQ(::lstat((target / c.next).c_str(), &after), 0);
    EXPECT_TRUE(S_ISREG(after.st_mode));
    EXPECT_EQ(ReadFileText(target / c.next), "new");
    EXPECT_EQ(after.st_mode & 0111, 0u) << "the run bit of the program before stays";
    EXPECT_EQ(after.st_ino == before.st_ino, c.reused);
    ExpectOutsideUntouched();
    if (c.reused) {
      if (std::string(c.spare) != c.next) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(target / c.spare))) << "the spare is gone";
      }
    } else {
      EXPECT_EQ(ReadFileText(dir.Path() / "moved"), old) << "the file moved away is untouched";
      EXPECT_TRUE(fs::exists(fs::symlink_status(target / c.spare))) << "theirs stays";
    }
  }
}

TEST_F(HostileTargetTest, AFolderWhereTheNextFileGoesStopsItAndTheSpareIsGone) {
  fs::create_directories(target / "b.tx_");
  auto folder = files.OpenTargetFolder(target.string());
  folder->CreateNew("a.tx_")->Close();
  try {
    folder->CreateNewReusing("a.tx_", "b.tx_");
    FAIL() << "no exception";
  } catch (const IoError& error) {
    EXPECT_EQ(error.Kind(), IoErrorKind::CannotOpen);
  }
  EXPECT_TRUE(fs::is_directory(target / "b.tx_"));
  EXPECT_FALSE(fs::exists(target / "a.tx_"));
}

}  // namespace
}  // namespace vorda
