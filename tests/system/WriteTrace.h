// Watches file-system calls with strace while a whole installation runs, to prove that the
// installer writes nowhere but where it may. strace follows every thread of the traced
// program (the read-ahead and any later worker write as much as the main thread), and
// writes one log per thread or process; only the traced program's own threads count: a
// process it starts (the installed product, and that program's children) is not the
// installer, though strace follows it too. Only calls that succeeded count.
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

// strace's options for a trace that ReadTracedWrites reads, its logs beginning with `log`
// ("LOG.PID" for each thread and process). Logs of an earlier trace of that name are
// removed first.
std::vector<std::string> TraceOptions(const std::filesystem::path& log);

// Traces this process, every thread of it, while it lives.
class WriteTrace {
 public:
  // Starts strace and waits until it is attached; Problem() tells why when it is not.
  explicit WriteTrace(std::filesystem::path log);
  ~WriteTrace();
  WriteTrace(const WriteTrace&) = delete;
  WriteTrace& operator=(const WriteTrace&) = delete;

  bool Attached() const { return attached_; }
  const std::string& Problem() const { return problem_; }

  // Detaches strace and returns every traced call of this process that changed the file
  // system.
  std::vector<TracedWrite> Stop();

 private:
  std::filesystem::path log_;
  pid_t strace_ = -1;
  bool attached_ = false;
  std::string problem_;
};

// Every call that changed the file system in the logs `strace -ff -o LOG` wrote with
// TraceOptions(LOG), of the traced program's threads only: those strace found at the start,
// and those they made with CLONE_THREAD; not the processes they started.
std::vector<TracedWrite> ReadTracedWrites(const std::filesystem::path& log);

// The calls of one thread's log that changed the file system.
std::vector<TracedWrite> ReadTracedWritesOfOneLog(const std::filesystem::path& file);

// The writes that lie outside `target`: neither in it nor the making of one of its parents.
std::vector<std::string> WritesOutside(const std::vector<TracedWrite>& writes,
                                       const std::filesystem::path& target);
// The same with several places allowed: each path of a write must lie in one of them (or
// be one of them: a log file).
std::vector<std::string> WritesOutside(const std::vector<TracedWrite>& writes,
                                       const std::vector<std::filesystem::path>& allowed);

}  // namespace vorda::testing
