// Installs the payload into the target folder: each chunk is cut out of the installer
// file into a temporary file beside its target, expanded into place, and the temporary
// file removed; folder entries are created. Shows progress and offers a retry when a
// file cannot be created. The target folder is locked for the whole copy, so a second
// run into the same folder stops before it writes; below the folder no link is followed.
#pragma once

#include <cstdint>
#include <string>

#include "payload/PayloadDirectory.h"

namespace vorda {

// Why the payload installation stopped, for a caller that reports an outcome.
enum class PayloadFailure {
  None,
  Cancelled,    // the user cancelled the question after a file could not be created
  CannotWrite,  // a temporary or a target file could not be created or written
  Damaged,      // the installer's chunks or names are damaged
  FolderBusy,   // another installation into the folder is running; nothing was written
};

// True when every entry has been handled; false when the installation must stop (a
// message has been shown). I/O failures of the installer file or a temporary file raise
// IoError.
// `failure`, when given, tells why it stopped.
bool InstallPayload(const PayloadDirectory& directory, const std::string& targetDirectory,
                    TLanguageCode language, Environment& environment,
                    PayloadFailure* failure = nullptr);

// The message of a second run into a folder that another installation is writing.
std::string FolderBusyMessage(TLanguageCode language);

// Copies `size` bytes at `offset` of InstallerFile into a new file at `tempPath`.
bool ExtractChunk(const std::string& tempPath, std::uint64_t offset, std::uint64_t size,
                  Environment& environment, PayloadFailure* failure = nullptr);

// Expands the source into the target (when `expand`), then deletes the source (when
// `deleteSource`). Returns the bytes written or a negative code of szdd::Expand.
std::int64_t ExpandFile(const std::string& sourcePath, const std::string& targetPath,
                        bool deleteSource, bool expand, FileSystem& files);

// The path with its last character replaced by "_" (one more "_" when it already ends so).
std::string TemporaryName(const std::string& path);

}  // namespace vorda
