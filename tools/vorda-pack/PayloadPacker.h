// Builds installer files: the stub, the chunks in directory order (SZDD, or the file as it
// is when SZDD would not make it smaller) and the trailer, written to a temporary file
// beside the output, read back with the installer's own reader, every chunk checked, and
// only then renamed into place with the run bit. A failed pack leaves nothing behind.
// Failures are reported as a text for the user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "szdd/Szdd.h"

namespace vorda::pack {

struct PackEntry {
  std::string name;  // UTF-8, "\" between folders, without the marking "?"
  bool folder = false;
  bool marked = false;
  std::filesystem::path source;  // files only
};

struct PackOptions {
  std::filesystem::path output;
  std::filesystem::path stub;
  szdd::Parse parse = szdd::Parse::Optimal;
  bool progress = false;       // draw progress on standard error
  std::string productVersion;  // written into the directory when not empty
};

// The entries of a folder tree: every sub-folder before its contents, names sorted
// bytewise in each folder; files matching a `keep` pattern (shell wildcards, matched
// against the relative path with "/" and against the file name) are marked.
bool CollectFolder(const std::filesystem::path& root, const std::vector<std::string>& keep,
                   std::vector<PackEntry>& entries, std::string& error);

// The entries listed in a manifest: "dir NAME" and "file NAME SOURCE" lines, "#" comments,
// a leading "?" on a file's NAME marks it. Fields are separated by tabs when the line
// holds one, by spaces otherwise; SOURCE is relative to the manifest's folder.
bool ReadManifest(const std::filesystem::path& manifest, std::vector<PackEntry>& entries,
                  std::string& error);

// The stored (Windows-1252) name of an entry, "?" in front when marked; false with
// `error` set for a name the installer could not read back or would refuse.
bool StoredName(const PackEntry& entry, std::string& stored, std::string& error);

// Writes the installer, refusing first what either platform's installer could not read
// or install: more entries than it reads, a name it refuses, a folder's entry after its
// contents, a name that is both a folder and a file.
bool WriteInstaller(const PackOptions& options, const std::vector<PackEntry>& entries,
                    std::string& error);

}  // namespace vorda::pack
