// The SZDD codec: the stand-in for the platform's LZ expand library, and the compressor
// the packer uses. All file access goes through the InputFile/OutputFile seam.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace vorda::szdd {

// Results of Expand below zero. Only CannotOpen leads the installer to offer a retry.
inline constexpr std::int64_t CannotOpen = -1;   // a file cannot be opened or created
inline constexpr std::int64_t ReadFailed = -2;   // reading the source failed
inline constexpr std::int64_t WriteFailed = -3;  // writing the target failed (disk full too)
inline constexpr std::int64_t Damaged = -4;      // the SZDD data is damaged or cut short

// Writes the expanded source into the target: an SZDD file is expanded, any other file is
// copied unchanged. Returns the number of bytes written, or one of the codes above.
// Streams with a fixed buffer, and copies a file that is not SZDD with the target's CopyFrom
// (inside the kernel where the platform can); never throws IoError (it maps them to codes).
// Reads the source from its current position. A file that begins with the whole SZDD magic
// is SZDD: a header cut short, a mode other than "A" or data that ends before the declared
// length is Damaged; bytes after the declared length are ignored. Closes the target when
// all went well, so a failure to flush counts as WriteFailed; on failure the target keeps
// what was written so far and is left for its owner to close and remove.
std::int64_t Expand(InputFile& source, OutputFile& target);

// Opens the source, creates or empties the target, and expands as Expand does; CannotOpen
// when either file cannot be opened or created.
std::int64_t ExpandPath(FileSystem& files, const std::string& sourcePath,
                        const std::string& targetPath);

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
