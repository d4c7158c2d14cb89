// The vorda-pack installer commands, run as the program users run.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "payload/Crc32.h"
#include "payload/PayloadArchive.h"
#include "platform/posix/PosixFileSystem.h"
#include "tests/support/InstallerBuilder.h"
#include "tests/support/TempDir.h"

namespace vorda {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileText;
using testing::TempDir;

// The status stays -1 unless the program exits by itself; otherwise it is the exit code, 0 to 255.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// OrdinaryUser changes something only when the tests run as root, whom folder permissions do not
// stop.
enum class RunAs { Caller, OrdinaryUser };

// A vorda-pack started with StartPack and not yet waited for.
struct RunningPack {
  pid_t pid = -1;
  std::string outPath;
  std::string errPath;
};

// Starts vorda-pack with `args`, standard output and error caught in files in `dir`. As an
// ordinary user, root drops to nobody first, so that folder permissions hold for it too.
// A run that hangs is ended after a minute rather than holding up the test.
RunningPack StartPack(const TempDir& dir, std::vector<std::string> args, RunAs as = RunAs::Caller) {
  // The two file names are fixed, so only one run at a time may be under way in a folder: a second
  // would truncate the first one's output.
  RunningPack run{.pid = -1, .outPath = dir / "stdout.txt", .errPath = dir / "stderr.txt"};
  args.insert(args.begin(), VORDA_PACK_PATH);
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, so the program's path must be inserted before
  // this loop and `args` must not change after it. execv needs the null pointer at the end.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  run.pid = ::fork();
  if (run.pid == 0) {
    // Opened before the change of user, so that nobody needs no right to write in the test's
    // folder.
    int out = ::open(run.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(run.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // The groups go first and the user last, because after setuid the process may no longer change
    // its groups. Exit code 126 means the change of user failed and 127 that the program could not
    // be started. The alarm set below outlives execv, so a hanging run dies of SIGALRM and
    // FinishPack reports -1.
    if (as == RunAs::OrdinaryUser && ::geteuid() == 0) {
      constexpr uid_t nobody = 65534;
      if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
        ::_exit(126);
      }
    }
    ::alarm(60);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return run;
}

// Waits for the run to end; the status is -1 when a signal ended it.
RunResult FinishPack(const RunningPack& run) {
  RunResult result;
  int status = 0;
  ::waitpid(run.pid, &status, 0);
  // WEXITSTATUS has a meaning only after a normal exit, so a crash or the alarm is mapped to -1,
  // which no exit code can equal.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFileText(run.outPath);
  result.err = ReadFileText(run.errPath);
  // Read first, then removed: the next run in this folder starts with fresh output files.
  fs::remove(run.outPath);
  fs::remove(run.errPath);
  return result;
}

// Blocks until the program has ended, so the caller may look at the files it wrote straight away.
RunResult RunPack(const TempDir& dir, std::vector<std::string> args, RunAs as = RunAs::Caller) {
  return FinishPack(StartPack(dir, std::move(args), as));
}

// Counts repetitions, not bytes: 128 times "ä" is 256 bytes in UTF-8.
std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A folder as a map from relative path to content, so that two trees compare with one ==. Folders
// end in "/" and have empty content, which keeps an empty folder apart from an empty file. Times
// and permissions take no part in it.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    std::string name = fs::relative(item.path(), root).generic_string();
    tree[item.is_directory() ? name + "/" : name] =
        item.is_directory() ? "" : ReadFileText(item.path());
  }
  return tree;
}

class ArchiveToolTest : public ::testing::Test {
 protected:
  // The tree covers nested folders, names outside ASCII, an empty file, text that compresses well
  // and binary data with zero bytes. Several tests rely on these exact names and contents.
  void SetUp() override {
    fs::create_directories(source + "/Hilfe/de");
    fs::create_directories(source + "/Bücher");
    std::string text;
    // The lines repeat after 37, which leaves much for SZDD to match.
    for (int i = 0; i < 2000; ++i) text += "Zeile " + std::to_string(i % 37) + " der Hilfe\n";
    std::string binary;
    // Each step adds 138 modulo 251 (0, 138, 25, ...), so all values from 0 to 250 occur before
    // the sequence repeats. The largest product, 4999 * 7919, still fits an int.
    for (int i = 0; i < 5000; ++i) binary += static_cast<char>((i * 7919) % 251);
    // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
    // the \x escape.
    testing::WriteText(source + "/VORDA.exe",
                       "\x7f"
                       "ELF program image");
    testing::WriteText(source + "/Hilfe/index.htm", text);
    testing::WriteText(source + "/Hilfe/de/bild.bmp", binary);
    testing::WriteText(source + "/Bücher/Größe – Maße.txt", "Straße");
    testing::WriteText(source + "/leer", "");
    testing::WriteText(source + "/vorda.cfg", "settings");
    // These 20 bytes stand in front of the payload in an installer made by Create; tests that look
    // for the first chunk count from their length.
    testing::WriteText(stub, "#!/bin/sh\necho stub\n");
  }

  // `more` comes after the fixed options and holds further options, the folders to pack, or both.
  RunResult Create(const std::string& output, std::vector<std::string> more) {
    std::vector<std::string> args = {"create", "-o", output, "--stub", stub};
    args.insert(args.end(), more.begin(), more.end());
    return RunPack(dir, args);
  }

