// The installer program with its windows, as a user runs it: the real binary, packed by
// vorda-pack, on an X server of the test's own (Xvfb), answered through the keyboard as
// X delivers it, and its exit status read as a script would. One run per status the
// windows can end with short of an installation.
//
// The keys reach the windows as X events sent to them: the chooser gets the input focus
// and the arrow, Tab and Enter keys; a message window has its first button focused, so
// the k-th button from the left is k-1 Tabs and Enter. The log (--log) says which message
// is showing, so each answer goes to the question it is meant for.
//
// As root the windows propose /opt/VORDA: the program then runs in a mount namespace of
// its own with a tmpfs over /opt, so nothing it makes there outlives it.
#include <gtest/gtest.h>

// After GoogleTest: the X headers' macros (None, Bool) would break it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace vorda::testing {
namespace {

namespace fs = std::filesystem;

// How long the test waits for the program to show a window, log a line or end before it
// gives up on it; never a measure of the program.
constexpr auto giveUp = std::chrono::seconds(60);
constexpr auto look = std::chrono::milliseconds(20);

// Run as root, the program works under a tmpfs over /opt, in a mount namespace of its own.
const std::string ShieldOpt = "mount -t tmpfs vorda-opt /opt || exit 125; ";

int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

// An X server of the test's own, so that no other test's windows are found.
class XServer {
 public:
  XServer() {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pipeFds[0]);
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      const std::string fd = std::to_string(pipeFds[1]);
      ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
              "800x600x24", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string number;
    pollfd waiting{pipeFds[0], POLLIN, 0};
    while (::poll(&waiting, 1, 30'000) == 1) {
      char c = 0;
      if (::read(pipeFds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(pipeFds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~XServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

struct SeenWindow {
  Window id = 0;
  std::string title;
};

class InstallerWindowsRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() == 0) {
      auto probe =
          RunChild("/usr/bin/unshare", {"-m", "/bin/sh", "-c", ShieldOpt + "true"}, dir.Path(), {});
      if (probe.status != 0) {
        GTEST_SKIP() << "as root the windows would install into the real /opt, and no "
                        "file system can be mounted over it here: "
                     << probe.err;
      }
    }
    ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
    display = XOpenDisplay(server.Name().c_str());
    ASSERT_NE(display, nullptr) << "cannot connect to " << server.Name();
    XSetErrorHandler(IgnoreXError);

    const fs::path product = dir.Path() / "product";
    fs::create_directories(product / "Hilfe");
    WriteFileText(product / "VORDA.exe", "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
    fs::permissions(product / "VORDA.exe", fs::perms::owner_all, fs::perm_options::add);
    WriteFileText(product / "Hilfe" / "index.txt", std::string(20'000, 'h'));
    WriteFileText(product / "vorda.cfg", "settings\n");
    installer = dir.Path() / "VORDA-setup";
    auto packed = RunChild(VORDA_PACK_PATH,
                           {"create", "-o", installer.string(), "--stub", VORDA_SETUP_PATH,
                            "--keep", "vorda.cfg", product.string()},
                           dir.Path(), {});
    ASSERT_EQ(packed.status, 0) << packed.err;
    fs::create_directories(dir.Path() / "home");
    fs::create_directories(dir.Path() / "data");
    log = dir.Path() / "install.log";
  }

  void TearDown() override {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (display) XCloseDisplay(display);
    // FLTK would keep its preferences in the home folder; the program keeps them in memory.
    const fs::path home = dir.Path() / "home";
    if (fs::exists(home)) {
      std::vector<std::string> left;
      for (const auto& entry : fs::recursive_directory_iterator(home)) {
        left.push_back(entry.path().string());
      }
      EXPECT_TRUE(left.empty()) << "written into the home folder: "
                                << ::testing::PrintToString(left);
    }
  }

  // One byte changed inside the last chunk: its CRC-32 no longer matches.
  void Damage() {
    auto bytes = ReadFileBytes(installer);
    std::string text(bytes.begin(), bytes.end());
    const auto trailer = text.rfind("||");
    ASSERT_NE(trailer, std::string::npos);
    bytes[trailer - 3] ^= 0x55;
    WriteFileBytes(installer, bytes);
  }

  // Starts the installer with its windows and a log, without waiting for it.
  void Start() {
    std::vector<std::string> command;
    if (::geteuid() == 0) {
      command = {"/usr/bin/unshare", "-m", "/bin/sh", "-c", ShieldOpt + "exec \"$@\"", "sh"};
    }
    command.insert(command.end(), {installer.string(), "--log", log.string()});
    std::vector<std::string> environment = {
        "DISPLAY=" + server.Name(), "HOME=" + (dir.Path() / "home").string(),
        "XDG_DATA_HOME=" + (dir.Path() / "data").string(), "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name))
        environment.push_back(name + ("=" + std::string(value)));
    }
    std::vector<char*> argv, envp;
    for (auto& part : command) argv.push_back(part.data());
    argv.push_back(nullptr);
    for (auto& part : environment) envp.push_back(part.data());
    envp.push_back(nullptr);
    const fs::path out = dir.Path() / "output.txt";
    pid = ::fork();
    if (pid == 0) {
      int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(file, 1);
      ::dup2(file, 2);
      if (::chdir(dir.Path().c_str()) != 0) ::_exit(126);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ASSERT_GT(pid, 0);
  }

  // Waits until `ready` holds; fails, and says so, when the program ends or the wait
  // runs out first.
  bool WaitUntil(const std::function<bool()>& ready, const std::string& what) {
    if (lost) return false;  // failed already: the rest of the script would only wait too
    const auto end = std::chrono::steady_clock::now() + giveUp;
    while (std::chrono::steady_clock::now() < end) {
      if (ready()) return true;
      if (!exitStatus) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
          exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
          pid = -1;
          if (ready()) return true;
          ADD_FAILURE() << "the program ended (status " << *exitStatus << ") before " << what
                        << "\n"
                        << Log() << Output();
          lost = true;
          return false;
        }
      }
      std::this_thread::sleep_for(look);
    }
    ADD_FAILURE() << "gave up waiting for " << what << "\n" << Log() << Output();
    lost = true;
    return false;
  }

  std::string Log() const { return fs::exists(log) ? ReadFileText(log) : std::string(); }
  std::string Output() const {
    const fs::path out = dir.Path() / "output.txt";
    return fs::exists(out) ? ReadFileText(out) : std::string();
  }

  int MessagesLogged() const {
    std::istringstream in(Log());
    int count = 0;
    for (std::string line; std::getline(in, line);) count += line.starts_with("message ");
    return count;
  }

  // The topmost window that shows, with its title, other than the last one answered: that
  // one may still show for a moment after the program hid it, until its X requests are
  // flushed.
  std::optional<SeenWindow> ShownWindow() {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
      return std::nullopt;
    }
    std::optional<SeenWindow> shown;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display, children[i], &attributes) &&
          attributes.map_state == IsViewable && children[i] != answered) {
        SeenWindow window{children[i], ""};
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
          window.title = name;
          XFree(name);
        }
        shown = window;
      }
    }
    if (children) XFree(children);
    return shown;
  }

