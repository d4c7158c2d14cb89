// The installer program as administrators and deployment tools run it: the real binary,
// packed by vorda-pack with a small product, started without a display, with its output
// caught in files. One row per exit status and per answer option.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "platform/Path.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/NativeFileSystem.h"
#include "tests/support/TempDir.h"

namespace vorda {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileText;
using testing::TempDir;
using testing::Utf8;

#ifdef _WIN32
constexpr const char* InstallerName = "VORDA-setup.exe";
#else
constexpr const char* InstallerName = "VORDA-setup";
#endif

// Every file and folder below `root` with its content ("/" for a folder).
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  if (!fs::exists(root)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string name = fs::relative(entry.path(), root).generic_string();
    tree[name] = entry.is_directory() ? "/" : ReadFileText(entry.path());
  }
  return tree;
}

// Whether `path` shows up within `span`, looked for every 50 ms.
bool AppearsWithin(const fs::path& path, std::chrono::milliseconds span) {
  const int looks = static_cast<int>(span / std::chrono::milliseconds(50));
  for (int i = 0; i < looks; ++i) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return fs::exists(path);
}

// Until `done` holds, looked at every 50 ms: a started program answers at once as a rule,
// and within a minute on a loaded machine.
bool Eventually(const std::function<bool()>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class InstallerRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::path product = dir.Path() / "product";
    fs::create_directories(product / "Vorlagen");
    // The product program says how it was started: on Windows the demo product writes a
    // report where VORDA_DEMO_REPORT says (below, beside itself); elsewhere a script.
#ifdef _WIN32
    fs::copy_file(VORDA_PRODUCT_PROGRAM, product / "VORDA.exe");
#else
    testing::WriteFileText(product / "VORDA.exe",
                           "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/started\"\n");
    fs::permissions(product / "VORDA.exe", fs::perms::owner_all, fs::perm_options::add);
#endif
    testing::WriteFileText(product / "Hilfe.txt", "Hilfe zu VORDA-Control\n");
    testing::WriteFileText(product / "Vorlagen" / "Beispiel.txt", "Beispiel\n");
    testing::WriteFileText(product / "vorda.cfg", "new settings\n");
    installer = dir.Path() / InstallerName;
    auto packed = testing::RunChild(VORDA_PACK_PATH,
                                    {"create", "-o", Utf8(installer), "--stub", VORDA_SETUP_PATH,
                                     "--keep", "vorda.cfg", Utf8(product)},
                                    dir.Path(), {});
    ASSERT_EQ(packed.status, 0) << packed.err;
    fs::create_directories(dir.Path() / "home");
    fs::create_directories(dir.Path() / "data");
  }

  // No display, and the user's folders in the test's own.
  std::vector<std::string> Environment() const {
#ifdef _WIN32
    return {"VORDA_DEMO_REPORT=" + Utf8(Target() / "started")};
#else
    return {"HOME=" + Utf8(dir.Path() / "home"), "XDG_DATA_HOME=" + Utf8(dir.Path() / "data"),
            "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
#endif
  }

  fs::path Target() const {
    return dir.Path() / "Ziel mit Leerzeichen" / "VORDA";
  }

  testing::ChildResult RunInstaller(const std::vector<std::string>& arguments) const {
    return testing::RunChild(installer, arguments, dir.Path(), Environment());
  }

  TempDir dir;
  fs::path installer;
};

