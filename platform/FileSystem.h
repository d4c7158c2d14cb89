// The file seam of the install engine and the codec: opening, reading, writing, copying
// between and removing files and making folders, and the target folder an installation
// writes into. Paths are UTF-8 with the platform's separator. Failures of an open file
// raise IoError with a kind the caller can act on; the yes/no queries never throw.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/Path.h"

namespace vorda {

enum class IoErrorKind {
  CannotOpen,  // a file cannot be opened or created (missing, in use, no permission)
  Read,        // reading or positioning failed
  Write,       // writing or closing failed
  DiskFull,    // writing failed for lack of space
};

class IoError : public std::runtime_error {
 public:
  IoError(IoErrorKind kind, std::string path, const std::string& message)
      : std::runtime_error(message), kind_(kind), path_(std::move(path)) {}

  IoErrorKind Kind() const { return kind_; }
  const std::string& Path() const { return path_; }

 private:
  IoErrorKind kind_;
  std::string path_;
};

// What stands at a name, a link itself rather than what it points to.
enum class EntryKind { Missing, File, Link, Folder, Other };

// A part of a path that a user other than the running one and the administrator controls,
// so that they could make the path lead elsewhere while a run works in it: a symbolic link
// of theirs, or a folder on the way that they may write into (and so swap the entry below
// it for a link).
struct ForeignPathPart {
  enum class Kind { Link, Folder };
  Kind kind = Kind::Folder;
  std::string path;  // the link or the folder, as reached with the links before it followed
};

class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to `size` bytes at the current position; returns the count, 0 at the end.
  virtual std::size_t Read(std::uint8_t* buffer, std::size_t size) = 0;
  virtual void Seek(std::uint64_t offset) = 0;
  virtual std::uint64_t Size() = 0;
  // The platform's own handle (a POSIX descriptor) for a copy the platform makes itself
  // from the current position; nothing for a file without one, or while bytes read ahead
  // are waiting, as the handle's position would then be past the file's.
  virtual std::optional<std::intptr_t> NativeHandle() { return std::nullopt; }
};

// Reads from the current position until `size` bytes are in or the file ends, as Read
// may give fewer bytes than asked before the end; returns the count, short only at the
// end. Failures raise IoError as Read does.
inline std::size_t ReadFully(InputFile& file, std::uint8_t* buffer, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    std::size_t got = file.Read(buffer + filled, size - filled);
    if (got == 0) break;
    filled += got;
  }
  return filled;
}

class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual void Write(const std::uint8_t* data, std::size_t size) = 0;
  // Flushes and closes; a failure to flush raises IoError. The destructor closes quietly.
  virtual void Close() = 0;
  // Hands everything written so far to the system, so that a process killed afterwards
  // leaves it in the file. A file that writes through has nothing to do.
  virtual void Flush() {}
  // Vouches that the file, once complete, holds `size` bytes whose CRC-32 is `crc`, bytes
  // the caller has checked against that checksum. A file that counts or checksums what goes
  // into it may then pass a copy on to the file beneath, which may copy inside the kernel,
  // instead of reading every byte itself. A file that only stores bytes has nothing to do.
  virtual void WillHold(std::uint64_t /*size*/, std::uint32_t /*crc*/) {}

  // Appends the next `size` bytes of `source`, fewer only where it ends, and returns how
  // many; the source's position moves past them. A platform may copy inside the kernel;
  // this one reads and writes a block at a time. Failures raise IoError as Read and
  // Write do.
  virtual std::uint64_t CopyFrom(InputFile& source, std::uint64_t size) {
    constexpr std::size_t BlockSize = 64 * 1024;
    auto block = std::make_unique_for_overwrite<std::uint8_t[]>(
        static_cast<std::size_t>(std::min<std::uint64_t>(size, BlockSize)));
    std::uint64_t copied = 0;
    while (copied < size) {
      auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size - copied, BlockSize));
      std::size_t got = source.Read(block.get(), want);
      if (got == 0) break;
      Write(block.get(), got);
      copied += got;
    }
    return copied;
  }
};

// Who a plain file is and when its contents last changed: two stamps taken of one name
// are equal only while nobody replaced or rewrote the file between them.
struct FileStamp {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  std::uint64_t size = 0;
  std::int64_t changed = 0;  // the platform's change time, in its own units
  bool operator==(const FileStamp&) const = default;
};

