// The vorda-pack installer commands, run as the program users run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "tests/payload/InstallerBuilder.h"
#include "tests/support/TempDir.h"

namespace vorda {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Runs the command-line packer as a child process and checks its exit status, its two output
// streams and the files it leaves behind. The fixture gives each test a small product tree and a
// shell-script stub in a temporary folder. Create adds the usual arguments and RunPack turns a
// command line into a RunResult. Tree turns a folder into a map, so an extracted folder can be
// compared with its source in one step. No test relies on files left by another.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadText(const fs::path& path) {
  auto bytes = testing::ReadFileBytes(path);
  return {bytes.begin(), bytes.end()};
}

// Runs vorda-pack with `args`, standard output and error caught in files in `dir`.
RunResult RunPack(const TempDir& dir, std::vector<std::string> args) {
  std::string outPath = dir / "stdout.txt";
  std::string errPath = dir / "stderr.txt";
  // The program's path goes in before any pointer is taken: inserting moves the strings, and argv
  // points into them. For the same reason args must not change again before the exec.
  args.insert(args.begin(), VORDA_PACK_PATH);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  // The child only makes system calls on strings prepared before the fork. If execv fails it must
  // leave through _exit, since returning would carry on a second copy of the test run; 127 then
  // tells the parent.
  if (pid == 0) {
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  RunResult result;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal has no exit status and gives -1, so a crash cannot pass for the
  // tool's own 1 or 2.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadText(outPath);
  result.err = ReadText(errPath);
  fs::remove(outPath);
  fs::remove(errPath);
  return result;
}

// Maps each path below root, with forward slashes, to the file's content. A folder gets a trailing
// slash and an empty value, so an empty file and an empty folder stay distinct and a lost empty
// folder is noticed. Sorted keys make the order of reading irrelevant; permissions and times are
// not compared.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    std::string name = fs::relative(item.path(), root).generic_string();
    tree[item.is_directory() ? name + "/" : name] =
        item.is_directory() ? "" : ReadText(item.path());
  }
  return tree;
}

class ArchiveToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(source + "/Hilfe/de");
    fs::create_directories(source + "/Bücher");
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "Zeile " + std::to_string(i % 37) + " der Hilfe\n";
    std::string binary;
    // Scatters the values 0 to 250 (0, 138, 25 and so on) and repeats after 251 bytes, so the file
    // holds zero bytes and bytes above 127.
    for (int i = 0; i < 5000; ++i) binary += static_cast<char>((i * 7919) % 251);
    // The literal is split after the 7f because a hex escape takes in every hex digit that
    // follows, and the E of ELF is one.
    testing::WriteText(source + "/VORDA.exe",
                       "\x7f"
                       "ELF program image");
    testing::WriteText(source + "/Hilfe/index.htm", text);
    testing::WriteText(source + "/Hilfe/de/bild.bmp", binary);
    testing::WriteText(source + "/Bücher/Größe – Maße.txt", "Straße");
    testing::WriteText(source + "/leer", "");
    testing::WriteText(source + "/vorda.cfg", "settings");
    testing::WriteText(stub, "#!/bin/sh\necho stub\n");
  }

  RunResult Create(const std::string& output, std::vector<std::string> more) {
    std::vector<std::string> args = {"create", "-o", output, "--stub", stub};
    args.insert(args.end(), more.begin(), more.end());
    return RunPack(dir, args);
  }

  // Must stay ahead of the paths below, which are initialised from it in order of declaration.
  TempDir dir;
  std::string source = dir / "source";
  std::string stub = dir / "stub";
  std::string installer = dir / "setup.exe";
};

