#include "payload/ReadAhead.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/MemoryInputFile.h"
#include "szdd/SzddHeader.h"

namespace vorda {
namespace {

// The expander never writes past the length its header declares, which is the room given.
class SpanOutputFile : public OutputFile {
 public:
  explicit SpanOutputFile(std::span<std::uint8_t> room) : room_(room) {}
  void Write(const std::uint8_t* data, std::size_t size) override {
    if (size > room_.size() - written_) {
      throw IoError(IoErrorKind::Write, {}, "an expansion longer than its header declares");
    }
    std::memcpy(room_.data() + written_, data, size);
    written_ += size;
  }
  void Close() override {}
  std::size_t Written() const { return written_; }

 private:
  std::span<std::uint8_t> room_;
  std::size_t written_ = 0;
};

}  // namespace

ReadAhead::ReadAhead(std::unique_ptr<InputFile> installer, std::vector<ReadAheadJob> jobs)
    : installer_(std::move(installer)),
      jobs_(std::move(jobs)),
      ring_(std::make_unique_for_overwrite<std::uint8_t[]>(ReadAheadRing)),
      thread_([](void* self) { static_cast<ReadAhead*>(self)->Run(); }, this) {}

ReadAhead::~ReadAhead() {
  {
    MutexLock lock(mutex_);
    stop_ = true;
  }
  changed_.NotifyAll();
  thread_.Join();
}

const ReadAheadFile& ReadAhead::Next() {
  MutexLock lock(mutex_);
  // The file before is done with: its slot, the oldest in use, goes back to the ring.
  if (current_.slot.size > 0) {
    tail_ = current_.slot.offset + current_.slot.size;
    used_ -= current_.slot.gap + current_.slot.size;
  }
  current_ = Ready{};
  changed_.NotifyAll();
  changed_.Wait(lock, [this] { return !ready_.empty(); });
  current_ = std::move(ready_.front());
  ready_.pop_front();
  return current_.file;
}

bool ReadAhead::Allocate(std::size_t size, Slot& slot) {
  MutexLock lock(mutex_);
  for (;;) {
    if (stop_) return false;
    if (used_ == 0) head_ = tail_ = 0;
    if (size == 0) {
      slot = Slot{head_, 0, 0};
      return true;
    }
    // Free are [head_, end) and [0, tail_) while the slots in use do not wrap, else
    // [head_, tail_); used_ tells an empty ring from a full one where head_ == tail_.
    const bool wrapped = head_ < tail_ || (head_ == tail_ && used_ != 0);
    if (!wrapped && ReadAheadRing - head_ >= size) {
      slot = Slot{head_, 0, size};
    } else if (!wrapped && tail_ >= size) {
      slot = Slot{0, ReadAheadRing - head_, size};
    } else if (wrapped && tail_ - head_ >= size) {
      slot = Slot{head_, 0, size};
    } else {
      changed_.Wait(lock);
      continue;
    }
    head_ = slot.offset + slot.size;
    used_ += slot.gap + slot.size;
    return true;
  }
}

void ReadAhead::Run() {
  for (const ReadAheadJob& job : jobs_) {
    Ready ready;
    try {
      Prepare(job, ready);
    } catch (...) {
      // A read failure; the slot, if any, goes back with the file that reports it.
      ready.file = ReadAheadFile{};
      ready.file.error = std::current_exception();
    }
    const bool failed = ready.file.error != nullptr;
    {
      MutexLock lock(mutex_);
      if (stop_) return;
      ready_.push_back(std::move(ready));
    }
    changed_.NotifyAll();
    if (failed) return;
  }
}

void ReadAhead::Prepare(const ReadAheadJob& job, Ready& ready) {
  ReadAheadFile& file = ready.file;
  if (job.size > ReadAheadPerFile) return;
  const auto chunkSize = static_cast<std::size_t>(job.size);

  // The header tells how much room the expansion needs before the chunk is placed.
  std::uint8_t header[szdd::HeaderSize];
  installer_->Seek(job.offset);
  const std::size_t headerSize =
      ReadFully(*installer_, header, std::min(chunkSize, szdd::HeaderSize));
  const szdd::ParsedHeader parsed = szdd::ParseHeader({header, headerSize});
  std::size_t expansionSize = 0;
  if (job.expand && parsed.status == szdd::HeaderStatus::Valid) {
    if (parsed.header.expandedLength > ReadAheadPerFile - chunkSize) return;
    expansionSize = parsed.header.expandedLength;
  }
  if (!Allocate(chunkSize + expansionSize, ready.slot)) return;

  std::uint8_t* place = ring_.get() + ready.slot.offset;
  std::memcpy(place, header, headerSize);
  std::size_t filled = headerSize;
  if (headerSize == std::min(chunkSize, szdd::HeaderSize)) {
    filled += ReadFully(*installer_, place + headerSize, chunkSize - headerSize);
  }
  file.held = true;
  file.chunk = {place, filled};
  file.source = file.chunk;
  // A stored chunk is its own expansion; a damaged one is left for the installing thread
  // to find damaged.
  if (!job.expand || filled != chunkSize || parsed.status != szdd::HeaderStatus::Valid) return;
  MemoryInputFile source(file.chunk);
  SpanOutputFile target({place + chunkSize, expansionSize});
  if (szdd::Expand(source, target, buffers_).status != szdd::ExpandStatus::Done) return;
  const std::span<const std::uint8_t> expansion(place + chunkSize, target.Written());
  if (szdd::ParseHeader(expansion).status == szdd::HeaderStatus::NotSzdd) file.source = expansion;
}

}  // namespace vorda
