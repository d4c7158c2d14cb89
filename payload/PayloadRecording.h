// What the payload installation tells whoever keeps the record of an installation: when
// the writing begins, which files already hold what would be written, each folder it made
// and each file it wrote or left as it was, and when every file is in place. Each call
// comes while the target folder is locked and is made through the folder, so the record is
// kept under the same lock and rules as the files. Begin and Finish may raise IoError,
// which ends the installation as a write failure.
#pragma once

#include <cstdint>
#include <string>

#include "payload/PayloadEntry.h"
#include "platform/FileSystem.h"

namespace vorda {

class PayloadRecording {
 public:
  virtual ~PayloadRecording() = default;
  virtual void Begin(TargetFolder& folder) = 0;
  virtual void FolderMade(const PayloadEntry& entry) = 0;
  // The temporary file of `entry` is about to be made at `temporary` (relative to the
  // folder), so that a run killed while it is there leaves its name.
  virtual void TemporaryAt(const PayloadEntry& entry, const std::string& temporary) = 0;
  virtual void FileWritten(const PayloadEntry& entry, std::uint64_t size, std::uint32_t crc) = 0;
  // Asked after Begin, before anything is written: whether the file of `entry` (which names
  // what its chunk expands to) may be left as it is because the earlier installation put it
  // there and it still holds exactly that. Such a file is then not written; FileWritten is
  // called for it at its turn all the same. A recording that knows no earlier installation
  // says no.
  virtual bool AlreadyInPlace(const PayloadEntry& entry) {
    (void)entry;
    return false;
  }
  virtual void FileLeftAsItIs(const PayloadEntry& entry) = 0;
  virtual void Finish(TargetFolder& folder) = 0;
};

}  // namespace vorda
