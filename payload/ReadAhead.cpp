#include "payload/ReadAhead.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "szdd/SzddHeader.h"

namespace vorda {
namespace {

class SpanInputFile : public InputFile {
 public:
  explicit SpanInputFile(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
    std::size_t count = std::min(size, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return count;
  }
  void Seek(std::uint64_t offset) override {
    position_ = static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes_.size()));
  }
  std::uint64_t Size() override { return bytes_.size(); }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t position_ = 0;
};

class VectorOutputFile : public OutputFile {
 public:
  explicit VectorOutputFile(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  void Write(const std::uint8_t* data, std::size_t size) override {
    bytes_.insert(bytes_.end(), data, data + size);
  }
  void Close() override {}

 private:
  std::vector<std::uint8_t>& bytes_;
};

std::size_t HeldBytes(const ReadAheadFile& file) {
  return file.chunk.size() + file.expanded.size();
}

}  // namespace

ReadAhead::ReadAhead(std::unique_ptr<InputFile> installer, std::vector<ReadAheadJob> jobs)
    : installer_(std::move(installer)), jobs_(std::move(jobs)), thread_([this] { Run(); }) {}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

ReadAheadFile ReadAhead::Next() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !ready_.empty(); });
  ReadAheadFile file = std::move(ready_.front());
  ready_.pop_front();
  held_ -= HeldBytes(file);
  lock.unlock();
  changed_.notify_all();
  return file;
}

void ReadAhead::Run() {
  for (const ReadAheadJob& job : jobs_) {
    {
      // Room for one more file of the largest size held keeps the total within budget.
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stop_ || held_ + ReadAheadPerFile <= ReadAheadBudget; });
      if (stop_) return;
    }
    ReadAheadFile file;
    try {
      file = Prepare(job);
    } catch (...) {
      file = ReadAheadFile{};
      file.error = std::current_exception();
    }
    const bool failed = file.error != nullptr;
    {
      std::lock_guard lock(mutex_);
      held_ += HeldBytes(file);
      ready_.push_back(std::move(file));
    }
    changed_.notify_all();
    if (failed) return;
  }
}

ReadAheadFile ReadAhead::Prepare(const ReadAheadJob& job) {
  ReadAheadFile file;
  if (job.size > ReadAheadPerFile) return file;
  file.chunk.resize(static_cast<std::size_t>(job.size));
  installer_->Seek(job.offset);
  std::size_t filled = 0;
  while (filled < file.chunk.size()) {
    std::size_t got = installer_->Read(file.chunk.data() + filled, file.chunk.size() - filled);
    if (got == 0) break;
    filled += got;
  }
  file.chunk.resize(filled);
  file.held = true;
  if (!job.expand || !file.Whole(job)) return file;

  szdd::ParsedHeader parsed = szdd::ParseHeader(file.chunk);
  if (parsed.status == szdd::HeaderStatus::NotSzdd) {
    file.stored = true;
    return file;
  }
  if (parsed.status == szdd::HeaderStatus::Valid &&
      parsed.header.expandedLength > ReadAheadPerFile - file.chunk.size()) {
    return ReadAheadFile{};  // too large to hold: streamed by the installing thread
  }
  // An invalid header expands to nothing but its status; a valid one declares the size.
  file.expanded.reserve(parsed.status == szdd::HeaderStatus::Valid ? parsed.header.expandedLength
                                                                   : 0);
  SpanInputFile source(file.chunk);
  VectorOutputFile target(file.expanded);
  file.status = szdd::Expand(source, target, buffers_).status;
  return file;
}

}  // namespace vorda
