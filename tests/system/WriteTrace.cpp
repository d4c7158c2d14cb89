#include "tests/system/WriteTrace.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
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
    "mkdir",    "mkdirat",   "unlink",    "unlinkat",    "rmdir",        "rename",
    "renameat", "renameat2", "link",      "linkat",      "symlink",      "symlinkat",
    "chmod",    "fchmodat",  "chown",     "lchown",      "fchownat",     "truncate",
    "mknod",    "mknodat",   "utime",     "utimes",      "futimesat",    "utimensat",
    "creat",    "setxattr",  "lsetxattr", "removexattr", "lremovexattr", "fchmodat2"};

// Calls that change a file through a descriptor: an existing file emptied, grown, or given
// another mode, owner or attribute where it stands, or written by the kernel's copy. strace
// -y names the descriptor's file; each call is listed with the place of the descriptor
// that it writes (sendfile writes its first argument, copy_file_range its third).
const std::map<std::string, int> descriptorCalls = {
    {"ftruncate", 0}, {"fchmod", 0},       {"fchown", 0},          {"fallocate", 0},
    {"fsetxattr", 0}, {"fremovexattr", 0}, {"copy_file_range", 2}, {"sendfile", 0}};

// The calls by which a thread or a process is made: the log names the new one's id.
const std::set<std::string> cloneCalls = {"clone", "clone3", "fork", "vfork"};

// The strace expression of everything ParseCall reads.
std::string TracedCalls() {
  std::string calls = "trace=%file";
  for (const auto& [name, argument] : descriptorCalls) calls += "," + name;
  for (const auto& name : cloneCalls) calls += "," + name;
  return calls;
}

// The file named by the descriptor at place `index` of a call's arguments ("3</a/b>").
std::optional<std::string> DescriptorFile(const std::string& arguments, int index) {
  static const std::regex descriptor(R"((^|, )(\d+)<([^>]*)>)");
  std::size_t position = 0;
  // Arguments before the descriptor are numbers, descriptors, offsets or NULL: no comma
  // in them, so the place counts by commas.
  for (int i = 0; i < index; ++i) {
    position = arguments.find(", ", position);
    if (position == std::string::npos) return std::nullopt;
    position += 2;
  }
  std::smatch file;
  std::string rest = arguments.substr(position);
  if (!std::regex_search(rest, file, descriptor) || file.position(0) != 0) return std::nullopt;
  return file[3].str();
}

// One traced call: its name, and each path argument made absolute with the folder that
// strace -y printed for the descriptor before it.
bool ParseCall(const std::string& line, TracedWrite& write) {
  static const std::regex call(R"(^([a-z0-9_]+)\((.*)\) += (-?\d+)(<([^>]*)>)?)");
  std::smatch match;
  if (!std::regex_search(line, match, call)) return false;
  const std::string name = match[1];
  const std::string arguments = match[2];
  if (match[3].str().front() == '-') return false;
  bool opening = name == "open" || name == "openat" || name == "openat2";
  if (auto found = descriptorCalls.find(name); found != descriptorCalls.end()) {
    auto file = DescriptorFile(arguments, found->second);
    // A copy to a pipe or a socket ("pipe:[12]") changes no file.
    if (!file || file->empty() || file->front() != '/') return false;
    write.paths.emplace_back(*file);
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
  // utimensat(fd, NULL, ...) and the like change the descriptor's own file.
  if (write.paths.empty()) {
    auto file = DescriptorFile(arguments, 0);
    if (!file) return false;
    write.paths.emplace_back(*file);
  }
  write.makesFolder = name == "mkdir" || name == "mkdirat";
  write.line = line;
  return true;
}

// The id of the thread or process a successful clone, clone3, fork or vfork made, and
// whether it is a thread of the caller's process.
struct Made {
  pid_t id = 0;
  bool thread = false;
};
std::optional<Made> MadeBy(const std::string& line) {
  static const std::regex call(R"(^(clone3?|v?fork)\((.*)\) += (\d+)$)");
  std::smatch match;
  if (!std::regex_match(line, match, call)) return std::nullopt;
  Made made;
  made.id = static_cast<pid_t>(std::stol(match[3].str()));
  made.thread = match[2].str().find("CLONE_THREAD") != std::string::npos;
  return made;
}

// The logs of one trace: each thread's or process's id with its log.
std::map<pid_t, fs::path> LogsOf(const fs::path& log) {
  std::map<pid_t, fs::path> logs;
  const std::string prefix = log.filename().string() + ".";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(log.parent_path(), error)) {
    std::string name = entry.path().filename().string();
    if (name.size() <= prefix.size() || name.rfind(prefix, 0) != 0) continue;
    std::string id = name.substr(prefix.size());
    if (id.find_first_not_of("0123456789") != std::string::npos) continue;
    logs[static_cast<pid_t>(std::stol(id))] = entry.path();
  }
  return logs;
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
  std::vector<std::string> command = {"strace"};
  for (auto& option : TraceOptions(log_)) command.push_back(std::move(option));
  command.insert(command.end(), {"-p", self});
  std::vector<char*> argv;
  for (auto& part : command) argv.push_back(part.data());
  argv.push_back(nullptr);
  strace_ = ::fork();
  if (strace_ == 0) {
    ::execvp("strace", argv.data());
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

std::vector<std::string> TraceOptions(const fs::path& log) {
  for (const auto& [id, file] : LogsOf(log)) fs::remove(file);
  return {"-qq", "-f", "-ff", "-y", "-z", "-s", "4096", "-e", TracedCalls(), "-o", log.string()};
}

std::vector<TracedWrite> ReadTracedWritesOfOneLog(const fs::path& file) {
  std::vector<TracedWrite> writes;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    TracedWrite write;
    if (ParseCall(line, write)) writes.push_back(std::move(write));
  }
  return writes;
}

std::vector<TracedWrite> ReadTracedWrites(const fs::path& log) {
  const auto logs = LogsOf(log);
  // Who made whom: the threads and processes strace found at the start were made by none
  // that it saw.
  std::map<pid_t, std::vector<Made>> madeBy;
  std::set<pid_t> made;
  for (const auto& [id, file] : logs) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      if (auto child = MadeBy(line)) {
        madeBy[id].push_back(*child);
        made.insert(child->id);
      }
    }
  }
  std::vector<pid_t> own;
  for (const auto& [id, file] : logs) {
    if (!made.contains(id)) own.push_back(id);
  }
  for (std::size_t i = 0; i < own.size(); ++i) {
    for (const auto& child : madeBy[own[i]]) {
      if (child.thread) own.push_back(child.id);
    }
  }
  std::vector<TracedWrite> writes;
  for (pid_t id : own) {
    auto found = logs.find(id);
    if (found == logs.end()) continue;
    for (auto& write : ReadTracedWritesOfOneLog(found->second)) writes.push_back(std::move(write));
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