TEST_F(InstallerRunTest, EveryExitStatusAndAnswerOption) {
  const std::string program = InstallerName;
  struct Case {
    const char* name;
    std::vector<std::string> args;  // "TARGET" and "LOG" stand for the test's places
    std::function<void(const fs::path& target)> prepare;
    int status;
    std::vector<std::string> out;  // parts of standard output
    std::vector<std::string> err;  // parts of standard error
    bool installs;
    const char* settings;  // vorda.cfg afterwards; nullptr: not looked at
    bool started;
    std::vector<std::string> log;  // parts of the log
  };
  auto data = [](const fs::path& target) {
    fs::create_directories(target);
    testing::WriteFileText(target / "vorda.cfg", "my settings\n");
  };
  auto inUse = [](const fs::path& target) { fs::create_directories(target / "Hilfe.txt"); };
  // Another installation into the folder, as the installer itself takes its lock.
  testing::NativeFileSystem files;
  std::unique_ptr<TargetFolder> otherRun;
  auto busy = [&](const fs::path& target) {
    fs::create_directories(target);
    otherRun = files.OpenTargetFolder(Utf8(target));
    ASSERT_TRUE(otherRun->Lock());
  };
  auto silent = [](std::vector<std::string> more) {
    std::vector<std::string> args = {"--silent", "--target", "TARGET"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const Case cases[] = {
      {.name = "help",
       .args = {"--help"},
       .prepare = nullptr,
       .status = 0,
       .out = {"usage: VORDA-setup", "Exit status:", "--target DIR"},
       .err = {},
       .installs = false,
       .settings = nullptr,
       .started = false,
       .log = {}},
      {.name = "version",
       .args = {"--version"},
       .prepare = nullptr,
       .status = 0,
       .out = {"VORDA-Control installer 0.95 (build "},
       .err = {},
       .installs = false,
       .settings = nullptr,
       .started = false,
       .log = {}},
      {.name = "usage error",
       .args = {"--silent", "--bogus"},
       .prepare = nullptr,
       .status = 1,
       .out = {},
       .err = {program + ": unknown option --bogus", "Try '" + program + " --help'."},
       .installs = false,
       .settings = nullptr,
       .started = false,
       .log = {}},
      {.name = "an answer without --silent",
       .args = {"--target", "TARGET"},
       .prepare = nullptr,
       .status = 1,
       .out = {},
       .err = {"--target needs --silent"},
       .installs = false,
       .settings = nullptr,
       .started = false,
       .log = {}},
#ifndef _WIN32
      {.name = "no display",
       .args = {},
       .prepare = nullptr,
       .status = 1,
       .out = {},
       .err = {"Kein Bildschirm", "No display",
               program + " --silent --accept-licence [--target DIR]"},
       .installs = false,
       .settings = nullptr,
       .started = false,
       .log = {}},
#endif
      {.name = "list",
       .args = {"--list"},
       .prepare = nullptr,
       .status = 0,
       .out = {"Archive:  ", std::string("folder  Vorlagen") + PathSeparator, "marked  vorda.cfg",
               "5 entries"},
       .err = {},
       .installs = false,
       .settings = nullptr,
       .started = false,
       .log = {}},
      {.name = "check",
       .args = {"--check"},
       .prepare = nullptr,
       .status = 0,
       .out = {"testing: VORDA.exe", "No errors detected in ", "SHA-256: "},
       .err = {},
       .installs = false,
       .settings = nullptr,
       .started = false,
       .log = {}},
      {.name = "agreement not accepted",
       .args = silent({"--log", "LOG"}),
       .prepare = nullptr,
       .status = 3,
       .out = {},
       .err = {program + ": Installation: Lizenzvereinbarung",
               program + ": Installation: Installation vom Nutzer abgebrochen!"},
       .installs = false,
       .settings = nullptr,
       .started = false,
       .log = {"answer No", "outcome refused, exit status 3"}},
      {.name = "installed",
       .args = silent({"--accept-licence", "--log", "LOG"}),
       .prepare = nullptr,
       .status = 0,
       .out = {},
       .err = {program + ": Information: VORDA-Control wurde installiert in '"},
       .installs = true,
       .settings = "new settings\n",
       .started = true,
       .log = {"answer Yes", "Hilfe.txt 23 bytes CRC-32 ", "outcome installed, exit status 0"}},
      {.name = "American spelling, English, not started",
       .args = silent({"--accept-license", "--lang", "en", "--no-start"}),
       .prepare = nullptr,
       .status = 0,
       .out = {},
       .err = {program + ": installer: Welcome to VORDA-Control Installation!",
               "information: VORDA-Control was installed in '"},
       .installs = true,
       .settings = "new settings\n",
       .started = false,
       .log = {}},
      {.name = "existing data kept",
       .args = silent({"--accept-licence", "--no-start"}),
       .prepare = data,
       .status = 0,
       .out = {},
       .err = {"enthält Daten: sie werden aktualisiert, markierte Dateien bleiben erhalten."},
       .installs = true,
       .settings = "my settings\n",
       .started = false,
       .log = {}},
      {.name = "existing data replaced",
       .args = silent({"--accept-licence", "--no-start", "--replace-data"}),
       .prepare = data,
       .status = 0,
       .out = {},
       .err = {"markierte Dateien werden ersetzt."},
       .installs = true,
       .settings = "new settings\n",
       .started = false,
       .log = {}},
      {.name = "quiet",
       .args = silent({"--accept-licence", "--no-start", "--quiet"}),
       .prepare = nullptr,
       .status = 0,
       .out = {},
       .err = {},
       .installs = true,
       .settings = "new settings\n",
       .started = false,
       .log = {}},
      {.name = "file in use",
       .args = silent({"--accept-licence", "--lang", "en", "--log", "LOG"}),
       .prepare = inUse,
       .status = 5,
       .out = {},
       .err = {"installer: Cannot create the file 'Hilfe.txt'",
               "installer: Installation cancelled!"},
       .installs = false,
       .settings = nullptr,
       .started = false,
       .log = {"answer Cancel", "outcome could not write, exit status 5"}},
      {.name = "another installation into the folder",
       .args = silent({"--accept-licence", "--log", "LOG"}),
       .prepare = busy,
       .status = 6,
       .out = {},
       .err = {"Eine andere Installation in diesen Ordner läuft gerade!"},
       .installs = false,
       .settings = nullptr,
       .started = false,
       .log = {"outcome another installation into the folder is running, exit status 6"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path target = Target();
    fs::path log = dir.Path() / "install.log";
    fs::remove_all(dir.Path() / "Ziel mit Leerzeichen");
    fs::remove(log);
    if (c.prepare) c.prepare(target);
    auto before = Tree(dir.Path());
    std::vector<std::string> args = c.args;
    for (auto& arg : args) {
      if (arg == "TARGET") arg = Utf8(target);
      if (arg == "LOG") arg = Utf8(log);
    }

    testing::ChildResult result = RunInstaller(args);
    EXPECT_EQ(result.status, c.status) << result.err;
    for (const auto& part : c.out) EXPECT_NE(result.out.find(part), std::string::npos) << part;
    for (const auto& part : c.err) EXPECT_NE(result.err.find(part), std::string::npos) << part;
    if (c.err.empty()) {
      EXPECT_EQ(result.err, "");
    }

    // The product started writes its report beside the installation: the installation is
    // looked at once that is done.
    if (c.started) {
      // Written by the product: "/cg" alone, or the report of the Windows demo product.
      std::string started;
      EXPECT_TRUE(Eventually([&] {
        if (!fs::exists(target / "started")) return false;
        started = ReadFileText(target / "started");
        return started.find("/cg\n") != std::string::npos;
      })) << started;
    } else if (c.installs) {
      // The product is started detached, so a start that should not have happened may
      // show only after the installer has ended: watched for a while.
      EXPECT_FALSE(AppearsWithin(target / "started", std::chrono::seconds(1)))
          << "the product was started";
    } else {
      // Nothing installed, so no product to start; it is not there either.
      EXPECT_FALSE(fs::exists(target / "started"));
    }
    auto after = Tree(dir.Path());
    after.erase("install.log");
    if (!c.installs && c.status != 5) {
      EXPECT_EQ(after, before) << "written on a refusal";
    }
    EXPECT_EQ(fs::is_regular_file(target / "Vorlagen" / "Beispiel.txt"), c.installs);
    if (c.installs) {
      EXPECT_EQ(ReadFileText(target / "Hilfe.txt"), "Hilfe zu VORDA-Control\n");
      for (const auto& [name, content] : Tree(target)) {
        EXPECT_NE(name.back(), '_') << "temporary file left: " << name;
      }
    }
    if (c.settings) {
      EXPECT_EQ(ReadFileText(target / "vorda.cfg"), c.settings);
    }
    if (!c.log.empty()) {
      std::string written = fs::exists(log) ? ReadFileText(log) : "";
      for (const auto& part : c.log) EXPECT_NE(written.find(part), std::string::npos) << part;
    }
    otherRun.reset();
  }
}

// The command line's long-option forms and misuses, and a log name that leads elsewhere,
// on the real program: a refusal writes nothing, neither the log nor through it.
TEST_F(InstallerRunTest, OptionFormsMisusesAndTheLogsName) {
  const fs::path log = dir.Path() / "install.log";
  const fs::path other = dir.Path() / "other.txt";
  struct Case {
    const char* name;
    std::vector<std::string> args;  // "TARGET" and "LOG" stand for the test's places
    std::function<void()> prepare;
    int status;
    std::vector<std::string> err;  // parts of standard error
    bool installs;
  };
  const Case cases[] = {
      {"every value joined",
       {"--silent", "--accept-licence", "--no-start", "--target=TARGET", "--log=LOG", "--lang=en",
        "--"},
       nullptr,
       0,
       {"VORDA-Control was installed in '"},
       true},
      {"a value that begins with '-' given apart",
       {"--silent", "--accept-licence", "--target", "--replace-data"},
       nullptr,
       1,
       {"--target needs a value", "--target=--replace-data"},
       false},
      {"an operand after --",
       {"--silent", "--accept-licence", "--target", "TARGET", "--", "x"},
       nullptr,
       1,
       {"unexpected argument x"},
       false},
      {"a log with --check",
       {"--check", "--log", "LOG"},
       nullptr,
       1,
       {"--log does not go with --check"},
       false},
      {"quiet with --verify",
       {"--verify", "--quiet"},
       nullptr,
       1,
       {"--quiet does not go with"},
       false},
#ifndef _WIN32
      {"a language for the installer's windows, which ask for it",
       {"--lang=en"},
       nullptr,
       1,
       {"--lang needs --silent or --uninstall: the windows ask for the language"},
       false},
      {"the log's name is a link to another file",
       {"--silent", "--accept-licence", "--no-start", "--target", "TARGET", "--log", "LOG"},
       [&] { fs::create_symlink(other, log); },
       5,
       {"cannot create the log", "it is a symbolic link"},
       false},
      {"the log's name is a hard link to another file",
       {"--uninstall", "--silent", "--target", "TARGET", "--log", "LOG"},
       [&] { fs::create_hard_link(other, log); },
       5,
       {"more than one name"},
       false},
      {"the log's name is another user's file",
       {"--silent", "--accept-licence", "--no-start", "--target", "TARGET", "--log", "LOG"},
       [&] {
         fs::copy_file(other, log);
         fs::permissions(log, fs::perms::all);
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(log.c_str(), 65534, 65534), 0);
         }
       },
       5,
       {::geteuid() == 0 ? "belongs to another user" : "cannot create the log"},
       false},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir.Path() / "Ziel mit Leerzeichen");
    fs::remove(log);
    testing::WriteFileText(other, "not the log\n");
    if (c.prepare) c.prepare();
    const auto before = Tree(dir.Path());
    std::vector<std::string> args = c.args;
    const std::pair<std::string, fs::path> places[] = {{"TARGET", Target()}, {"LOG", log}};
    for (auto& arg : args) {
      for (const auto& [name, path] : places) {
        if (arg == name) {
          arg = Utf8(path);
        } else if (arg.ends_with("=" + name)) {
          arg = arg.substr(0, arg.size() - name.size()) + Utf8(path);
        }
      }
    }
    auto result = RunInstaller(args);
    EXPECT_EQ(result.status, c.status) << result.err;
    for (const auto& part : c.err) EXPECT_NE(result.err.find(part), std::string::npos) << part;
    EXPECT_EQ(ReadFileText(other), "not the log\n");
    EXPECT_EQ(fs::is_regular_file(Target() / "Hilfe.txt"), c.installs);
    if (c.installs) {
      std::string written = ReadFileText(log);
      EXPECT_NE(written.find("outcome installed, exit status 0"), std::string::npos) << written;
    } else {
      EXPECT_EQ(Tree(dir.Path()), before) << "written on a refusal";
    }
    EXPECT_FALSE(fs::exists(dir.Path() / "--replace-data"));
  }
}

#ifndef _WIN32
// Run by a user who may not search a folder above the target, the unattended installation
// names the permission problem (exit 5) rather than a full disk (exit 4). Root drops to
// nobody through setpriv; anyone else is an ordinary user already.
TEST_F(InstallerRunTest, AFolderAboveTheTargetThatMayNotBeSearchedIsAPermissionProblem) {
  const bool root = ::geteuid() == 0;
  if (root && !fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is needed to drop root";
  // Everything down to the test's folder open to all; "locked" only to its owner.
  fs::permissions(dir.Path(), fs::perms::others_exec | fs::perms::group_exec,
                  fs::perm_options::add);
  fs::permissions(installer, fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::add);
  const fs::path locked = dir.Path() / "locked";
  fs::create_directories(locked / "Firma");
  fs::permissions(locked, fs::perms::owner_all);
  const std::vector<std::string> install = {"--silent",
                                            "--accept-licence",
                                            "--no-start",
                                            "--lang",
                                            "en",
                                            "--target",
                                            Utf8(locked / "Firma" / "VORDA")};
  std::vector<std::string> args = install;
  fs::path program = installer;
  if (root) {
    args.insert(args.begin(),
                {"--reuid=65534", "--regid=65534", "--clear-groups", "--", Utf8(installer)});
    program = "/usr/bin/setpriv";
  }
  auto result = testing::RunChild(program, args, dir.Path(), Environment());
  EXPECT_EQ(result.status, 5) << result.err;
  EXPECT_NE(result.err.find("No permission to enter the folder '" + Utf8(locked) + "'"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("free space"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(locked / "Firma" / "VORDA"));
}

// Root's runs never go through a path that another user controls: through a link of
// theirs, or a folder they may write into (where they could swap the entry for a link),
// they could make an uninstall remove another installation, an update write into a
// root-only folder, or verify vouch for another folder. Every action refuses it with exit
// status 5, names the part, and writes and removes nothing. Root gives a link to nobody;
// an ordinary user runs the rows with a folder open to all.
TEST_F(InstallerRunTest, APathThatAnotherUserControlsIsRefusedByEveryAction) {
  const bool root = ::geteuid() == 0;
  const fs::path top = fs::canonical(dir.Path());
  const fs::path real = top / "real" / "VORDA";
  const std::vector<std::string> silent = {"--silent", "--accept-licence", "--no-start", "--lang",
                                           "en"};
  std::vector<std::string> install = silent;
  install.insert(install.end(), {"--target", Utf8(real)});
  auto installed = RunInstaller(install);
  ASSERT_EQ(installed.status, 0) << installed.err;

  const fs::path planted = top / "planted";
  fs::create_directory_symlink(real, planted);
  if (root) {
    ASSERT_EQ(::lchown(Utf8(planted).c_str(), 65534, 65534), 0);
  }
  const fs::path open = top / "open";
  fs::create_directories(open);
  fs::permissions(open, fs::perms::all);
  fs::create_directory_symlink(real, open / "VORDA");
  struct Case {
    const char* name;
    bool needsRoot;
    fs::path target;
    fs::path part;
    std::string why;
  };
  const Case cases[] = {
      {"another user's link", true, planted, planted, "' is a link of another user"},
      {"the user's link in a folder open to all", false, open / "VORDA", open,
       "' is a folder another user may write into"},
      {"a new folder below a folder open to all", false, open / "neu" / "VORDA", open,
       "' is a folder another user may write into"},
  };
  const std::vector<std::vector<std::string>> actions = {
      silent, {"--uninstall", "--silent", "--purge", "--lang", "en"}, {"--verify"}};
  const fs::path record = real / "install-record.txt";
  for (const auto& c : cases) {
    if (c.needsRoot && !root) continue;
    for (const auto& action : actions) {
      SCOPED_TRACE(std::string(c.name) + ", " + action.front());
      std::vector<std::string> args = action;
      args.insert(args.end(), {"--target", Utf8(c.target)});
      const auto before = Tree(top);
      const auto written = fs::last_write_time(record);
      auto result = RunInstaller(args);
      EXPECT_EQ(result.status, 5) << result.out << result.err;
      EXPECT_NE((result.out + result.err).find("'" + Utf8(c.part) + c.why), std::string::npos)
          << result.out << result.err;
      EXPECT_EQ(Tree(top), before);
      EXPECT_EQ(fs::last_write_time(record), written);
    }
  }
  // The installation itself, by its own name, is sound and still intact.
  auto verified = RunInstaller({"--verify", "--target", Utf8(real)});
  EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
}

// Status 4 from the real program and a real file system: the target lies on a tmpfs of
// 256 KiB, well under the free space the installer asks for. The file system is mounted
// in a mount namespace of the child's own (unshare, which needs root, as in CI), so it
// goes when the child ends and nothing stays mounted. Where it cannot be mounted the row
// is skipped; the status of the outcome is then still checked by ExitStatusTest and an
// unattended run on the fake services' free space by InstallLogFilesTest.
TEST_F(InstallerRunTest, ASmallFileSystemUnderTheTargetEndsWithStatus4) {
  const fs::path small = dir.Path() / "small";
  fs::create_directories(small);
  const fs::path log = dir.Path() / "install.log";
  // Mounts, runs the rest of the command line, then lists what the run left on the
  // small file system (which the namespace takes away) and ends with the run's status.
  const std::string mountAndRun =
      "mount -t tmpfs -o size=256k vorda-small \"$0\" || exit 125; \"$@\"; status=$?; "
      "echo \"left: $(ls -A \"$0\")\"; exit $status";
  auto probe = testing::RunChild("/usr/bin/unshare",
                                 {"-m", "/bin/sh", "-c", mountAndRun, Utf8(small), "/bin/true"},
                                 dir.Path(), Environment());
  if (probe.status != 0) {
    GTEST_SKIP() << "cannot mount a small file system here (needs root): " << probe.err;
  }
  const fs::path target = small / "VORDA";
  auto result = testing::RunChild("/usr/bin/unshare",
                                  {"-m", "/bin/sh", "-c", mountAndRun, Utf8(small), Utf8(installer),
                                   "--silent", "--accept-licence", "--no-start", "--lang", "en",
                                   "--target", Utf8(target), "--log", Utf8(log)},
                                  dir.Path(), Environment());
  EXPECT_EQ(result.status, 4) << result.err;
  EXPECT_NE(result.err.find("There is not enough free space on the disk of '" + Utf8(target) + "'"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.out.find("left: \n"), std::string::npos)
      << "written on a refusal: " << result.out;
  const std::string written = fs::exists(log) ? ReadFileText(log) : "";
  EXPECT_NE(written.find("\noutcome not enough space, exit status 4\n"), std::string::npos)
      << written;
  // Nothing stays mounted: the folder is the plain, empty one the test made.
  EXPECT_TRUE(fs::is_empty(small));
  EXPECT_EQ(ReadFileText("/proc/self/mountinfo").find(Utf8(small)), std::string::npos);
}

// Without /proc, as in a minimal root, the installer finds its own file from the name it
// was started as, and otherwise names the file it looked for. /proc is unmounted in a
// mount namespace of the child's own (unshare, which needs root or user namespaces).
TEST_F(InstallerRunTest, WithoutProcTheInstallerFindsItselfByItsStartName) {
#ifdef __SANITIZE_ADDRESS__
  // The sanitizers' runtime reads /proc itself and ends a program started without it; the
  // plain build runs these rows.
  GTEST_SKIP() << "a sanitized program cannot run without /proc";
#endif
  const std::string withoutProc = "umount -l /proc && test ! -e /proc/self/exe && ";
  auto probe = testing::RunChild("/usr/bin/unshare", {"-m", "/bin/sh", "-c", withoutProc + "true"},
                                 dir.Path(), Environment());
  if (probe.status != 0) GTEST_SKIP() << "cannot unmount /proc here: " << probe.err;
  auto environment = Environment();
  for (auto& setting : environment) {
    if (setting.starts_with("PATH=")) setting = "PATH=/usr/bin:" + Utf8(dir.Path()) + ":/bin";
  }
  const std::string setup = Utf8(installer);
  struct Case {
    const char* name;
    std::string command;  // run by bash in the test's folder, /proc gone
    int status;
    std::string out;  // part of standard output
    std::string err;  // part of standard error
  } cases[] = {
      {"by its absolute name", "exec '" + setup + "' --list", 0, "5 entries", ""},
      {"relative to the current folder", std::string("exec ./") + InstallerName + " --list", 0,
       "5 entries", ""},
      {"found in PATH", std::string("exec ") + InstallerName + " --check", 0,
       "No errors detected in ", ""},
      {"a start name that leads nowhere", "exec -a nowhere '" + setup + "' --list", 2, "",
       "cannot open nowhere: No such file or directory"},
      {"a relative start name that leads nowhere", "exec -a sub/gone '" + setup + "' --list", 2, "",
       "cannot open " + Utf8(dir.Path() / "sub" / "gone") + ": No such file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result =
        testing::RunChild("/usr/bin/unshare", {"-m", "/bin/bash", "-c", withoutProc + c.command},
                          dir.Path(), environment);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("cannot open :"), std::string::npos) << result.err;
  }
}
#endif

#ifndef _WIN32
// An uninstaller whose file is gone by the time it looks at itself (a second uninstall of
// its folder finished first, or an update renamed over it) still knows that it is one and
// which folder it serves, and never takes another installation for its own: the one the
// program group leads to stays whole. It is run from a descriptor of its removed file, as the
// kernel runs such a program.
TEST_F(InstallerRunTest, AnUninstallerWhoseFileIsGoneServesOnlyItsOwnFolder) {
  // Another installation, the one the program group leads to, which the installer's own
  // search would take.
  const fs::path other = dir.Path() / "other" / "VORDA";
  auto installed =
      RunInstaller({"--silent", "--accept-licence", "--no-start", "--target", Utf8(other)});
  ASSERT_EQ(installed.status, 0) << installed.err;
  const fs::path group = dir.Path() / "data" / "applications" / "V O R D A";
  fs::create_directories(group);
  fs::create_symlink(other / "VORDA.exe", group / "VORDA Control.lnk");
  const auto otherTree = Tree(other);
  ASSERT_FALSE(otherTree.empty());
  struct Case {
    const char* name;
    bool folderRemovedFirst;  // by another uninstall, before this one looks
    int status;
    std::string err;
  } cases[] = {
      {"its folder removed meanwhile", true, 8,
       "In '" + Utf8(Target()) + "' ist VORDA-Control nicht installiert!"},
      {"its own file replaced, its installation still there", false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Target());
    installed =
        RunInstaller({"--silent", "--accept-licence", "--no-start", "--target", Utf8(Target())});
    ASSERT_EQ(installed.status, 0) << installed.err;
    const fs::path uninstaller = Target() / "uninstall";
    const int fd = ::open(uninstaller.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    if (c.folderRemovedFirst) {
      auto first = testing::RunChild(uninstaller, {"--uninstall", "--silent", "--purge"},
                                     dir.Path(), Environment());
      ASSERT_EQ(first.status, 0) << first.err;
      ASSERT_FALSE(fs::exists(Target()));
    } else {
      fs::remove(uninstaller);
      testing::WriteFileText(uninstaller, "an update's new file");
    }
    auto result =
        testing::RunChild("/proc/self/fd/" + std::to_string(fd),
                          {"--uninstall", "--silent", "--purge"}, dir.Path(), Environment());
    ::close(fd);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    EXPECT_EQ(Tree(other), otherTree) << "another installation was touched";
    if (!c.folderRemovedFirst) {
      EXPECT_FALSE(fs::exists(Target() / "Hilfe.txt")) << "its own installation stays";
    }
  }
}
#endif

TEST_F(InstallerRunTest, CheckPrintsTheInstallersOwnSha256AndFindsDamage) {
  auto result = RunInstaller({"--check"});
  EXPECT_EQ(result.status, 0);
  auto at = result.out.find("SHA-256: ");
  ASSERT_NE(at, std::string::npos) << result.out;
  std::string digest = result.out.substr(at + 9, 64);
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos) << digest;
  EXPECT_NE(result.out.find(digest + "  " + InstallerName + "\n"), std::string::npos);
#ifndef _WIN32
  // The digest that sha256sum gives, independent of our own code.
  fs::path sum = dir.Path() / "sum.txt";
  std::string command = "sha256sum '" + Utf8(installer) + "' > '" + Utf8(sum) + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(digest, ReadFileText(sum).substr(0, 64));
#endif

  // One byte changed inside the last chunk: the CRC-32 no longer matches.
  auto bytes = testing::ReadFileBytes(installer);
  std::string text(bytes.begin(), bytes.end());
  std::size_t trailer = text.rfind("||");
  ASSERT_NE(trailer, std::string::npos);
  bytes[trailer - 3] ^= 0x55;
  testing::WriteFileBytes(installer, bytes);
  result = RunInstaller({"--check"});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.out.find("bad: "), std::string::npos) << result.out;

  result = RunInstaller({"--silent", "--accept-licence", "--target", Utf8(Target())});
  EXPECT_EQ(result.status, 2) << result.err;
  EXPECT_NE(result.err.find("ist beschädigt !"), std::string::npos) << result.err;

  // Cut short in the middle of the payload: the program still runs, its trailer is gone.
  auto stub = fs::file_size(VORDA_SETUP_PATH);
  bytes.resize(static_cast<std::size_t>(stub + (bytes.size() - stub) / 2));
  testing::WriteFileBytes(installer, bytes);
  result = RunInstaller({"--list"});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("damaged"), std::string::npos) << result.err;
}

// The real programs refuse a folder no installation may take and a --log that would
// destroy the installation, with status 5, the reason, and nothing written or emptied:
// the installation stays whole and verifies afterwards.
TEST_F(InstallerRunTest, RefusedFoldersAndLogsEndWithStatus5AndLeaveTheInstallationWhole) {
  const fs::path target = Target();
  auto installed = RunInstaller(
      {"--silent", "--accept-licence", "--no-start", "--lang", "en", "--target", Utf8(target)});
  ASSERT_EQ(installed.status, 0) << installed.err;
  const fs::path uninstaller = target / (std::string("uninstall") +
#ifdef _WIN32
                                         ".exe"
#else
                                         ""
#endif
                                        );
  const std::string record = Utf8(target / "install-record.txt");
  const std::vector<std::string> install = {"--silent", "--accept-licence", "--no-start", "--lang",
                                            "en"};
  struct Case {
    const char* name;
    fs::path program;
    std::vector<std::string> args;
    std::string printed;  // part of standard error
  };
  std::vector<Case> cases = {
      {"uninstall with the log at the record",
       uninstaller,
       {"--uninstall", "--silent", "--lang", "en", "--log", record},
       "The log file '" + record + "' lies inside '" + Utf8(target) + "'"},
      {"uninstall with the log in a new folder inside",
       uninstaller,
       {"--uninstall", "--silent", "--lang", "en", "--log", Utf8(target / "logs" / "x.log")},
       "which the uninstall removes"},
      {"installation with the log at the record",
       installer,
       {"--target", Utf8(target), "--log", record},
       "The log file '" + record + "' stands where the installation in '" + Utf8(target)},
      {"installation with the log at a payload file",
       installer,
       {"--target", Utf8(target), "--log", Utf8(target / "Hilfe.txt")},
       "Hilfe.txt' stands where"},
      {"installation into a folder with an ESC in its name",
       installer,
       {"--target", Utf8(dir.Path() / "a\x1b[2Jb")},
       "a\\x1b[2Jb' contains a control character"},
  };
#ifndef _WIN32
  // The test's HOME is the home folder here; Windows takes the profile from the system.
  cases.push_back({"installation into the home folder",
                   installer,
                   {"--target", Utf8(dir.Path() / "home")},
                   "is a root, a home folder"});
  // The windows are refused the log before they need a display.
  cases.push_back({"the windows with the log at the record",
                   installer,
                   {"--log", record},
                   "Die Protokolldatei '" + record + "' steht an der Stelle einer Datei"});
  // An ordinary user's program-files folder is their data folder; root's is /opt.
  if (::geteuid() != 0) {
    cases.push_back({"installation into the user's data folder",
                     installer,
                     {"--target", Utf8(dir.Path() / "data")},
                     "the program-files folder itself"});
  }
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = Tree(dir.Path());
    std::vector<std::string> args = c.args;
    if (c.program == installer && c.args.front() == "--target") {
      args.insert(args.begin(), install.begin(), install.end());
    }
    auto result = testing::RunChild(c.program, args, dir.Path(), Environment());
    EXPECT_EQ(result.status, 5) << result.err;
    EXPECT_NE(result.err.find(c.printed), std::string::npos) << result.err;
    EXPECT_EQ(Tree(dir.Path()), before) << "the run wrote, emptied or removed something";
  }
  auto verified = testing::RunChild(uninstaller, {"--verify"}, dir.Path(), Environment());
  EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
}

#ifndef _WIN32
// An account without ~/.local/share: the default target lies below folders not made yet,
// which the installer makes, measuring the free space where they will be made. As root
// the default would be /opt, so root runs it as nobody.
TEST_F(InstallerRunTest, TheDefaultTargetOfAFreshAccountIsMadeWithItsParents) {
  const bool root = ::geteuid() == 0;
  if (root && !fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is needed to drop root";
  const fs::path home = dir.Path() / "fresh";
  fs::create_directories(home);
  if (root) {
    fs::permissions(dir.Path(), fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(installer, fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    // The account's own home: one that others may write is refused as a target's path.
    ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
  }
  const auto before = Tree(dir.Path());
  std::vector<std::string> args = {"--silent", "--accept-licence", "--no-start", "--lang", "en"};
  fs::path program = installer;
  if (root) {
    args.insert(args.begin(),
                {"--reuid=65534", "--regid=65534", "--clear-groups", "--", Utf8(installer)});
    program = "/usr/bin/setpriv";
  }
  // No XDG_DATA_HOME: the data folder is ~/.local/share, which is not there.
  auto result = testing::RunChild(program, args, dir.Path(),
                                  {"HOME=" + Utf8(home), "PATH=/usr/bin:/bin", "LANG=C.UTF-8"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err.find("free space"), std::string::npos) << result.err;
  const fs::path target = home / ".local" / "share" / "VORDA";
  EXPECT_EQ(ReadFileText(target / "Hilfe.txt"), "Hilfe zu VORDA-Control\n");
  // Nothing outside the account's folder.
  auto after = Tree(dir.Path());
  std::erase_if(after, [](const auto& entry) { return entry.first.starts_with("fresh"); });
  auto unchanged = before;
  std::erase_if(unchanged, [](const auto& entry) { return entry.first.starts_with("fresh"); });
  EXPECT_EQ(after, unchanged);
}
#endif

}  // namespace
}  // namespace vorda
