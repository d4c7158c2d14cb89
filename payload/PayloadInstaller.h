// Installs the payload into the target folder. The folder is opened once and locked for
// the whole copy, so a second run into it stops before it writes; below it no link is
// followed. Folder entries are made in turn. Each file's chunk goes into a temporary file
// beside its target (never named as one of the payload's files) and is expanded from there
// into the target; the temporary file is then handed on to the next file as its own, and
// the last one removed, as is any on every way out. A second thread reads the chunks of
// the files that fit its memory a few files ahead and expands them (payload/ReadAhead.h):
// the expander then reads that memory, not the temporary file; a larger file streams from
// the installer. A marked file is left as it is while the user keeps the product's data,
// and on an update a file the recording finds already in place (PayloadRecording::
// AlreadyInPlace) is left as it is, counted and recorded as if written.
// Shows progress and offers a retry when a target cannot be created; a cancel requested
// from outside (payload/CancelRequest.h) ends the copy at the next file or block, with
// no temporary file and no partly written target left. With state.Recording, each folder
// made and file written (its size and CRC-32) goes to the install record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "payload/PayloadDirectory.h"
#include "szdd/Szdd.h"

namespace vorda {

// Why the payload installation stopped, for a caller that reports an outcome.
enum class PayloadFailure {
  None,
  Cancelled,    // the user cancelled the retry question, or a cancel was requested
  CannotWrite,  // a temporary or a target file could not be created or written
  Damaged,      // the installer's chunks or names are damaged
  FolderBusy,   // another installation into the folder is running; nothing was written
};

// Walks the checked entries of `directory` (as ReadPayloadDirectory hands them over).
// True when every entry has been handled; false when the installation must stop (a
// message has been shown, but for a cancel requested from outside; `failure`, when given,
// tells why). Opens state.InstallerFile and closes it at the end; an early stop leaves it
// to the state. I/O failures of the installer file or a temporary file raise IoError.
bool InstallPayload(const PayloadArchive& directory, const std::string& targetDirectory,
                    TLanguageCode language, InstallState& state, Environment& environment,
                    PayloadFailure* failure = nullptr);

// The message of a second run into a folder that another installation is writing.
std::string FolderBusyMessage(TLanguageCode language);

// Copies `size` bytes at `offset` of state.InstallerFile (opened when it is not) into a
// new file at `tempPath`. `spare`, when given, names an earlier temporary file that is no
// longer needed: it is gone afterwards, reused for the new file where the file system can.
// `checkedCrc` is the chunk's CRC-32 when the chunk was checked against it: the new file is
// then vouched to hold it (OutputFile::WillHold), so that a file counting what is written
// lets the copy go on inside the kernel.
bool ExtractChunk(const std::string& tempPath, std::uint64_t offset, std::uint64_t size,
                  InstallState& state, Environment& environment, PayloadFailure* failure = nullptr,
                  const std::string& spare = {},
                  std::optional<std::uint32_t> checkedCrc = std::nullopt);

// What ExpandFile does with the source once the target is written.
enum class SourceAfterExpansion { Keep, Delete };
// Whether ExpandFile writes the target; a kept marked file is left with its content.
enum class TargetHandling { Expand, LeaveAsItIs };

// Expands the source into the target, or only checks that the source opens when the
// target is left as it is; then keeps or deletes the source. CannotOpen when a file
// cannot be opened or created. `buffers` is the expander's memory, kept across files.
szdd::ExpandResult ExpandFile(const std::string& sourcePath, const std::string& targetPath,
                              SourceAfterExpansion source, TargetHandling target, FileSystem& files,
                              szdd::ExpandBuffers& buffers);

// The path with its last character replaced by "_" (one more "_" when it already ends so).
std::string TemporaryName(const std::string& path);

}  // namespace vorda