  // Declared first because the initialisers below build their paths from it; it is also destroyed
  // last, after the strings.
  TempDir dir;
  std::string source = dir / "source";
  std::string stub = dir / "stub";
  std::string installer = dir / "setup.exe";
};

TEST_F(ArchiveToolTest, CreateListTestExtractRoundTrip) {
  // The pattern matches vorda.cfg alone, which is why that file is listed as "marked" below.
  auto created = Create(installer, {"--keep", "*.cfg", source});
  ASSERT_EQ(created.status, 0) << created.err;

  // An installer is a program to run, so the output needs the owner's execute bit and not just the
  // right bytes.
  struct stat info {};
  ASSERT_EQ(::stat(installer.c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IXUSR, 0u);
  std::string bytes = ReadFileText(installer);
  // The trailer closes with a bar and a line end, the very last bytes of the installer.
  EXPECT_EQ(bytes.substr(bytes.size() - 3), "|\r\n");
  EXPECT_EQ(bytes.rfind("#!/bin/sh\necho stub\n", 0), 0u) << "the stub comes first";

  auto listed = RunPack(dir, {"list", installer});
  ASSERT_EQ(listed.status, 0) << listed.err;
  // The nine entries are three folders (Bücher, Hilfe, Hilfe/de) and six files.
  for (const char* line :
       {"folder  Bücher/\n", "file    Bücher/Größe – Maße.txt\n", "folder  Hilfe/\n",
        "folder  Hilfe/de/\n", "file    Hilfe/de/bild.bmp\n", "marked  vorda.cfg\n", "9 entries"}) {
    EXPECT_NE(listed.out.find(line), std::string::npos) << line << "\n" << listed.out;
  }
  // A file is refused when its folder has no entry before it, so the order in the listing matters
  // and not just the presence of the lines.
  EXPECT_LT(listed.out.find("Bücher/\n"), listed.out.find("Bücher/Größe")) << "folder first";
  EXPECT_LT(listed.out.find("Hilfe/de/\n"), listed.out.find("Hilfe/de/bild.bmp"));

  auto tested = RunPack(dir, {"test", installer});
  EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
  EXPECT_NE(tested.out.find("No errors detected"), std::string::npos);

  // Neither "target" nor "sub" exists yet, so extract has to create both levels.
  auto extracted = RunPack(dir, {"extract", installer, dir / "target/sub"});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_EQ(Tree(dir / "target/sub"), Tree(source));

  // The same input gives the same bytes.
  ASSERT_EQ(Create(dir / "again/setup.exe", {"--keep", "*.cfg", source}).status, 2 - 1)
      << "a missing output folder is an error";
  // The command that just failed is repeated with the folder in place. The file name stays
  // setup.exe and only the folder differs, so the bytes must equal those of the first installer.
  fs::create_directory(dir / "again");
  ASSERT_EQ(Create(dir / "again/setup.exe", {"--keep", "*.cfg", source}).status, 0);
  EXPECT_EQ(ReadFileText(dir / "again/setup.exe"), bytes);
}

// A file that SZDD would not make smaller is stored as it is; the rest is SZDD, also a
// file that begins with the SZDD magic and an empty one.
TEST_F(ArchiveToolTest, StoredChunksRoundTrip) {
  std::string random;
  std::uint32_t state = 15;
  for (int i = 0; i < 20000; ++i) {
    // A linear congruential generator in 32 bits, where the overflow is the wanted modulus. The
    // top byte is taken because the low bits of such a generator repeat after a few steps.
    state = state * 1664525u + 1013904223u;
    random += static_cast<char>(state >> 24);
  }
  const std::string magic = "SZDD\x88\xf0\x27\x33";
  fs::create_directories(dir / "stored");
  testing::WriteText(dir / "stored/zufall.bin", random);
  // A file that begins with the magic must not be stored, even if SZDD makes it larger: when read
  // back, it would be taken for compressed data.
  testing::WriteText(dir / "stored/magie.bin", magic + random.substr(0, 500));
  testing::WriteText(dir / "stored/nur-magie.bin", magic);
  testing::WriteText(dir / "stored/leer.txt", "");
  testing::WriteText(dir / "stored/text.txt", ReadFileText(source + "/Hilfe/index.htm"));
  ASSERT_EQ(Create(installer, {dir / "stored"}).status, 0);

  auto listed = RunPack(dir, {"list", installer});
  ASSERT_EQ(listed.status, 0) << listed.err;
  // The first number is the file's size and the second its chunk's. For a stored file they are
  // equal, here 20000 and 20000.
  for (const char* line : {"  SZDD    file    leer.txt\n", "  SZDD    file    magie.bin\n",
                           "  SZDD    file    nur-magie.bin\n", "  SZDD    file    text.txt\n",
                           "     20000       20000  stored  file    zufall.bin\n"}) {
    EXPECT_NE(listed.out.find(line), std::string::npos) << line << "\n" << listed.out;
  }
  auto tested = RunPack(dir, {"test", installer});
  EXPECT_EQ(tested.status, 0) << tested.out << tested.err;

  // Each entry names what its chunk expands to, stored or SZDD: the file packed.
  {
    // Reads the archive through the library rather than the program, because the recorded size and
    // CRC have to be compared field by field.
    PosixFileSystem files;
    auto file = files.OpenRead(installer);
    std::string fault;
    auto archive = ReadPayloadArchive(*file, fault);
    ASSERT_TRUE(archive) << fault;
    ASSERT_EQ(archive->entries.size(), 5u);
    for (const auto& entry : archive->entries) {
      SCOPED_TRACE(entry.path);
      // Entry paths are relative to the packed folder, so putting "stored/" in front leads back to
      // the original file.
      const std::string packed = ReadFileText(dir / ("stored/" + entry.path));
      EXPECT_EQ(entry.expanded, (ExpandedFile{packed.size(), CrcOf(packed)}));
    }
  }

  auto extracted = RunPack(dir, {"extract", installer, dir / "target"});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_EQ(Tree(dir / "target"), Tree(dir / "stored"));
}

// Installers made before chunks could be stored (every chunk SZDD, also where that made it
// larger) install as they always did.
TEST_F(ArchiveToolTest, InstallersMadeBeforeStoredChunksStillInstall) {
  const fs::path fixture = VORDA_FIXTURE_DIR "/made-before-stored-chunks";
  auto listed = RunPack(dir, {"list", fixture / "setup"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  // 3389 is what SZDD needs when nothing matches: a 14-byte header, 3000 literal bytes and 375
  // flag bytes, one for each eight literals.
  EXPECT_NE(listed.out.find("      3000        3389  SZDD    file    Zufall.bin\n"),
            std::string::npos)
      << listed.out;
  // Later installers would store this file, so the word must not turn up anywhere in this listing.
  EXPECT_EQ(listed.out.find("  stored  "), std::string::npos) << listed.out;
  EXPECT_EQ(RunPack(dir, {"test", fixture / "setup"}).status, 0);

  auto extracted = RunPack(dir, {"extract", fixture / "setup", dir / "target"});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_EQ(Tree(dir / "target"), Tree(fixture / "product"));
}

TEST_F(ArchiveToolTest, ManifestGivesOrderAndMarks) {
  // Fields may be separated by tabs or by spaces; the tabs let "Große Datei.txt" keep its space. A
  // "?" in front of a name marks the file, and a backslash in a name is listed as "/". A source
  // may have quite another name than its entry: the last line packs vorda.cfg.
  testing::WriteText(dir / "manifest.txt",
                     "# the product\n"
                     "file\tVORDA.exe\tsource/VORDA.exe\n"
                     "dir Hilfe\n"
                     "file ?Hilfe/index.htm source/Hilfe/index.htm\n"
                     "file\tHilfe\\Große Datei.txt\tsource/vorda.cfg\n");
  auto created = RunPack(dir, {"create", "-o", installer, "--stub", stub, "--manifest",
                               dir / "manifest.txt", "--fast"});
  ASSERT_EQ(created.status, 0) << created.err;
  auto listed = RunPack(dir, {"list", installer});
  auto exe = listed.out.find("file    VORDA.exe");
  auto folder = listed.out.find("folder  Hilfe/");
  auto marked = listed.out.find("marked  Hilfe/index.htm");
  auto spaced = listed.out.find("file    Hilfe/Große Datei.txt");
  // Checking the last position is enough: npos is the largest value, so an earlier line that is
  // missing makes one of the comparisons below fail.
  ASSERT_NE(spaced, std::string::npos) << listed.out;
  EXPECT_LT(exe, folder);
  EXPECT_LT(folder, marked);
  EXPECT_LT(marked, spaced);
  ASSERT_EQ(RunPack(dir, {"extract", installer, dir / "target"}).status, 0);
  EXPECT_EQ(ReadFileText(dir / "target/Hilfe/Große Datei.txt"), "settings");
}

TEST_F(ArchiveToolTest, RefusedNamesLeaveNoFile) {
  // Each manifest must make create fail with status 1 and with `message` somewhere in its error
  // output. The bar and the semicolon are refused because they separate entries and fields in the
  // trailer. Names are compared without regard to case and with their temporary names in mind:
  // Daten.txt is first written as Daten.tx_.
  struct Case {
    std::string name;
    std::string manifest;
    std::string message;
  } cases[] = {
      {"bar", "file a|b source/leer\n", "\"|\" or \";\""},
      {"semicolon", "file a;b source/leer\n", "\"|\" or \";\""},
      {"not Windows-1252", "file 日本.txt source/leer\n", "Windows-1252"},
      {"parent folder", "file ../evil source/leer\n", "leave the target folder"},
      {"absolute", "file /etc/evil source/leer\n", "leave the target folder"},
      {"drive letter", "file C:evil source/leer\n", "leave the target folder"},
      {"empty component", "dir a//b\n", "leave the target folder"},
      {"dot folder", "dir .\n", "leave the target folder"},
      {"unmarked question mark",
       "file ??x source/leer\nfile ?x source/leer\n"
       "dir ?folder\nfile \\?y source/leer\n",
       "leave the target folder"},
      {"control character", "file a\x1b[2Kb source/leer\n", "control character: 'a\\x1B[2Kb'"},
      {"device name", "file Hilfe/aux.txt source/leer\n", "Windows reads as a device"},
      {"trailing dot", "dir Hilfe.\n", "Windows reads as a device"},
      {"stream", "file VORDA.exe:evil source/leer\n", "Windows reads as a device"},
      {"file before its folder", "file Hilfe/a source/leer\ndir Hilfe\n",
       "'Hilfe\\a': its folder has no folder entry"},
      {"folder and file of one name", "dir Hilfe\nfile Hilfe source/leer\n",
       "'Hilfe': a folder and a file have the same name"},
      {"apart only by case", "dir Hilfe\nfile HILFE source/leer\n",
       "(on Windows, which ignores case)"},
      {"a folder at a file's temporary name", "dir Daten.tx_\nfile Daten.txt source/leer\n",
       "'Daten.txt': a folder has the temporary name it is first written under"},
      {"the install record", "file Install-Record.txt source/leer\n", "writes itself"},
      {"the uninstaller", "file uninstall source/leer\n", "writes itself"},
      {"the Windows uninstaller's temporary name", "file UNINSTALL.EX_ source/leer\n",
       "writes itself"},
      {"the folder's lock", "file .vorda-install-lock source/leer\n", "writes itself"},
      {"the install journal", "file install-journal.txt source/leer\n", "writes itself"},
      {"the install journal in capitals", "file INSTALL-JOURNAL.TXT source/leer\n",
       "writes itself"},
      {"a name of 256 bytes", "file " + std::string(256, 'a') + " source/leer\n",
       "longer than 255 bytes in UTF-8"},
      // 128 bytes in Windows-1252 as stored, 256 in the UTF-8 a Linux installation writes.
      {"128 umlauts", "dir Hilfe\nfile Hilfe/" + Repeat("ä", 128) + " source/leer\n",
       "longer than 255 bytes in UTF-8"},
      {"missing source", "file a source/none\n", "cannot open"},
      {"bad line", "copy a b\n", "expected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WriteText(dir / "manifest.txt", c.manifest);
    auto created = RunPack(dir, {"create", "-o", dir / "out/setup.exe", "--stub", stub,
                                 "--manifest", dir / "manifest.txt"});
    fs::create_directories(dir / "out");
    created = RunPack(dir, {"create", "-o", dir / "out/setup.exe", "--stub", stub, "--manifest",
                            dir / "manifest.txt"});
    EXPECT_EQ(created.status, 1);
    EXPECT_NE(created.err.find(c.message), std::string::npos) << created.err;
    // The folder is shared by all the cases and never emptied, so one leftover file would also
    // fail the cases after it.
    EXPECT_TRUE(fs::is_empty(dir / "out")) << "no installer and no temporary file";
  }
  // A file in a folder whose name would read as marked.
  testing::WriteText(source + "/?name", "x");
  auto created = Create(installer, {source});
  EXPECT_EQ(created.status, 1);
  EXPECT_NE(created.err.find("read as marked"), std::string::npos) << created.err;
  EXPECT_FALSE(fs::exists(installer));
}

// An installer made by another packer, with a name no installation here can take, is
// refused as damaged by every command before anything is written.
TEST_F(ArchiveToolTest, NamesNoInstallationTakesAreDamageInAnyInstaller) {
  const std::string stubBytes = ReadFileText(stub);
  // The trailer's last entry gives the stub's size, "setup.exe;20" here, which tells the reader
  // where the first chunk begins.
  const std::string stubEntry = "setup.exe;" + std::to_string(stubBytes.size());
  struct Case {
    std::string name;
    std::string entries;  // the trailer's payload entries, last first
    std::string fault;    // empty: installs
  } cases[] = {
      {"the uninstaller", "uninstall;3", "the installation gives its own files"},
      {"the journal", "install-journal.txt;3", "the installation gives its own files"},
      {"the lock, marked", "?.vorda-install-lock;3", "the installation gives its own files"},
      {"a name of 256 bytes", std::string(256, 'a') + ";3", "longer than the file system takes"},
      {"128 umlauts", std::string(128, '\xE4') + ";3", "longer than the file system takes"},
      // Linux tells names apart by case, and so is the journal's name in capitals free.
      {"the journal in capitals", "INSTALL-JOURNAL.TXT;3", ""},
      {"the uninstaller in a folder", "docs\\uninstall;3|docs;0", ""},
      {"a name of 255 bytes in a folder of 255",
       std::string(255, 'b') + "\\" + std::string(220, 'c') + ";3|" + std::string(255, 'b') + ";0",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "other.exe";
    const std::string target = dir / "target";
    testing::WriteText(path, stubBytes + "abc||" + c.entries + "|" + stubEntry + "|\r\n");
    for (const char* command : {"list", "test", "extract"}) {
      SCOPED_TRACE(command);
      std::vector<std::string> args = {command, path};
      if (std::string(command) == "extract") args.push_back(target);
      auto result = RunPack(dir, args);
      // An empty `fault` marks a name that is allowed, so all three commands must succeed with it.
      if (c.fault.empty()) {
        EXPECT_EQ(result.status, 0) << result.err;
        continue;
      }
      EXPECT_EQ(result.status, 1);
      // extract reports just that the installer is damaged, while list and test also name the
      // entry and the reason, hence the two forms. Entries count from 1.
      std::string expected =
          std::string(command) == "extract" ? "'other.exe' is damaged !" : "damaged: entry 1 ";
      EXPECT_NE(result.err.find(expected), std::string::npos) << result.err;
      if (std::string(command) != "extract") {
        EXPECT_NE(result.err.find(c.fault), std::string::npos) << result.err;
      }
      EXPECT_FALSE(fs::exists(target)) << "nothing is written from a damaged installer";
    }
    // The allowed cases really install, so their files must go before the next case checks that no
    // target exists.
    fs::remove_all(target);
  }
}

TEST_F(ArchiveToolTest, DamageIsFoundAndNamed) {
  ASSERT_EQ(Create(installer, {source}).status, 0);
  std::string good = ReadFileText(installer);
  // The chunks begin right behind the stub, so this is the position of the first chunk's first
  // byte.
  std::size_t stubSize = ReadFileText(stub).size();

  struct Case {
    std::string name;
    std::string bytes;
    std::vector<std::string> testOutput;
  } cases[] = {
      // The first chunk belongs to the first file entry, "Bücher/Größe – Maße.txt", stored
      // as it is in 7 bytes.
      {"changed chunk byte",
       good.substr(0, stubSize + 3) + static_cast<char>(good[stubSize + 3] ^ 0x40) +
           good.substr(stubSize + 4),
       {"testing: Bücher/Größe – Maße.txt", "bad: checksum mismatch", "1 error detected"}},
      {"cut trailer", good.substr(0, good.size() - 40), {"bad.exe: damaged"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WriteText(dir / "bad.exe", c.bytes);
    auto tested = RunPack(dir, {"test", dir / "bad.exe"});
    EXPECT_EQ(tested.status, 1);
    // The expected texts may come on standard output or on standard error, so both are searched
    // together.
    for (const auto& expected : c.testOutput) {
      EXPECT_NE((tested.out + tested.err).find(expected), std::string::npos)
          << expected << "\n"
          << tested.out << tested.err;
    }
    auto extracted = RunPack(dir, {"extract", dir / "bad.exe", dir / "target"});
    EXPECT_EQ(extracted.status, 1);
    EXPECT_NE(extracted.err.find("'bad.exe' is damaged !"), std::string::npos) << extracted.err;
    EXPECT_FALSE(fs::exists(dir / "target")) << "nothing is written from a damaged installer";
  }
}

TEST_F(ArchiveToolTest, EveryDamagedByteOfACheckedTrailerIsRefused) {
  // The large tree of SetUp is replaced by two tiny files to keep the trailer short: each of its
  // bytes costs six runs of the program.
  fs::remove_all(source);
  fs::create_directories(source + "/Hilfe");
  testing::WriteText(source + "/a.txt", "abc");
  testing::WriteText(source + "/Hilfe/b.txt", "defgh");
  ASSERT_EQ(Create(installer, {source}).status, 0);
  std::string good = ReadFileText(installer);
  auto tested = RunPack(dir, {"test", installer});
  ASSERT_EQ(tested.status, 0) << tested.out << tested.err;
  // The test makes sense only if the trailer carries a checksum of its own, so this is made sure
  // of first.
  EXPECT_NE(tested.out.find("directory: checksum OK"), std::string::npos) << tested.out;

  // The double bar separates the chunks from the trailer; searching from the end keeps a double
  // bar inside a chunk from being taken for it.
  const std::size_t trailerStart = good.rfind("||");
  std::vector<std::string> missed;
  // Collects what was not refused instead of stopping at the first. Any status other than 1
  // counts, so a crash (-1) is as wrong as success (0). The target is removed each time, so one
  // wrong write is not blamed on the bytes after it.
  auto check = [&](const std::string& what, const std::string& bytes) {
    testing::WriteText(dir / "bad.exe", bytes);
    if (RunPack(dir, {"test", dir / "bad.exe"}).status != 1) missed.push_back("test: " + what);
    if (RunPack(dir, {"extract", dir / "bad.exe", dir / "target"}).status != 1) {
      missed.push_back("extract: " + what);
    }
    if (fs::exists(dir / "target")) missed.push_back("extract wrote: " + what);
    fs::remove_all(dir / "target");
  };
  for (std::size_t i = trailerStart; i < good.size(); ++i) {
    std::string at = "byte " + std::to_string(i - trailerStart);
    // With "abc" and i = 1, the three changes give "acc", "ac" and "abbc": one keeps the length,
    // one shortens the trailer and one lengthens it.
    std::string flipped = good;
    flipped[i] = static_cast<char>(flipped[i] ^ 1);
    check(at + " flipped", flipped);
    check(at + " dropped", good.substr(0, i) + good.substr(i + 1));
    check(at + " duplicated", good.substr(0, i + 1) + good.substr(i));
  }
  // The text after << is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(missed.empty()) << missed.size() << " not refused, first " << missed.front();
}

TEST_F(ArchiveToolTest, LayoutsThatCannotInstallAreRefusedBeforeAnyWrite) {
  using testing::BuiltEntry;
  // The third value of an entry makes it a folder. Each file holds "defgh", so the quoted entries
  // all end in the same size and checksum, ";5;83E78239". Entries count from 1 in the order given
  // here, and the one named is the file, also where its folder comes too late.
  struct Case {
    std::string name;
    std::vector<BuiltEntry> entries;
    std::string fault;
  } cases[] = {
      {"file under a folder without an entry",
       {{"a.txt", "abc"}, {"Hilfe\\b.txt", "defgh"}},
       "entry 2 'Hilfe\\b.txt;5;83E78239': its folder has no folder entry before it"},
      {"folder entry after its file",
       {{"Hilfe\\b.txt", "defgh"}, {"Hilfe", "", true}},
       "entry 1 'Hilfe\\b.txt;5;83E78239': its folder has no folder entry before it"},
      {"folder and file of one name",
       {{"Hilfe", "", true}, {"Hilfe", "defgh"}},
       "entry 2 'Hilfe;5;83E78239': a folder and a file have the same name"},
      {"folder at a file's temporary name",
       {{"Daten.tx_", "", true}, {"Daten.txt", "defgh"}},
       "entry 2 'Daten.txt;5;83E78239': a folder has the temporary name it is first written "
       "under"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::BuiltInstaller built;
    // The chunks and the trailer are made to fit these entries, so it is the layout that is
    // refused and not a damaged byte.
    built.entries = c.entries;
    testing::WriteText(dir / "bad.exe", built.Bytes());
    auto tested = RunPack(dir, {"test", dir / "bad.exe"});
    EXPECT_EQ(tested.status, 1);
    EXPECT_NE(tested.err.find("damaged: " + c.fault), std::string::npos) << tested.err;
    auto extracted = RunPack(dir, {"extract", dir / "bad.exe", dir / "target"});
    EXPECT_EQ(extracted.status, 1);
    EXPECT_FALSE(fs::exists(dir / "target")) << "nothing is written";
  }
}

TEST_F(ArchiveToolTest, ListAndTestPrintNoControlCharacters) {
  testing::BuiltInstaller built;
  // On many terminals ESC ] 0 ; text BEL sets the window's title, so a name printed raw could
  // change the user's terminal.
  built.entries = {{"a\x1B]0;owned\x07.txt", "abc"}};
  testing::WriteText(dir / "bad.exe", built.Bytes());
  for (const char* command : {"list", "test"}) {
    SCOPED_TRACE(command);
    auto run = RunPack(dir, {command, dir / "bad.exe"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("'a\\x1B]0;owned\\x07.txt;3;"), std::string::npos) << run.err;
    // The visible form \x1B is made of ordinary characters; what must not appear on either stream
    // are the bytes themselves.
    EXPECT_EQ((run.out + run.err).find_first_of("\x1B\x07"), std::string::npos);
  }
  // The path as given is shown the same way.
  ASSERT_EQ(Create(installer, {source}).status, 0);
  // The installer itself is whole and both commands succeed. A raw line break in its path would
  // split the "Archive:" line and let the rest pass for a line of the listing.
  std::string odd = dir / "new\nline.exe";
  fs::copy_file(installer, odd);
  for (const char* command : {"list", "test"}) {
    SCOPED_TRACE(command);
    auto run = RunPack(dir, {command, odd});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Archive:  " + dir / "new\\x0Aline.exe\n"), std::string::npos)
        << run.out;
  }
}

TEST_F(ArchiveToolTest, InstallersWithoutADirectoryChecksumStillInstall) {
  testing::BuiltInstaller built;
  // The fourth value says whether a file entry carries a checksum. a.txt never has one, while
  // b.txt gets one in the second round, so the trailer is tried without file checksums and with a
  // mix. In both rounds the directory has none.
  built.entries = {{"a.txt", "abc", false, false}, {"Hilfe", "", true}, {"Hilfe\\b.txt", "defgh"}};
  for (bool fileChecksums : {false, true}) {
    SCOPED_TRACE(fileChecksums);
    // Index 2 is Hilfe\b.txt; the order of the entries above must stay as it is for this to reach
    // the right file.
    built.entries[2].checksum = fileChecksums;
    testing::WriteText(dir / "old.exe", built.Bytes());
    auto tested = RunPack(dir, {"test", dir / "old.exe"});
    EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
    EXPECT_NE(tested.out.find("directory: no checksum"), std::string::npos) << tested.out;
    auto extracted = RunPack(dir, {"extract", dir / "old.exe", dir / "target"});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(Tree(dir / "target"),
              (std::map<std::string, std::string>{
                  {"a.txt", "abc"}, {"Hilfe/", ""}, {"Hilfe/b.txt", "defgh"}}));
    fs::remove_all(dir / "target");
  }
}

TEST_F(ArchiveToolTest, ExtractNeverWaitsOnAQuestion) {
  ASSERT_EQ(Create(installer, {source}).status, 0);
  // A run that waited for an answer would be ended by the alarm of StartPack and give -1; status 1
  // shows that it gave up by itself.
  fs::create_directories(dir / "target/VORDA.exe");  // a folder where a file must go
  auto extracted = RunPack(dir, {"extract", installer, dir / "target"});
  EXPECT_EQ(extracted.status, 1);
  EXPECT_NE(extracted.err.find("Cannot create the file 'VORDA.exe'"), std::string::npos)
      << extracted.err;
  EXPECT_NE(extracted.err.find("Installation cancelled!"), std::string::npos);
}

TEST_F(ArchiveToolTest, HostileTargetsEndWithAMessageAndNothingOutside) {
  ASSERT_EQ(Create(installer, {source}).status, 0);
  // Reachable by an ordinary user: the folder of the test, the installer and the files.
  fs::permissions(dir.Path(), fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::add);
  const fs::path outsideFile = dir.Path() / "outside.txt";
  const fs::path outsideFolder = dir.Path() / "elsewhere";
  // `prepare` builds the obstacle inside the test's folder and returns the target to extract into.
  // It runs anew for each case, after the files outside have been set up.
  struct Case {
    std::string name;
    std::function<fs::path(const fs::path& dir)> prepare;  // gives the target
    int status;
    std::string message;  // in the error output; empty for none
    RunAs as = RunAs::Caller;
  };
  // A link in the place of a file is replaced by the file and the run succeeds; a link in the
  // place of a folder is not followed and ends the run. The links "Hilfe" and "loop" point to
  // themselves and so never resolve. The locked folder needs an ordinary user, because root may
  // enter it whatever its permissions are.
  const Case cases[] = {
      {"a link to a file outside, where a file goes",
       [](const fs::path& d) {
         fs::create_directories(d / "target");
         fs::create_symlink(d / "outside.txt", d / "target" / "VORDA.exe");
         return d / "target";
       },
       0, ""},
      {"a dangling link where a file goes",
       [](const fs::path& d) {
         fs::create_directories(d / "target");
         fs::create_symlink(d / "elsewhere" / "new", d / "target" / "leer");
         return d / "target";
       },
       0, ""},
      {"a link to a folder outside, where a folder goes",
       [](const fs::path& d) {
         fs::create_directories(d / "target");
         fs::create_symlink(d / "elsewhere", d / "target" / "Hilfe");
         return d / "target";
       },
       1, "error: Could not create file"},
      {"a link loop where a folder goes",
       [](const fs::path& d) {
         fs::create_directories(d / "target");
         fs::create_symlink("Hilfe", d / "target" / "Hilfe");
         return d / "target";
       },
       1, "error: Could not create file"},
      {"a link loop as the target",
       [](const fs::path& d) {
         fs::create_symlink("loop", d / "loop");
         return d / "loop";
       },
       1, "Too many levels of symbolic links"},
      {"a target name longer than the system allows",
       [](const fs::path& d) { return d / std::string(300, 'x'); }, 1, "File name too long"},
      {"a folder the user may not enter",
       [](const fs::path& d) {
         fs::create_directories(d / "locked");
         fs::permissions(d / "locked", fs::perms::none);
         return d / "locked" / "VORDA";
       },
       1, "Permission denied", RunAs::OrdinaryUser},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, so that damage done in one case does not show up in the next.
    testing::WriteText(outsideFile.string(), "secret");
    fs::create_directories(outsideFolder);
    fs::path target = c.prepare(dir.Path());
    auto extracted = RunPack(dir, {"extract", installer, target.string()}, c.as);
    EXPECT_EQ(extracted.status, c.status) << extracted.err;
    if (!c.message.empty()) {
      EXPECT_NE(extracted.err.find(c.message), std::string::npos) << extracted.err;
    }
    EXPECT_EQ(ReadFileText(outsideFile), "secret");
    // Also catches the dangling link: following it would have created the file "new" in here.
    EXPECT_TRUE(fs::is_empty(outsideFolder)) << "written through a link";
    if (c.status == 0) {
      // symlink_status looks at the link itself; fs::status would follow it and never report a
      // link.
      EXPECT_FALSE(fs::is_symlink(fs::symlink_status(target / "VORDA.exe")));
      EXPECT_EQ(ReadFileText(target / "VORDA.exe"),
                "\x7f"
                "ELF program image");
    }
    // Most cases leave no "locked" folder, so errors are ignored. Where it exists, its owner needs
    // the rights back before it can be removed. remove_all deletes a link and not what it points
    // to.
    std::error_code ignored;
    fs::permissions(dir.Path() / "locked", fs::perms::owner_all, ignored);
    for (const char* name : {"target", "loop", "locked", "elsewhere"}) {
      fs::remove_all(dir.Path() / name, ignored);
    }
  }
}

TEST_F(ArchiveToolTest, ASecondRunIntoTheFolderStopsWithoutWriting) {
  ASSERT_EQ(Create(installer, {source}).status, 0);
  fs::create_directories(dir / "target");
  PosixFileSystem files;
  // The test itself plays the first installation and holds the lock while the program runs as a
  // second process.
  auto first = files.OpenTargetFolder(dir / "target");
  ASSERT_TRUE(first->Lock());
  auto extracted = RunPack(dir, {"extract", installer, dir / "target"});
  EXPECT_EQ(extracted.status, 1);
  EXPECT_NE(extracted.err.find("error: Another installation into this folder is running!"),
            std::string::npos)
      << extracted.err;
  // Nothing but the first run's lock file, which goes with its run.
  std::vector<fs::path> inside;
  for (const auto& entry : fs::directory_iterator(dir / "target")) inside.push_back(entry.path());
  EXPECT_EQ(inside, std::vector<fs::path>{fs::path(dir / "target") / ".vorda-install-lock"});
  // Giving up the folder releases the lock and removes its file, which the empty folder shows.
  // After that the same command must succeed and leave no lock file of its own.
  first.reset();
  EXPECT_TRUE(fs::is_empty(dir / "target"));
  EXPECT_EQ(RunPack(dir, {"extract", installer, dir / "target"}).status, 0);
  EXPECT_FALSE(fs::exists(fs::path(dir / "target") / ".vorda-install-lock"));
}

// SIGINT, SIGTERM and SIGHUP halfway through extract end it at the next file or block with
// status 3: the file being written and the temporary file are removed, the files already in
// place stay whole. The run is stopped while a large file is being written and the signal
// comes while it stands, so it is sure to come before the copy ends, however fast the
// machine.
TEST_F(ArchiveToolTest, AnInterruptEndsExtractCleanly) {
  // Three files of 16 MB leave time to catch the run in the middle, with at least one file still
  // missing.
  constexpr int BigFiles = 3;
  constexpr std::uintmax_t BigSize = 16 * 1024 * 1024;
  // Large files expanded from SZDD, and large files stored as they are, which go into place
  // by another way.
  std::string random(BigSize, '\0');
  std::uint32_t state = 15;
  for (char& c : random) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  // One repeated letter compresses well and becomes SZDD; the random bytes do not shrink and are
  // stored.
  const std::pair<std::string, std::string> kinds[] = {{"szdd", std::string(BigSize, 'v')},
                                                       {"stored", random}};
  for (const auto& [kind, bytes] : kinds) {
    fs::create_directories(dir / kind);
    // The name sorts before "gross1.dat"; the check at the end needs this file to be in place
    // before the first large one is begun.
    testing::WriteText(dir / (kind + "/a-erst.txt"), "zuerst\n");
    for (int i = 1; i <= BigFiles; ++i) {
      testing::WriteText(dir / (kind + "/gross" + std::to_string(i) + ".dat"), bytes);
    }
    auto created = Create(dir / ("setup-" + kind), {"--fast", dir / kind});
    ASSERT_EQ(created.status, 0) << created.err;
  }

  // The temporary files and the lock in `target`.
  auto leftOver = [](const fs::path& target) {
    std::vector<std::string> names;
    std::error_code code;
    for (const auto& entry : fs::directory_iterator(target, code)) {
      std::string name = entry.path().filename().string();
      if (name.back() == '_' || name == ".vorda-install-lock") names.push_back(name);
    }
    return names;
  };
  // Counts by size alone: a large file is whole when all its 16 MB are there. Fewer than BigFiles
  // means that the run had work left.
  auto wholeBigFiles = [&](const fs::path& target) {
    int whole = 0;
    for (int i = 1; i <= BigFiles; ++i) {
      fs::path file = target / ("gross" + std::to_string(i) + ".dat");
      if (fs::exists(file) && fs::file_size(file) == BigSize) ++whole;
    }
    return whole;
  };
  for (const auto& [kind, bytes] : kinds) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(kind + ", " + ::strsignal(signal));
      // A target of its own for each kind and signal, because an interrupted run leaves its
      // finished files behind.
      const fs::path target = dir / ("target-" + kind + "-" + std::to_string(signal));
      RunningPack run = StartPack(dir, {"extract", dir / ("setup-" + kind), target});
      // Must come before the calls to kill: after a failed fork the pid is -1, and kill(-1, ...)
      // would signal every process this user may signal.
      ASSERT_GT(run.pid, 0);
      // A large file's temporary file is there: that file is being written.
      auto writingBigFile = [&] {
        for (const auto& name : leftOver(target)) {
          if (name.rfind("gross", 0) == 0) return true;
        }
        return false;
      };
      // Asks up to 40000 times with 250 microseconds between, at least ten seconds in all. If no
      // such file appears, the loop just ends and the checks below decide.
      for (int i = 0; i < 40000 && !writingBigFile(); ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(250));
      }
      // SIGSTOP cannot be caught or ignored, so the program has no say in where it halts.
      ASSERT_EQ(::kill(run.pid, SIGSTOP), 0);
      int stopped = 0;
      // WUNTRACED makes waitpid return for a stopped child too. It also waits until the stop has
      // really happened, so the files no longer change while they are counted below.
      ASSERT_EQ(::waitpid(run.pid, &stopped, WUNTRACED), run.pid);
      ASSERT_TRUE(WIFSTOPPED(stopped)) << "the run ended before it could be stopped";
      ASSERT_LT(wholeBigFiles(target), BigFiles) << "the copy was done before the run stopped";
      // Sent while the run is stopped, the signal stays pending until SIGCONT. The other way
      // round, the run could go on copying and finish before the signal came.
      ASSERT_EQ(::kill(run.pid, signal), 0);
      ASSERT_EQ(::kill(run.pid, SIGCONT), 0);
      RunResult result = FinishPack(run);

      EXPECT_EQ(result.status, 3) << result.err;
      EXPECT_EQ(result.err, "vorda-pack: cancelled; the files already in place stay\n");
      EXPECT_EQ(leftOver(target), std::vector<std::string>{})
          << "a temporary file or the lock stays";
      EXPECT_EQ(ReadFileText(target / "a-erst.txt"), "zuerst\n");
      // A large file may be missing, but one that has its final name must be complete.
      for (int i = 1; i <= BigFiles; ++i) {
        fs::path file = target / ("gross" + std::to_string(i) + ".dat");
        if (fs::exists(file)) {
          EXPECT_EQ(fs::file_size(file), BigSize) << file << " is half written";
        }
      }
      // Shows that the signal really cut the run short: with all the large files in place, it
      // would merely have finished.
      EXPECT_LT(wholeBigFiles(target), BigFiles);
    }
  }
}

TEST_F(ArchiveToolTest, AnInstallerThatIsNoRegularFileIsRefusedAtOnce) {
  // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody does
  // here. A command that opened it that way would hang until the alarm and give -1 instead of 1.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  fs::create_directories(dir / "target");
  for (const char* command : {"list", "test", "extract"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args = {command, dir / "fifo"};
    if (std::string(command) == "extract") args.push_back(dir / "target");
    auto result = RunPack(dir, args);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("not a regular file"), std::string::npos) << result.err;
  }
  EXPECT_TRUE(fs::is_empty(dir / "target"));
}

// No path the system refuses ends a command with an uncaught exception: each says what
// went wrong and exits with 1.
TEST_F(ArchiveToolTest, PathsTheSystemRefusesEndEveryCommandWithAMessage) {
  // The link points to itself, so any path through it fails with too many levels of links. The
  // second path fails because a name of 300 bytes is longer than the 255 that Linux file systems
  // usually take.
  fs::create_symlink("loop", dir.Path() / "loop");
  const std::string loop = dir / "loop/setup.exe";
  const std::string tooLong = dir / std::string(300, 'x');
  for (const auto& path : {loop, tooLong}) {
    // The bad path takes each role in turn: the folder to pack, the output, the installer to read,
    // and the file to compress or expand.
    const std::vector<std::vector<std::string>> commands = {
        {"create", "-o", dir / "out.exe", "--stub", stub, path},
        {"create", "-o", path, "--stub", stub, source},
        {"list", path},
        {"test", path},
        {"extract", path, dir / "target"},
        {"compress", path},
        {"expand", path, dir / "expanded"},
    };
    for (const auto& args : commands) {
      SCOPED_TRACE(args[0] + " " + path.substr(0, 60));
      auto result = RunPack(dir, args);
      EXPECT_EQ(result.status, 1) << result.err;
      // The prefix shows that the program reported the failure itself. An uncaught exception would
      // end it by a signal, and the status would be -1.
      EXPECT_EQ(result.err.rfind("vorda-pack: ", 0), 0u) << result.err;
    }
  }
}

TEST_F(ArchiveToolTest, HelpAndUsage) {
  // Asking for help is a success and prints to standard output, while a command without its
  // arguments ends with 2, apart from the 1 used when the work itself fails.
  for (const char* command : {"create", "list", "test", "extract"}) {
    SCOPED_TRACE(command);
    auto help = RunPack(dir, {command, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(std::string("usage: vorda-pack ") + command, 0), 0u);
    EXPECT_EQ(RunPack(dir, {command}).status, 2);
  }
}

}  // namespace
}  // namespace vorda
