// Reads the chunks of the payload's files out of the installer and expands them into
// memory on a thread of its own, a few files ahead of the installation, so that the
// installing thread only makes and writes files while the next ones are decoded on the
// other core. Only this thread's own handle of the installer is read; it never touches the
// target folder or the screen. Everything it holds lies in one ring of memory allocated
// once, so the memory stays fixed however large the payload; a file too large for its share
// of the ring is left to the installing thread, which streams it from the installer.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <span>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Thread.h"
#include "szdd/Szdd.h"

namespace vorda {

struct ReadAheadJob {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  bool expand = true;  // false: the target is left as it is, so nothing is expanded
};

struct ReadAheadFile {
  bool held = false;                    // false: too large to hold, nothing was read
  std::span<const std::uint8_t> chunk;  // shorter than the job's size when the installer ended
  // What the expander is to read for the file: the chunk; or, where this thread expanded the
  // chunk whole and the expansion does not begin with the SZDD magic, that expansion, which
  // the expander copies as it is. Either expands to the file's content; the second spares the
  // installing thread the decoding.
  std::span<const std::uint8_t> source;
  std::exception_ptr error;  // reading the installer raised this; nothing follows

  bool Whole(const ReadAheadJob& job) const { return chunk.size() == job.size; }
};

// The ring's size, and the most one file's chunk and expansion may take of it.
inline constexpr std::size_t ReadAheadRing = 4 * 1024 * 1024;
inline constexpr std::size_t ReadAheadPerFile = 3 * 1024 * 1024;

class ReadAhead {
 public:
  // Works through `jobs` in order on `installer`, a handle of its own.
  ReadAhead(std::unique_ptr<InputFile> installer, std::vector<ReadAheadJob> jobs);
  // Stops the thread and waits for it.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next job's file, in the order of the jobs; waits until it is ready. What it refers
  // to stays valid until the next call, which hands its memory back. Called at most once
  // per job.
  const ReadAheadFile& Next();

 private:
  // A file's place in the ring: `gap` bytes left unused at the ring's end before it, when
  // it had to start over at the front.
  struct Slot {
    std::size_t offset = 0;
    std::size_t gap = 0;
    std::size_t size = 0;
  };
  struct Ready {
    ReadAheadFile file;
    Slot slot;
  };

  void Run();
  // Fills `ready`; its slot, once taken, stays in it also when reading raises.
  void Prepare(const ReadAheadJob& job, Ready& ready);
  // Waits for `size` contiguous bytes of the ring; false when stopping.
  bool Allocate(std::size_t size, Slot& slot);

  std::unique_ptr<InputFile> installer_;
  std::vector<ReadAheadJob> jobs_;
  szdd::ExpandBuffers buffers_;
  std::unique_ptr<std::uint8_t[]> ring_;

  Mutex mutex_;
  ConditionVariable changed_;
  std::deque<Ready> ready_;  // guarded by mutex_, as is everything below but current_
  std::size_t head_ = 0;     // where the next slot may start
  std::size_t tail_ = 0;     // where the oldest slot in use starts (after its gap)
  std::size_t used_ = 0;     // bytes of the slots in use, gaps included
  bool stop_ = false;
  Ready current_;  // the file handed out last; the installing thread's alone

  Thread thread_;  // last: starts once everything it uses is made
};

}  // namespace vorda
