// Reads the chunks of the payload's files out of the installer and expands them into
// memory on a thread of its own, a few files ahead of the installation, so that the
// installing thread only makes and writes files while the next ones are decoded on the
// other core. Only this thread's own handle of the installer is read; it never touches the
// target folder or the screen. What it holds stays within a fixed budget: a file too large
// for it is left to the installing thread, which streams it from the installer as before.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"
#include "szdd/Szdd.h"

namespace vorda {

struct ReadAheadJob {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  bool expand = true;  // false: the target is left as it is, so nothing is expanded
};

struct ReadAheadFile {
  bool held = false;                   // false: too large to hold, nothing was read
  std::vector<std::uint8_t> chunk;     // shorter than the job's size when the installer ended first
  bool stored = false;                 // the chunk is no SZDD file and is its own expansion
  std::vector<std::uint8_t> expanded;  // the expansion of an SZDD chunk, as far as it went
  szdd::ExpandStatus status = szdd::ExpandStatus::Done;  // how that expansion ended
  std::exception_ptr error;  // reading the installer raised this; nothing follows

  bool Whole(const ReadAheadJob& job) const { return chunk.size() == job.size; }
  // What the target is to hold, when the file is held and expanded.
  const std::vector<std::uint8_t>& Expansion() const { return stored ? chunk : expanded; }
};

// At most this many bytes of chunks and expansions are held at a time, and a file whose
// chunk and expansion together take more than PerFile is not held.
inline constexpr std::size_t ReadAheadBudget = 4 * 1024 * 1024;
inline constexpr std::size_t ReadAheadPerFile = 1024 * 1024;

class ReadAhead {
 public:
  // Works through `jobs` in order on `installer`, a handle of its own.
  ReadAhead(std::unique_ptr<InputFile> installer, std::vector<ReadAheadJob> jobs);
  // Stops the thread and waits for it.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next job's file, in the order of the jobs; waits until it is ready. Called at most
  // once per job.
  ReadAheadFile Next();

 private:
  void Run();
  ReadAheadFile Prepare(const ReadAheadJob& job);

  std::unique_ptr<InputFile> installer_;
  std::vector<ReadAheadJob> jobs_;
  szdd::ExpandBuffers buffers_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<ReadAheadFile> ready_;  // guarded by mutex_, as are the two below
  std::size_t held_ = 0;             // bytes of the files in ready_
  bool stop_ = false;

  std::thread thread_;  // last: starts once everything it uses is made
};

}  // namespace vorda
