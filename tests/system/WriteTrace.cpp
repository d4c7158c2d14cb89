#include "tests/system/WriteTrace.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

namespace vorda::testing {
namespace {

namespace fs = std::filesystem;

// The process that traces this one, 0 for none.
pid_t TracerOfThisProcess() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("TracerPid:", 0) == 0) return static_cast<pid_t>(std::stol(line.substr(10)));
  }
  return 0;
}

// Calls that change the file system whatever their arguments; open calls count when
// their flags ask for writing or making the file.
const std::set<std::string> changingCalls = {
    "mkdir",    "mkdirat",   "unlink",    "unlinkat",    "rmdir",       "rename",
    "renameat", "renameat2", "link",      "linkat",      "symlink",     "symlinkat",
    "chmod",    "fchmodat",  "chown",     "lchown",      "fchownat",    "truncate",
    "mknod",    "mknodat",   "utime",     "utimes",      "futimesat",   "utimensat",
    "creat",    "setxattr",  "lsetxattr", "removexattr", "lremovexattr"};

// Calls that change a file through a descriptor: an existing file emptied or given another
// mode or owner where it stands. strace -y names the descriptor's file.
const std::set<std::string> descriptorCalls = {"ftruncate", "fchmod", "fchown", "fallocate"};

// One traced call: its name, and each path argument made absolute with the folder that
// strace -y printed for the descriptor before it.
bool ParseCall(const std::string& line, TracedWrite& write) {
  static const std::regex call(R"(^([a-z0-9_]+)\((.*)\) += (-?\d+)(<([^>]*)>)?)");
  std::smatch match;
  if (!std::regex_search(line, match, call)) return false;
  const std::string name = match[1];
  const std::string arguments = match[2];
  bool opening = name == "open" || name == "openat" || name == "openat2";
  if (descriptorCalls.contains(name)) {
    static const std::regex descriptor(R"(^\d+<([^>]*)>)");
    std::smatch file;
    if (!std::regex_search(arguments, file, descriptor)) return false;
    write.paths.emplace_back(file[1].str());
    write.line = line;
    return true;
  }
  if (opening) {
    static const std::regex writing(R"(O_WRONLY|O_RDWR|O_CREAT|O_TRUNC)");
    if (!std::regex_search(arguments, writing)) return false;
    // The descriptor's own path is the file as it was really reached.
    if (match[5].matched) {
      write.paths.emplace_back(match[5].str());
      write.line = line;
      return true;
    }
  } else if (!changingCalls.contains(name)) {
    return false;
  }
  static const std::regex argument(
      R"((AT_FDCWD|\d+)<([^>]*)>, \"((?:[^\"\\]|\\.)*)\"|\"((?:[^\"\\]|\\.)*)\")");
  fs::path folder = fs::current_path();
  for (auto it = std::sregex_iterator(arguments.begin(), arguments.end(), argument);
       it != std::sregex_iterator(); ++it) {
    const auto& part = *it;
    fs::path named = part[3].matched ? fs::path(part[3].str()) : fs::path(part[4].str());
    fs::path base = part[2].matched ? fs::path(part[2].str()) : folder;
    write.paths.push_back(named.is_absolute() ? named : base / named);
  }
  write.makesFolder = name == "mkdir" || name == "mkdirat";
  write.line = line;
  return true;
}

bool IsWithin(const fs::path& path, const fs::path& folder) {
  auto relative = path.lexically_normal().lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

WriteTrace::WriteTrace(fs::path log) : log_(std::move(log)) {
  // Where only ancestors may trace (Yama), this process lets its own strace in.
  ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  std::string self = std::to_string(::getpid());
  std::string output = log_.string();
  strace_ = ::fork();
  if (strace_ == 0) {
    ::execlp("strace", "strace", "-qq", "-y", "-z", "-s", "4096", "-e",
             "trace=%file,ftruncate,fchmod,fchown,fallocate", "-o", output.c_str(), "-p",
             self.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (strace_ < 0) {
    problem_ = "cannot start strace";
    return;
  }
  for (int i = 0; i < 1000; ++i) {
    if (TracerOfThisProcess() == strace_) {
      attached_ = true;
      return;
    }
    int status = 0;
    if (::waitpid(strace_, &status, WNOHANG) == strace_) {
      strace_ = -1;
      problem_ = "strace ended before it attached (is it installed, may it trace?)";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  problem_ = "strace did not attach within ten seconds";
}

WriteTrace::~WriteTrace() {
  if (strace_ > 0) Stop();
}

std::vector<TracedWrite> WriteTrace::Stop() {
  if (strace_ > 0) {
    ::kill(strace_, SIGINT);
    ::waitpid(strace_, nullptr, 0);
    strace_ = -1;
  }
  return ReadTracedWrites(log_);
}

std::vector<TracedWrite> ReadTracedWrites(const fs::path& log) {
  std::vector<TracedWrite> writes;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    TracedWrite write;
    if (ParseCall(line, write)) writes.push_back(std::move(write));
  }
  return writes;
}

std::vector<std::string> WritesOutside(const std::vector<TracedWrite>& writes,
                                       const fs::path& target) {
  return WritesOutside(writes, std::vector<fs::path>{target});
}

std::vector<std::string> WritesOutside(const std::vector<TracedWrite>& writes,
                                       const std::vector<fs::path>& allowed) {
  std::vector<fs::path> folders;
  for (const auto& folder : allowed) folders.push_back(fs::weakly_canonical(folder));
  std::vector<std::string> outside;
  for (const auto& write : writes) {
    for (const auto& path : write.paths) {
      fs::path normal = path.lexically_normal();
      bool inside = false;
      for (const auto& folder : folders) {
        bool parentOfFolder = write.makesFolder && (normal == folder || IsWithin(folder, normal));
        inside = inside || IsWithin(normal, folder) || parentOfFolder;
      }
      if (!inside) {
        outside.push_back(write.line);
        break;
      }
    }
  }
  return outside;
}

}  // namespace vorda::testing
