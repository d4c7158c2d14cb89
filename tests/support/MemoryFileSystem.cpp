/*
 * Keeps files as strings by path and hands out readers and writers that refer back to the file
 * system, which must therefore outlive them. A reader works on a copy taken when it was opened,
 * while a writer appends straight to the stored file, so its bytes can be seen before Close(). The
 * fault counters and the count of bytes written are shared by the open files.
 */
#include "tests/support/MemoryFileSystem.h"

#include "platform/Path.h"

#include <algorithm>
#include <cstring>

namespace vorda::testing {

class MemoryFileSystem::Input : public InputFile {
 public:
  Input(MemoryFileSystem& owner, std::string path, std::string bytes)
      : owner_(owner), path_(std::move(path)), bytes_(std::move(bytes)) {}

  std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
    owner_.BeforeRead(path_);
    std::size_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    // With 10 bytes left, a readPiece of 4 and a buffer of 8, the reads give 4, 4, 2 and then 0
    // for the end.
    std::size_t count = std::min({size, owner_.readPiece, left});
    if (count > 0) std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return count;
  }
  void Seek(std::uint64_t offset) override {
    // Clamped while still 64 bits wide, so a huge offset lands at the end instead of being cut to
    // a small one.
    position_ = static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes_.size()));
  }
  std::uint64_t Size() override {
    // Only the size told changes; Read() still ends where the bytes do.
    auto reported = owner_.reportedSizes_.find(path_);
    return reported != owner_.reportedSizes_.end() ? reported->second : bytes_.size();
  }

 private:
  MemoryFileSystem& owner_;
  std::string path_;
  std::string bytes_;  // as the file was when it was opened
  std::size_t position_ = 0;
};

class MemoryFileSystem::Output : public OutputFile {
 public:
  Output(MemoryFileSystem& owner, std::string path) : owner_(owner), path_(std::move(path)) {}

  void Write(const std::uint8_t* data, std::size_t size) override {
    owner_.BeforeWrite(path_, size);
    // The count never goes down, not even when a file is removed or emptied. With a disk of 100
    // and 90 written, a write of 10 passes; one of 11 throws and stores nothing.
    if (owner_.diskSize && owner_.written_ + size > *owner_.diskSize) {
      throw IoError(IoErrorKind::DiskFull, path_, "cannot write " + path_ + ": disk full");
    }
    owner_.written_ += size;
    if (size > 0) owner_.files[path_].append(reinterpret_cast<const char*>(data), size);
  }

  void Close() override {
    // A fault here leaves the path out of closed_, so Closed() stays false.
    owner_.BeforeClose(path_);
    owner_.closed_.insert(path_);
  }

 private:
  MemoryFileSystem& owner_;
  std::string path_;
};

void MemoryFileSystem::Put(const std::string& path, std::span<const std::uint8_t> bytes) {
  files[path].assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::vector<std::uint8_t> MemoryFileSystem::Bytes(const std::string& path) const {
  auto found = files.find(path);
  if (found == files.end()) return {};
  return {found->second.begin(), found->second.end()};
}

std::unique_ptr<InputFile> MemoryFileSystem::OpenRead(const std::string& path) {
  auto found = files.find(path);
  if (found == files.end()) {
    throw IoError(IoErrorKind::CannotOpen, path, "cannot open " + path + ": no such file");
  }
  return std::make_unique<Input>(*this, path, found->second);
}

std::unique_ptr<OutputFile> MemoryFileSystem::Create(const std::string& path) {
  // Called before anything changes, so a check that throws leaves the old file as it was.
  if (beforeWrite) beforeWrite(path);
  files[path].clear();
  closed_.erase(path);
  return std::make_unique<Output>(*this, path);
}

bool MemoryFileSystem::CreateDirectory(const std::string& path) {
  if (beforeWrite) beforeWrite(path);
  return folders.insert(path).second;
}

EntryKind MemoryFileSystem::KindOf(const std::string& path) {
  if (links.contains(path)) return EntryKind::Link;
  if (folders.contains(path)) return EntryKind::Folder;
  return files.contains(path) ? EntryKind::File : EntryKind::Missing;
}

bool MemoryFileSystem::RemoveEmptyDirectory(const std::string& path) {
  if (!folders.contains(path)) return false;
  const std::string inside = JoinPath(path, "");
  auto holds = [&](const auto& names) {
    // Names are sorted, so those beginning with `inside` stand together from this position on, and
    // looking at the first one is enough.
    auto next = names.lower_bound(inside);
    return next != names.end() && next->first.compare(0, inside.size(), inside) == 0;
  };
  auto nextFolder = folders.lower_bound(inside);
  if (holds(files) || holds(links) ||
      (nextFolder != folders.end() && nextFolder->compare(0, inside.size(), inside) == 0)) {
    return false;
  }
  return folders.erase(path) != 0;
}

// Moves files only: a folder or a link as the source gives false, as does a folder at the target.
// A file or link at the target is replaced.
bool MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  auto file = files.find(from);
  if (file == files.end() || folders.contains(to)) return false;
  if (beforeWrite) beforeWrite(to);
  // The bytes are taken out before the old entry goes, so renaming a file to its own path keeps
  // it.
  std::string bytes = std::move(file->second);
  files.erase(file);
  links.erase(to);
  files[to] = std::move(bytes);
  return true;
}

}  // namespace vorda::testing