TEST_F(ArchiveToolTest, CreateListTestExtractRoundTrip) {
  auto created = Create(installer, {"--keep", "*.cfg", source});
  ASSERT_EQ(created.status, 0) << created.err;

  struct stat info {};
  ASSERT_EQ(::stat(installer.c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IXUSR, 0u);
  std::string bytes = ReadText(installer);
  EXPECT_EQ(bytes.substr(bytes.size() - 3), "|\r\n");
  EXPECT_EQ(bytes.rfind("#!/bin/sh\necho stub\n", 0), 0u) << "the stub comes first";

  auto listed = RunPack(dir, {"list", installer});
  ASSERT_EQ(listed.status, 0) << listed.err;
  // The nine entries are the folders Bücher, Hilfe and Hilfe/de and the six files; source itself
  // is not counted. vorda.cfg is listed as marked because it matches the --keep pattern.
  for (const char* line :
       {"folder  Bücher/\n", "file    Bücher/Größe – Maße.txt\n", "folder  Hilfe/\n",
        "folder  Hilfe/de/\n", "file    Hilfe/de/bild.bmp\n", "marked  vorda.cfg\n", "9 entries"}) {
    EXPECT_NE(listed.out.find(line), std::string::npos) << line << "\n" << listed.out;
  }
  EXPECT_LT(listed.out.find("Bücher/\n"), listed.out.find("Bücher/Größe")) << "folder first";
  EXPECT_LT(listed.out.find("Hilfe/de/\n"), listed.out.find("Hilfe/de/bild.bmp"));

  auto tested = RunPack(dir, {"test", installer});
  EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
  EXPECT_NE(tested.out.find("No errors detected"), std::string::npos);

  auto extracted = RunPack(dir, {"extract", installer, dir / "target/sub"});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_EQ(Tree(dir / "target/sub"), Tree(source));

  // The same input gives the same bytes.
  ASSERT_EQ(Create(dir / "again/setup.exe", {"--keep", "*.cfg", source}).status, 2 - 1)
      << "a missing output folder is an error";
  fs::create_directory(dir / "again");
  ASSERT_EQ(Create(dir / "again/setup.exe", {"--keep", "*.cfg", source}).status, 0);
  EXPECT_EQ(ReadText(dir / "again/setup.exe"), bytes);
}

// A file that SZDD would not make smaller is stored as it is; the rest is SZDD, also a
// file that begins with the SZDD magic and an empty one.
TEST_F(ArchiveToolTest, StoredChunksRoundTrip) {
  std::string random;
  // The fixed start value and unsigned arithmetic, which wraps at 32 bits, give the same bytes in
  // each run. The top byte is used because the low bits of such a generator repeat after short
  // cycles.
  std::uint32_t state = 15;
  for (int i = 0; i < 20000; ++i) {
    state = state * 1664525u + 1013904223u;
    random += static_cast<char>(state >> 24);
  }
  const std::string magic = "SZDD\x88\xf0\x27\x33";
  fs::create_directories(dir / "stored");
  // SZDD has a 14-byte header and spends one flag byte on eight literals, so 20000 bytes without a
  // repeat would take 14 + 20000 + 2500 = 22514. The listing must therefore show 20000 for 20000,
  // stored.
  testing::WriteText(dir / "stored/zufall.bin", random);
  // SZDD would enlarge these 508 bytes too, yet the chunk must be SZDD: stored as it is, it would
  // begin with the magic and look like a compressed one.
  testing::WriteText(dir / "stored/magie.bin", magic + random.substr(0, 500));
  testing::WriteText(dir / "stored/nur-magie.bin", magic);
  testing::WriteText(dir / "stored/leer.txt", "");
  testing::WriteText(dir / "stored/text.txt", ReadText(source + "/Hilfe/index.htm"));
  ASSERT_EQ(Create(installer, {dir / "stored"}).status, 0);

  auto listed = RunPack(dir, {"list", installer});
  ASSERT_EQ(listed.status, 0) << listed.err;
  for (const char* line : {"  SZDD    file    leer.txt\n", "  SZDD    file    magie.bin\n",
                           "  SZDD    file    nur-magie.bin\n", "  SZDD    file    text.txt\n",
                           "     20000       20000  stored  file    zufall.bin\n"}) {
    EXPECT_NE(listed.out.find(line), std::string::npos) << line << "\n" << listed.out;
  }
  auto tested = RunPack(dir, {"test", installer});
  EXPECT_EQ(tested.status, 0) << tested.out << tested.err;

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
  // 3000 bytes without a match take 3000 literals, 375 flag bytes and the 14-byte header, together
  // 3389: the growth that storing avoids.
  EXPECT_NE(listed.out.find("      3000        3389  SZDD    file    Zufall.bin\n"),
            std::string::npos)
      << listed.out;
  EXPECT_EQ(listed.out.find("  stored  "), std::string::npos) << listed.out;
  EXPECT_EQ(RunPack(dir, {"test", fixture / "setup"}).status, 0);

  auto extracted = RunPack(dir, {"extract", fixture / "setup", dir / "target"});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_EQ(Tree(dir / "target"), Tree(fixture / "product"));
}

TEST_F(ArchiveToolTest, ManifestGivesOrderAndMarks) {
  // Fields are parted by tabs or blanks; the last line uses tabs because its name contains a
  // blank. A leading question mark marks the file, and a backslash is listed as a slash. Sorting
  // by name would not put VORDA.exe before Hilfe.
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
  // Asserting the last position is enough: npos is the largest value, so if an earlier entry were
  // missing, its comparison with the next would fail.
  ASSERT_NE(spaced, std::string::npos) << listed.out;
  EXPECT_LT(exe, folder);
  EXPECT_LT(folder, marked);
  EXPECT_LT(marked, spaced);
  ASSERT_EQ(RunPack(dir, {"extract", installer, dir / "target"}).status, 0);
  EXPECT_EQ(ReadText(dir / "target/Hilfe/Große Datei.txt"), "settings");
}

TEST_F(ArchiveToolTest, RefusedNamesLeaveNoFile) {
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
    EXPECT_TRUE(fs::is_empty(dir / "out")) << "no installer and no temporary file";
  }
  // A file in a folder whose name would read as marked.
  testing::WriteText(source + "/?name", "x");
  // Here the name comes from the disk, where the question mark is part of it. In the installer it
  // would read as the mark, so the file must be refused.
  auto created = Create(installer, {source});
  EXPECT_EQ(created.status, 1);
  EXPECT_NE(created.err.find("read as marked"), std::string::npos) << created.err;
  EXPECT_FALSE(fs::exists(installer));
}