  void SendKey(Window window, KeySym key) {
    for (int type : {KeyPress, KeyRelease}) {
      XEvent event{};
      event.xkey.type = type;
      event.xkey.display = display;
      event.xkey.window = window;
      event.xkey.root = DefaultRootWindow(display);
      event.xkey.subwindow = 0;
      event.xkey.time = CurrentTime;
      event.xkey.x = event.xkey.y = event.xkey.x_root = event.xkey.y_root = 1;
      event.xkey.state = 0;
      event.xkey.keycode = XKeysymToKeycode(display, key);
      event.xkey.same_screen = True;
      XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    }
    XSync(display, False);
  }

  // As the window manager's close box does.
  void Close(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
  }

  // The chooser, once it shows.
  std::optional<SeenWindow> Chooser() {
    std::optional<SeenWindow> chooser;
    WaitUntil(
        [&] {
          chooser = ShownWindow();
          return chooser && chooser->title.starts_with("VORDA-Control");
        },
        "the language chooser");
    return chooser;
  }

  // Deutsch in the chooser, then its install button.
  void ChooseGerman() {
    auto chooser = Chooser();
    if (!chooser) return;
    // The focus gives the chooser's first item, English, the keyboard; Down moves it to
    // Deutsch and selects it, Tab to the install button.
    answered = chooser->id;
    XSetInputFocus(display, chooser->id, RevertToParent, CurrentTime);
    XSync(display, False);
    SendKey(chooser->id, XK_Down);
    SendKey(chooser->id, XK_Tab);
    SendKey(chooser->id, XK_Return);
  }