// The folder an installation writes into. Everything below it is reached relative to it
// and never through a symbolic link or junction that stands below it; links in the
// folder's own path, above it, are followed as the user set them up. `relative` is a
// checked name: components joined by the platform separator, none empty, "." or "..".
// A link where a folder is needed makes the operation fail; a link where a file goes is
// removed (the link, never what it points to) before the file is made.
class TargetFolder {
 public:
  virtual ~TargetFolder() = default;

  // Takes the exclusive lock of one installation into this folder, held until this
  // object goes; false when another run holds it.
  virtual bool Lock() = 0;

  // Raise IoError(CannotOpen) when the file cannot be opened or created.
  virtual std::unique_ptr<InputFile> OpenRead(const std::string& relative) = 0;
  // The file emptied, or made when missing.
  virtual std::unique_ptr<OutputFile> Create(const std::string& relative) = 0;
  // Always a new file: whatever file or link stands at the name is removed first.
  virtual std::unique_ptr<OutputFile> CreateNew(const std::string& relative) = 0;
  // CreateNew, and `spare`, a file this object made that is no longer needed, is gone
  // afterwards: a platform may rename it and empty it rather than free one file and
  // allocate another.
  virtual std::unique_ptr<OutputFile> CreateNewReusing(const std::string& spare,
                                                       const std::string& relative) {
    RemoveFile(spare);
    return CreateNew(relative);
  }
  // Makes one level; false when it could not be made (also when the folder exists). A
  // link, or anything else but a folder, where the folder goes raises IoError(CannotOpen):
  // nothing may be made through it, and nothing can be made below it.
  virtual bool CreateDirectory(const std::string& relative) = 0;
  // Removes only a file that this object created or emptied, and only while the name
  // still leads to it; false otherwise.
  virtual bool RemoveFile(const std::string& relative) = 0;

  // What stands at the name; a link is reported as a link and never followed.
  virtual EntryKind KindOf(const std::string& relative) = 0;
  // Removes the plain file or the link at the name, whoever made it: never a folder, never
  // what a link points to. False when nothing was removed.
  virtual bool RemoveEntry(const std::string& relative) = 0;
  // Removes the folder at the name only when it is empty and no link; false otherwise.
  virtual bool RemoveEmptyDirectory(const std::string& relative) = 0;
  // The stamp of the plain file at the name, a link not followed; nothing where no plain
  // file stands there or where the platform cannot tell (this default).
  virtual std::optional<FileStamp> StampOf(const std::string& relative) {
    (void)relative;
    return std::nullopt;
  }
  // Removes the plain file at the name only while it still has `stamp`: a file rewritten
  // or replaced since the stamp was taken stays. False when nothing was removed.
  virtual bool RemoveFileStamped(const std::string& relative, const FileStamp& stamp) {
    return StampOf(relative) == stamp && RemoveEntry(relative);
  }
  // Renames the plain file at `from` to `to`, replacing a plain file or link there, in one
  // step, so `to` always names a whole file; false when it could not be done.
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  // Whether the plain file at the name is one that Create would write into rather than
  // replace: not a link, the running user's own and with no other name. Only such a file
  // may be left in place as the installation's. This default, for test doubles without
  // owners or second names, asks KindOf.
  virtual bool OnlyOursToWrite(const std::string& relative) {
    return KindOf(relative) == EntryKind::File;
  }
  // Told that the file at the name is left as it is, as it already holds the `size` bytes
  // of CRC-32 `crc` that the installation would write. A folder that only stores files has
  // nothing to do; the log notes it.
  virtual void LeftUnchanged(const std::string& relative, std::uint64_t size, std::uint32_t crc) {
    (void)relative;
    (void)size;
    (void)crc;
  }
};

// A target folder that hands every call on to another: the base of the wrappers that
// watch or change a few calls (the log's, the tests' faults), so that a call added to
// TargetFolder reaches them as it is instead of being left to a forward written by hand.
class ForwardingTargetFolder : public TargetFolder {
 public:
  explicit ForwardingTargetFolder(std::unique_ptr<TargetFolder> inner) : inner_(std::move(inner)) {}

