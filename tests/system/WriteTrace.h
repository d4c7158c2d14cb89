// Watches this process's own file-system calls with strace while a whole installation
// runs, to prove that the installer writes nowhere but its target folder. strace attaches
// to this process only (no -f): the installed program it starts, and that program's
// children, are not the installer. Only calls that succeeded count.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vorda::testing {

struct TracedWrite {
  std::string line;                          // the call as strace wrote it
  std::vector<std::filesystem::path> paths;  // what it creates, writes, renames or removes
  bool makesFolder = false;                  // mkdir: a missing parent of the target is fine
};

class WriteTrace {
 public:
  // Starts strace and waits until it is attached; Problem() tells why when it is not.
  explicit WriteTrace(std::filesystem::path log);
  ~WriteTrace();
  WriteTrace(const WriteTrace&) = delete;
  WriteTrace& operator=(const WriteTrace&) = delete;

  bool Attached() const { return attached_; }
  const std::string& Problem() const { return problem_; }

  // Detaches strace and returns every traced call that changed the file system.
  std::vector<TracedWrite> Stop();

 private:
  std::filesystem::path log_;
  pid_t strace_ = -1;
  bool attached_ = false;
  std::string problem_;
};

// Every call in a log that `strace -y -e trace=%file` wrote for one process that changed
// the file system.
std::vector<TracedWrite> ReadTracedWrites(const std::filesystem::path& log);

// The writes that lie outside `target`: neither in it nor the making of one of its parents.
std::vector<std::string> WritesOutside(const std::vector<TracedWrite>& writes,
                                       const std::filesystem::path& target);
// The same with several folders allowed: each path of a write must lie in one of them.
std::vector<std::string> WritesOutside(const std::vector<TracedWrite>& writes,
                                       const std::vector<std::filesystem::path>& allowed);

}  // namespace vorda::testing