  // Answers the `question`-th message of the run (from 1) with its `button`-th button
  // from the left (from 1): Abbrechen, OK, Nein, Ja as far as the message has them.
  void Answer(int question, int button) {
    if (!WaitUntil([&] { return MessagesLogged() >= question; },
                   "message " + std::to_string(question))) {
      return;
    }
    // A window the program has just hidden may show until its requests reach the server;
    // keys sent to it are lost, so they go again to the next window when the log did not
    // move on and that window went away.
    // The log as it was before the first keys: the program hides the window before it logs
    // the answer, so a window gone with the log unmoved may still have taken them.
    std::optional<std::size_t> before;
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::optional<SeenWindow> shown;
      if (!WaitUntil([&] { return (shown = ShownWindow()).has_value(); },
                     "the window of message " + std::to_string(question))) {
        return;
      }
      // The next window shows only once the answer is logged: then it was taken.
      if (before && Log().size() > *before) return;
      const std::size_t logged = before.value_or(Log().size());
      before = logged;
      answered = shown->id;
      for (int k = 1; k < button; ++k) SendKey(shown->id, XK_Tab);
      SendKey(shown->id, XK_Return);
      for (int tick = 0; tick < 150; ++tick) {
        if (Log().size() > logged || Exited()) return;
        if (!Viewable(shown->id)) break;
        std::this_thread::sleep_for(look);
      }
      if (Viewable(shown->id)) return;  // still asking: the waits that follow tell
    }
  }

  // Whether the program has ended, leaving it to be waited for.
  bool Exited() const {
    if (pid <= 0) return true;
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid != 0;
  }

  bool Viewable(Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
  }

  int Ended() {
    WaitUntil([&] { return exitStatus.has_value(); }, "the end of the program");
    return exitStatus.value_or(-1);  // still running: ended by TearDown
  }

  std::string LastLogLine() const {
    std::istringstream in(Log());
    std::string line, last;
    while (std::getline(in, line)) last = line;
    return last;
  }

  XServer server;
  Display* display = nullptr;
  TempDir dir;
  fs::path installer, log;
  pid_t pid = -1;
  std::optional<int> exitStatus;
  Window answered = 0;  // the window the last keys went to
  bool lost = false;    // a wait failed
};

// The welcome (OK), the agreement (Nein, Ja) answered Nein, and the message that nothing
// was installed (OK).
TEST_F(InstallerWindowsRunTest, RefusedAgreementEndsWithStatus3) {
  Start();
  ChooseGerman();
  Answer(1, 1);
  Answer(2, 1);
  Answer(3, 1);
  EXPECT_EQ(Ended(), 3) << Log() << Output();
  EXPECT_NE(Log().find("\nanswer No\n"), std::string::npos) << Log();
  EXPECT_EQ(LastLogLine(), "outcome refused, exit status 3");
}

// The agreement accepted (Ja, the second button), then Abbrechen at the proposed folder
// (Abbrechen, Nein, Ja) and the message that the installation was aborted.
TEST_F(InstallerWindowsRunTest, CancelAtTheProposedFolderEndsWithStatus3) {
  Start();
  ChooseGerman();
  Answer(1, 1);
  Answer(2, 2);
  Answer(3, 1);
  Answer(4, 1);
  EXPECT_EQ(Ended(), 3) << Log() << Output();
  EXPECT_NE(Log().find("\nanswer Yes\nmessage "), std::string::npos) << Log();
  EXPECT_NE(Log().find("\nanswer Cancel\n"), std::string::npos) << Log();
  EXPECT_EQ(LastLogLine(), "outcome refused, exit status 3");
}

// Closing the chooser without installing counts as cancelled by the user.
TEST_F(InstallerWindowsRunTest, ClosedChooserEndsWithStatus3) {
  Start();
  auto chooser = Chooser();
  ASSERT_TRUE(chooser);
  Close(chooser->id);
  EXPECT_EQ(Ended(), 3) << Log() << Output();
  EXPECT_EQ(LastLogLine(), "outcome refused, exit status 3");
}

// A damaged installer is found once the copy begins: the folder accepted (Ja, the third
// button), then the message that the installer is damaged.
TEST_F(InstallerWindowsRunTest, DamagedInstallerEndsWithStatus2) {
  Damage();
  Start();
  ChooseGerman();
  Answer(1, 1);
  Answer(2, 2);
  Answer(3, 3);
  Answer(4, 1);
  EXPECT_EQ(Ended(), 2) << Log() << Output();
  EXPECT_EQ(LastLogLine(), "outcome damaged, exit status 2");
}

// SIGTERM (a deployment tool's time-out) while the agreement is asked: the windows close
// and the run ends as cancelled before anything is made.
TEST_F(InstallerWindowsRunTest, TerminatedDuringAQuestionEndsWithStatus9) {
  Start();
  ChooseGerman();
  Answer(1, 1);
  ASSERT_TRUE(WaitUntil([&] { return MessagesLogged() >= 2 && ShownWindow().has_value(); },
                        "the agreement"));
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(Ended(), 9) << Log() << Output();
  EXPECT_EQ(LastLogLine(), "outcome cancelled, exit status 9");
}

}  // namespace
}  // namespace vorda::testing
