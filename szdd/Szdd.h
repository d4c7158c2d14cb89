// The SZDD codec: the stand-in for the platform's LZ expand library, and the compressor
// the packer uses. All file access goes through the InputFile/OutputFile seam.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace vorda::szdd {

// How an expansion ended. Only CannotOpen leads the installer to offer a retry.
enum class ExpandStatus : std::uint8_t {
  Done,
  CannotOpen,   // a file cannot be opened or created
  ReadFailed,   // reading the source failed
  WriteFailed,  // writing or closing the target failed, for another reason than space
  DiskFull,     // writing the target failed for lack of space
  Damaged,      // the SZDD data is damaged or cut short
};

struct ExpandResult {
  ExpandStatus status = ExpandStatus::Done;
  std::uint64_t written = 0;  // bytes written to the target, also before a failure

  bool Succeeded() const { return status == ExpandStatus::Done; }
  friend bool operator==(const ExpandResult&, const ExpandResult&) = default;
};

// The result as the platform's LZ expand library reports it from LZCopy: the bytes
// written, or its negative error code (-1 for a file that cannot be opened, -3 for a read
// and -4 for a write failure; damaged data counts as a failed read).
std::int64_t LzCopyResult(const ExpandResult& result);

// Writes the expanded source into the target: an SZDD file is expanded, any other file is
// copied unchanged. Streams with a fixed buffer, and copies a file that is not SZDD with the
// target's CopyFrom (inside the kernel where the platform can); never throws IoError (it
// maps them to a status). Reads the source from its current position. A file that begins with the
// whole SZDD magic is SZDD: a header cut short, a mode other than "A" or data that ends before the
// declared length is Damaged; bytes after the declared length are ignored. Closes the target when
// all went well, so a failure to flush counts as a write failure; on failure the target keeps what
// was written so far and is left for its owner to close and remove.
ExpandResult Expand(InputFile& source, OutputFile& target);

// The expander's working memory, an input block and an output block with the window in
// front of it; only Expand touches the blocks. A caller that expands many files one after
// another keeps one and hands it to each expansion: fresh blocks for every file cost more
// in page faults than a small file takes to expand.
struct ExpandBuffers {
  ExpandBuffers();
  std::unique_ptr<std::uint8_t[]> input;
  std::unique_ptr<std::uint8_t[]> output;
};

// Expand with the caller's buffers.
ExpandResult Expand(InputFile& source, OutputFile& target, ExpandBuffers& buffers);

// Opens the source, creates or empties the target, and expands as Expand does; CannotOpen
// when either file cannot be opened or created. Both files are closed on return.
ExpandResult ExpandPath(FileSystem& files, const std::string& sourcePath,
                        const std::string& targetPath, ExpandBuffers& buffers);

enum class Parse { Optimal, Fast };

// Compresses `data` into a complete SZDD file (mode "A"); `lastNameChar` is the file
// name's last character, stored at offset 9. The output depends only on the arguments.
// Throws std::length_error for 4 GiB of data or more, which the header cannot declare.
std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> data, char lastNameChar,
                                   Parse parse = Parse::Optimal);

// The chunk a payload holds for `data`: its SZDD file, or `data` itself when SZDD would not
// make it smaller. Expand, like the system's LZ library, copies a file without the SZDD
// magic unchanged, so either form expands to `data`. A file that begins with the magic is
// always compressed, or it would be taken for SZDD; so is an empty one, as a chunk of no
// bytes is how a payload directory names a folder.
std::vector<std::uint8_t> CompressOrStore(std::span<const std::uint8_t> data, char lastNameChar,
                                          Parse parse = Parse::Optimal);

// Compresses the whole of `source` from its start, as Compress does with its bytes. The
// file is read straight into the compressor's search text, with no copy in between.
// Read failures raise IoError; 4 GiB of data or more raises std::length_error.
std::vector<std::uint8_t> CompressFile(InputFile& source, char lastNameChar,
                                       Parse parse = Parse::Optimal);

}  // namespace vorda::szdd