TEST_F(ArchiveToolTest, DamageIsFoundAndNamed) {
  ASSERT_EQ(Create(installer, {source}).status, 0);
  std::string good = ReadText(installer);
  // The stub is 20 bytes long and the first chunk follows it directly, so stubSize + 3 is the
  // fourth byte of Straße: the a, 0x61, becomes 0x21 and the length stays the same.
  std::size_t stubSize = ReadText(stub).size();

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
    for (const auto& expected : c.testOutput) {
      EXPECT_NE((tested.out + tested.err).find(expected), std::string::npos)
          << expected << "\n"
          << tested.out << tested.err;
    }
    // The changed byte belongs to one file, yet no other may be written either, so extract has to
    // find the damage before it creates even the target folder.
    auto extracted = RunPack(dir, {"extract", dir / "bad.exe", dir / "target"});
    EXPECT_EQ(extracted.status, 1);
    EXPECT_NE(extracted.err.find("'bad.exe' is damaged !"), std::string::npos) << extracted.err;
    EXPECT_FALSE(fs::exists(dir / "target")) << "nothing is written from a damaged installer";
  }
}

// RunPack sets no time limit and leaves standard input as the test has it, so a tool waiting for
// an answer could hang the test instead of failing it.
TEST_F(ArchiveToolTest, ExtractNeverWaitsOnAQuestion) {
  ASSERT_EQ(Create(installer, {source}).status, 0);
  fs::create_directories(dir / "target/VORDA.exe");  // a folder where a file must go
  auto extracted = RunPack(dir, {"extract", installer, dir / "target"});
  EXPECT_EQ(extracted.status, 1);
  EXPECT_NE(extracted.err.find("Cannot create the file 'VORDA.exe'"), std::string::npos)
      << extracted.err;
  EXPECT_NE(extracted.err.find("Installation cancelled!"), std::string::npos);
}

TEST_F(ArchiveToolTest, HelpAndUsage) {
  for (const char* command : {"create", "list", "test", "extract"}) {
    SCOPED_TRACE(command);
    auto help = RunPack(dir, {command, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(std::string("usage: vorda-pack ") + command, 0), 0u);
    // A command without its arguments is a usage error with status 2, distinct from the 1 that a
    // failed operation gives.
    EXPECT_EQ(RunPack(dir, {command}).status, 2);
  }
}

}  // namespace
}  // namespace vorda