  bool Lock() override { return inner_->Lock(); }
  std::unique_ptr<InputFile> OpenRead(const std::string& relative) override {
    return inner_->OpenRead(relative);
  }
  std::unique_ptr<OutputFile> Create(const std::string& relative) override {
    return inner_->Create(relative);
  }
  std::unique_ptr<OutputFile> CreateNew(const std::string& relative) override {
    return inner_->CreateNew(relative);
  }
  std::unique_ptr<OutputFile> CreateNewReusing(const std::string& spare,
                                               const std::string& relative) override {
    return inner_->CreateNewReusing(spare, relative);
  }
  bool CreateDirectory(const std::string& relative) override {
    return inner_->CreateDirectory(relative);
  }
  bool RemoveFile(const std::string& relative) override { return inner_->RemoveFile(relative); }
  EntryKind KindOf(const std::string& relative) override { return inner_->KindOf(relative); }
  bool RemoveEntry(const std::string& relative) override { return inner_->RemoveEntry(relative); }
  bool RemoveEmptyDirectory(const std::string& relative) override {
    return inner_->RemoveEmptyDirectory(relative);
  }
  std::optional<FileStamp> StampOf(const std::string& relative) override {
    return inner_->StampOf(relative);
  }
  bool RemoveFileStamped(const std::string& relative, const FileStamp& stamp) override {
    return inner_->RemoveFileStamped(relative, stamp);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    return inner_->Rename(from, to);
  }
  bool OnlyOursToWrite(const std::string& relative) override {
    return inner_->OnlyOursToWrite(relative);
  }
  void LeftUnchanged(const std::string& relative, std::uint64_t size, std::uint32_t crc) override {
    inner_->LeftUnchanged(relative, size, crc);
  }

 protected:
  TargetFolder& Inner() { return *inner_; }

 private:
  std::unique_ptr<TargetFolder> inner_;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Raise IoError(CannotOpen) when the file cannot be opened or created.
  virtual std::unique_ptr<InputFile> OpenRead(const std::string& path) = 0;
  // Creates the file or empties an existing one.
  virtual std::unique_ptr<OutputFile> Create(const std::string& path) = 0;
  // Always a new file: whatever file stands at the name is removed first.
  virtual std::unique_ptr<OutputFile> CreateNew(const std::string& path) {
    RemoveFile(path);
    return Create(path);
  }
  // CreateNew, and the file at `spare` is gone afterwards (see TargetFolder).
  virtual std::unique_ptr<OutputFile> CreateNewReusing(const std::string& spare,
                                                       const std::string& path) {
    RemoveFile(spare);
    return CreateNew(path);
  }

  // The log of a run: made when missing, else emptied, and every Write reaches the file
  // at once, so a run that is killed keeps what it logged. Raises IoError(CannotOpen) when
  // the file cannot be made, and also, on a platform that can tell, when the name is a
  // symbolic link or a file that is not a plain file of the running user with one name:
  // a log never empties or writes another user's file. This default, for test doubles and
  // platforms without those checks, is Create.
  virtual std::unique_ptr<OutputFile> CreateLog(const std::string& path) { return Create(path); }

  virtual bool FileExists(const std::string& path) = 0;  // a file, not a folder
  virtual bool DirectoryExists(const std::string& path) = 0;
  // Makes one level; false when it could not be made (also when it exists).
  virtual bool CreateDirectory(const std::string& path) = 0;
  virtual bool RemoveFile(const std::string& path) = 0;

  // What stands at the path, its last component not followed when it is a link. This
  // default, for test doubles without links, asks FileExists and DirectoryExists.
  virtual EntryKind KindOf(const std::string& path) {
    if (DirectoryExists(path)) return EntryKind::Folder;
    return FileExists(path) ? EntryKind::File : EntryKind::Missing;
  }
  // Removes the folder only when it is empty and not a link; false otherwise.
  virtual bool RemoveEmptyDirectory(const std::string& path) = 0;
  // Renames the file at `from` to `to`, replacing a file there in one step.
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  // Whether two paths name the same folder or file, also through links above it or other
  // spellings; this default compares the paths as the file system tells names apart.
  virtual bool SameEntry(const std::string& a, const std::string& b) {
    return ComparablePath(a) == ComparablePath(b);
  }
  // The path of the folder or file at `path` with every link in it resolved, as the file
  // system names it; `path` itself when it cannot be told (nothing stands there). This
  // default, for test doubles without links, is `path`.
  virtual std::string ResolvedPath(const std::string& path) { return path; }
  // The first part of `path`, walked from the root with the links on it followed, that
  // another user controls (see ForeignPathPart); nothing when there is none. The folders
  // on the way are judged, and every link, at the end or on the way; the last component
  // itself only when it is a link, as what lies in the folder is reached without links
  // anyway. A part that does not exist yet ends the walk. This default, for test doubles
  // and platforms that hold every folder level open against swaps, finds none.
  virtual std::optional<ForeignPathPart> ForeignPartOf(const std::string& path) {
    (void)path;
    return std::nullopt;
  }

  // Raises IoError(CannotOpen) when the folder cannot be opened. The platforms give the
  // guarantees of TargetFolder; this default, for test doubles, reaches the contents by
  // path through this file system and locks nothing.
  virtual std::unique_ptr<TargetFolder> OpenTargetFolder(const std::string& path);
};

// A file system that hands every call to another, for a wrapper that changes or watches a
// few of them (the log's): a method added to FileSystem is forwarded here once, and every
// wrapper passes it on as it is.
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
    return inner_.OpenRead(path);
  }
  std::unique_ptr<OutputFile> Create(const std::string& path) override {
    return inner_.Create(path);
  }
  std::unique_ptr<OutputFile> CreateNew(const std::string& path) override {
    return inner_.CreateNew(path);
  }
  std::unique_ptr<OutputFile> CreateNewReusing(const std::string& spare,
                                               const std::string& path) override {
    return inner_.CreateNewReusing(spare, path);
  }
  std::unique_ptr<OutputFile> CreateLog(const std::string& path) override {
    return inner_.CreateLog(path);
  }
  bool FileExists(const std::string& path) override { return inner_.FileExists(path); }
  bool DirectoryExists(const std::string& path) override { return inner_.DirectoryExists(path); }
  bool CreateDirectory(const std::string& path) override { return inner_.CreateDirectory(path); }
  bool RemoveFile(const std::string& path) override { return inner_.RemoveFile(path); }
  EntryKind KindOf(const std::string& path) override { return inner_.KindOf(path); }
  bool RemoveEmptyDirectory(const std::string& path) override {
    return inner_.RemoveEmptyDirectory(path);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    return inner_.Rename(from, to);
  }
  bool SameEntry(const std::string& a, const std::string& b) override {
    return inner_.SameEntry(a, b);
  }
  std::string ResolvedPath(const std::string& path) override { return inner_.ResolvedPath(path); }
  std::optional<ForeignPathPart> ForeignPartOf(const std::string& path) override {
    return inner_.ForeignPartOf(path);
  }
  std::unique_ptr<TargetFolder> OpenTargetFolder(const std::string& path) override {
    return inner_.OpenTargetFolder(path);
  }

 protected:
  FileSystem& Inner() { return inner_; }

 private:
  FileSystem& inner_;
};

// `path` made absolute against the current folder, "." and ".." resolved by name and
// doubled separators dropped; `path` itself when the current folder cannot be told. Each
// platform's file system library defines it.
std::string AbsolutePath(const std::string& path);

namespace detail {

class PathTargetFolder : public TargetFolder {
 public:
  PathTargetFolder(FileSystem& files, std::string path) : files_(files), path_(std::move(path)) {}
  bool Lock() override { return true; }
  std::unique_ptr<InputFile> OpenRead(const std::string& relative) override {
    return files_.OpenRead(Join(relative));
  }
  std::unique_ptr<OutputFile> Create(const std::string& relative) override {
    return files_.Create(Join(relative));
  }
  std::unique_ptr<OutputFile> CreateNew(const std::string& relative) override {
    files_.RemoveFile(Join(relative));
    return files_.Create(Join(relative));
  }
  std::unique_ptr<OutputFile> CreateNewReusing(const std::string& spare,
                                               const std::string& relative) override {
    return files_.CreateNewReusing(Join(spare), Join(relative));
  }
  bool CreateDirectory(const std::string& relative) override {
    return files_.CreateDirectory(Join(relative));
  }
  bool RemoveFile(const std::string& relative) override {
    return files_.RemoveFile(Join(relative));
  }
  EntryKind KindOf(const std::string& relative) override { return files_.KindOf(Join(relative)); }
  bool RemoveEntry(const std::string& relative) override {
    EntryKind kind = KindOf(relative);
    return (kind == EntryKind::File || kind == EntryKind::Link) &&
           files_.RemoveFile(Join(relative));
  }
  bool RemoveEmptyDirectory(const std::string& relative) override {
    return files_.RemoveEmptyDirectory(Join(relative));
  }
  bool Rename(const std::string& from, const std::string& to) override {
    return files_.Rename(Join(from), Join(to));
  }

 private:
  std::string Join(const std::string& relative) const { return JoinPath(path_, relative); }

  FileSystem& files_;
  std::string path_;
};

}  // namespace detail

inline std::unique_ptr<TargetFolder> FileSystem::OpenTargetFolder(const std::string& path) {
  if (!DirectoryExists(path)) {
    throw IoError(IoErrorKind::CannotOpen, path, "cannot open the folder " + path);
  }
  return std::make_unique<detail::PathTargetFolder>(*this, path);
}

}  // namespace vorda
