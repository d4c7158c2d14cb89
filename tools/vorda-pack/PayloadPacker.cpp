/*
 * Turns a folder or a manifest into a self-extracting installer. CollectFolder or ReadManifest
 * fills a list of entries; WriteInstaller checks that list as a whole, then writes the stub, one
 * chunk for each file and the directory text. The trailer entries run parallel to the list, index
 * for index, and take up the sizes and checksums as the chunks are written. All of it goes to a
 * temporary output, which is read back and compared with the trailer before it takes the final
 * name. Problems found on the way come back as false with a message in error.
 */
#include "tools/vorda-pack/PayloadPacker.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

#include "payload/ChunkCheck.h"
#include "payload/Crc32.h"
#include "payload/PayloadArchive.h"
#include "payload/PayloadEntry.h"
#include "payload/TrailerWriter.h"
#include "payload/Windows1252.h"
#include "tools/vorda-pack/TemporaryOutput.h"
#include "tools/vorda-pack/ToolPlatform.h"
#include "tools/vorda-pack/Wildcard.h"

namespace vorda::pack {
namespace {

namespace fs = std::filesystem;

// The installer reads every offset as a signed 32-bit number.
constexpr std::uint64_t LargestInstaller = std::numeric_limits<std::int32_t>::max();
constexpr std::uint64_t LargestFile = std::numeric_limits<std::uint32_t>::max();

// Reads errno, so it has to be called directly after the operation that failed, before another
// call can change the value.
std::string SystemError(const std::string& what, const fs::path& path) {
  return what + " " + Utf8Of(path) + ": " + std::strerror(errno);
}

bool MatchesAny(const std::vector<std::string>& patterns, const std::string& relative) {
  std::string base = relative.substr(relative.find_last_of('/') + 1);
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
    return WildcardMatch(pattern, relative) || WildcardMatch(pattern, base);
  });
}

// Walks the tree depth first and enters each folder ahead of its contents. Two forms of a name are
// kept: name, joined with "\" for the installer, and relative, with "/" for the patterns.
bool CollectInto(const fs::path& root, const fs::path& folder, const std::string& prefix,
                 const std::vector<std::string>& keep, std::vector<PackEntry>& entries,
                 std::string& error) {
  std::vector<fs::directory_entry> children;
  std::error_code code;
  // The error code ends the loop just as the end of the folder does, so it must be looked at
  // afterwards; otherwise a folder read halfway would be packed as if it were complete.
  for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
    children.push_back(*it);
  }
  if (code) {
    error = "cannot read folder " + Utf8Of(folder) + ": " + code.message();
    return false;
  }
  // A directory iterator promises no order. Comparing the UTF-8 bytes gives the same sequence on
  // each run, with "Zebra" before "apple" because capitals have the lower codes.
  std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
    return Utf8Of(a.path().filename()) < Utf8Of(b.path().filename());
  });
  for (const auto& child : children) {
    std::string component = Utf8Of(child.path().filename());
    // Linux allows a backslash inside a file name, but in an installer "a\b" would mean a file b
    // in a folder a.
    if (component.find('\\') != std::string::npos) {
      error = "cannot pack " + Utf8Of(child.path()) + ": \"\\\" separates folders in an installer";
      return false;
    }
    std::string name = prefix.empty() ? component : prefix + "\\" + component;
    std::string relative = GenericUtf8Of(fs::relative(child.path(), root));
    // Must come before the plain folder test, since is_directory follows links and would walk into
    // the target, possibly in a circle. A link to a regular file passes, and the contents it
    // points to are packed.
    if (child.is_symlink() && child.is_directory()) {
      error = "cannot pack " + Utf8Of(child.path()) + ": a link to a folder";
      return false;
    }
    if (child.is_directory()) {
      entries.push_back({name, true, false, {}});
      if (!CollectInto(root, child.path(), name, keep, entries, error)) return false;
    } else if (child.is_regular_file()) {
      entries.push_back({name, false, MatchesAny(keep, relative), child.path()});
    } else {
      error = "cannot pack " + Utf8Of(child.path()) + ": neither a file nor a folder";
      return false;
    }
  }
  return true;
}

// One tab anywhere makes tabs the only separator of the line, so names can hold spaces: "file",
// "My App.exe" and "bin/app" joined by tabs give three fields. Empty pieces are dropped, so
// repeated separators do no harm and no field returned is empty.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  char separator = line.find('\t') != std::string::npos ? '\t' : ' ';
  std::size_t pos = 0;
  while (pos <= line.size()) {
    std::size_t end = line.find(separator, pos);
    if (end == std::string::npos) end = line.size();
    if (end > pos) fields.push_back(line.substr(pos, end - pos));
    pos = end + 1;
  }
  return fields;
}

bool ReadWholeFile(const fs::path& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = SystemError("cannot open", path);
    return false;
  }
  in.seekg(0, std::ios::end);
  auto size = static_cast<std::uint64_t>(in.tellg());
  // Tested before the buffer is sized, so that a file whose length does not fit 32 bits is refused
  // without asking for the memory.
  if (size > LargestFile) {
    error = "cannot pack " + Utf8Of(path) + ": larger than 4 GB";
    return false;
  }
  in.seekg(0);
  bytes.resize(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (!in) {
    error = SystemError("cannot read", path);
    return false;
  }
  return true;
}

// Reads the written file back as the installer will and checks every chunk.
bool VerifyWritten(const std::string& path, const std::vector<TrailerEntry>& written,
                   std::string& error) {
  auto file = NewFileSystem()->OpenRead(path);
  std::string fault;
  auto archive = ReadPayloadArchive(*file, fault);
  if (!archive || !VerifyChunkChecksums(*file, *archive, fault)) {
    error = "the written installer does not read back: " + fault;
    return false;
  }
  if (archive->entries.size() != written.size()) {
    error = "the written installer reads back " + std::to_string(archive->entries.size()) +
            " entries instead of " + std::to_string(written.size());
    return false;
  }
  for (std::size_t i = 0; i < written.size(); ++i) {
    const auto& entry = archive->entries[i];
    // The archive keeps the mark apart from the name, while the trailer has it in front: marked
    // with "data.ini" must be joined to "?data.ini" again before the two can be compared.
    std::string stored = (entry.marked ? "?" : "") + entry.storedName;
    if (stored != written[i].name || entry.size != written[i].size ||
        entry.expanded != written[i].expanded) {
      error = "the written installer reads back entry " + std::to_string(i + 1) + " differently";
      return false;
    }
    // Matching numbers do not show that the contents can be unpacked, so each entry's chunk is
    // checked as well.
    auto check = CheckChunk(*file, entry);
    if (!check.ok) {
      error = "the written installer's entry " + entry.path + " fails its check: " + check.problem;
      return false;
    }
  }
  return true;
}

}  // namespace

bool CollectFolder(const fs::path& root, const std::vector<std::string>& keep,
                   std::vector<PackEntry>& entries, std::string& error) {
  if (!fs::is_directory(root)) {
    error = "not a folder: " + Utf8Of(root);
    return false;
  }
  // The empty prefix makes the names start below root; root itself does not become an entry.
  return CollectInto(root, root, "", keep, entries, error);
}

bool ReadManifest(const fs::path& manifest, std::vector<PackEntry>& entries, std::string& error) {
  std::ifstream in(manifest);
  if (!in) {
    error = SystemError("cannot open", manifest);
    return false;
  }
  // A relative SOURCE is looked up beside the manifest, whatever the current folder is. An
  // absolute one replaces base entirely when the two paths are joined.
  fs::path base = manifest.parent_path();
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // getline leaves the CR of a Windows line ending in place, where it would become part of the
    // last field.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto fields = SplitFields(line);
    // A "#" counts only at the start of the first field, so a comment cannot follow an entry on
    // its line. Skipped lines still count, which keeps the number in a message equal to the line
    // in the file.
    if (fields.empty() || fields[0].front() == '#') continue;
    auto where = Utf8Of(manifest) + ":" + std::to_string(number) + ": ";
    PackEntry entry;
    if (fields[0] == "dir" && fields.size() == 2) {
      entry.folder = true;
      entry.name = fields[1];
    } else if (fields[0] == "file" && fields.size() == 3) {
      entry.name = fields[1];
      if (!entry.name.empty() && entry.name.front() == '?') {
        entry.marked = true;
        entry.name.erase(0, 1);
      }
      entry.source = base / PathFromUtf8(fields[2]);
    } else {
      error = where + "expected \"dir NAME\" or \"file NAME SOURCE\"";
      return false;
    }
    // Manifests may be written with either separator; from here on names use "\" as those from
    // CollectFolder do, and WriteInstaller relies on that to find the file name.
    std::replace(entry.name.begin(), entry.name.end(), '/', '\\');
    entries.push_back(std::move(entry));
  }
  return true;
}

// Gives the name as the directory text holds it: in Windows-1252, with "?" in front when marked.
// Both CheckLayout and WriteInstaller call it, so the name that was checked is the name that is
// written.
bool StoredName(const PackEntry& entry, std::string& stored, std::string& error) {
  auto converted = Utf8ToWindows1252(entry.name);
  if (!converted) {
    error = "name not representable in Windows-1252: " + entry.name;
    return false;
  }
  // The directory text puts ";" between a name and its size, so a name with such a character would
  // be split in the wrong place.
  if (converted->find_first_of("|;") != std::string::npos) {
    error = "name with \"|\" or \";\": " + entry.name;
    return false;
  }
  // An installer is read by the installers of both platforms; a name either refuses
  // would make the whole installer read as damaged there.
  if (!PayloadEntryPath(*converted, NameRules::Posix)) {
    error = "name that could leave the target folder or holds a control character: '" +
            Windows1252ToPrintable(*converted) + "'";
    return false;
  }
  if (!PayloadEntryPath(*converted, NameRules::Windows)) {
    error = "name that Windows reads as a device, a stream or another name: '" + entry.name + "'";
    return false;
  }
  for (auto rules : {NameRules::Posix, NameRules::Windows}) {
    // The result can be dereferenced without a test because both sets of rules have accepted the
    // name above; keep those checks ahead of this loop.
    if (!ComponentsFit(*PayloadEntryPath(*converted, rules), rules)) {
      error = "name with a folder or file name longer than 255 " +
              std::string(ComponentLengthUnit(rules)) +
              ", more than the file system takes: " + entry.name;
      return false;
    }
  }
  // The mark is only a leading "?", so an unmarked file stored as "?notes.txt" would come back as
  // a marked file "notes.txt".
  if (!entry.folder && !entry.marked && converted->front() == '?') {
    error = "file name beginning with \"?\" would read as marked: " + entry.name;
    return false;
  }
  stored = (entry.marked ? "?" : "") + *converted;
  return true;
}

namespace {

// Whether both platforms' installers can install `entries` in their order.
bool CheckLayout(const std::vector<PackEntry>& entries, std::string& error) {
  if (entries.size() > MaximumPayloadEntries) {
    error = "more than " + std::to_string(MaximumPayloadEntries) +
            " entries: the installer would not read them";
    return false;
  }
  std::vector<PayloadEntry> stored;
  stored.reserve(entries.size());
  for (const auto& entry : entries) {
    PayloadEntry out;
    if (!StoredName(entry, out.storedName, error)) return false;
    // The longest entry text: the name, ";", a 10-digit size, ";" and a checksum, and the
    // expanded file's the same again.
    if (out.storedName.size() + 40 > MaximumEntryLength) {
      error =
          "name longer than " + std::to_string(MaximumEntryLength - 40) + " bytes: " + entry.name;
      return false;
    }
    // The mark belongs to the directory text, not to the path that is installed, so it is left out
    // of the layout check.
    if (entry.marked) out.storedName.erase(0, 1);
    out.folder = entry.folder;
    stored.push_back(std::move(out));
  }
  for (auto rules : {NameRules::Posix, NameRules::Windows}) {
    // The index in fault also fits entries, as stored was filled in the same order with nothing
    // skipped. "Data" and "data" show why both rules are tried: they are two names on Linux and
    // one on Windows.
    if (auto fault = FindLayoutFault(stored, rules)) {
      error = "cannot install '" + entries[fault->index].name + "': " + fault->problem +
              (rules == NameRules::Windows ? " (on Windows, which ignores case)" : "");
      return false;
    }
  }
  return true;
}

}  // namespace

bool WriteInstaller(const PackOptions& options, const std::vector<PackEntry>& entries,
                    std::string& error) {
  if (!CheckLayout(entries, error)) return false;
  // Folders get a trailer entry too, although they have no chunk. That keeps trailer[i] and
  // entries[i] in step for the loop that fills in sizes and checksums.
  std::vector<TrailerEntry> trailer;
  for (const auto& entry : entries) {
    TrailerEntry out;
    if (!StoredName(entry, out.name, error)) return false;
    trailer.push_back(std::move(out));
  }
  std::string installerName;
  {
    // The installer's own file name is written into the directory text, so it is held to the same
    // character limits as the entries.
    auto converted = Utf8ToWindows1252(Utf8Of(options.output.filename()));
    if (!converted || converted->empty() || converted->find_first_of("|;") != std::string::npos) {
      error = "the installer's file name must be Windows-1252 without \"|\" or \";\": " +
              Utf8Of(options.output.filename());
      return false;
    }
    installerName = *converted;
  }

  std::vector<std::uint8_t> stub;
  // Read before the temporary output is opened, so that a missing stub ends the run with nothing
  // created.
  if (!ReadWholeFile(options.stub, stub, error)) {
    error += " (the stub; name another with --stub)";
    return false;
  }
  TemporaryOutput out(options.output);
  if (!out.Opened()) {
    error = out.Problem();
    return false;
  }
  if (!out.Write(stub.data(), stub.size())) {
    error = out.Problem();
    return false;
  }
  std::uint64_t total = stub.size();
  std::size_t files = 0;
  for (const auto& entry : entries) files += entry.folder ? 0 : 1;

  std::size_t done = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    if (entry.folder) continue;
    ++done;
    if (options.progress) {
      std::fprintf(stderr, "\rpacking %zu/%zu", done, files);
      std::fflush(stderr);
    }
    std::vector<std::uint8_t> data;
    if (!ReadWholeFile(entry.source, data, error)) return false;
    std::string base = entry.name.substr(entry.name.find_last_of('\\') + 1);
    auto chunk = szdd::CompressOrStore(data, base.back(), options.parse);
    // Two checksums are taken: this one covers the chunk as it lies in the installer, the other
    // the file's original bytes. The first shows damage to the installer, the second confirms the
    // result of expanding.
    Crc32 crc;
    crc.Update(chunk);
    trailer[i].size = chunk.size();
    trailer[i].checksum = crc.Value();
    Crc32 expandedCrc;
    expandedCrc.Update(data);
    trailer[i].expanded = ExpandedFile{data.size(), expandedCrc.Value()};
    // Starts at the stub's size and so is the offset at which the next chunk begins. Testing it
    // before the write keeps an oversized chunk from reaching the disk.
    total += chunk.size();
    if (total > LargestInstaller) {
      error = "the payload does not fit the installer's 32-bit offsets (2 GB)";
      return false;
    }
    if (!out.Write(chunk.data(), chunk.size())) {
      error = out.Problem();
      return false;
    }
  }
  if (options.progress && files > 0) std::fprintf(stderr, "\n");

  // Built last, because it needs the size and checksum of each chunk; the stub's size tells where
  // the payload starts.
  std::string text = BuildTrailer({installerName, stub.size(), std::nullopt}, trailer,
                                  DirectoryChecksum::Written, options.productVersion);
  // The text counts as well: with 2147483000 bytes written, 700 bytes of text make 2147483700,
  // above the limit of 2147483647, although the chunks alone fitted.
  if (total + text.size() > LargestInstaller) {
    error = "the payload does not fit the installer's 32-bit offsets (2 GB)";
    return false;
  }
  if (!out.Write(text.data(), text.size()) || !out.Finish()) {
    error = out.Problem();
    return false;
  }
  // The check reads the temporary file, and so must follow Finish and precede the rename. An
  // installer that fails it never takes the place of one already standing at the output path.
  if (!VerifyWritten(out.Path(), trailer, error)) return false;
  if (!out.RenameTo(options.output)) {
    error = out.Problem();
    return false;
  }
  return true;
}

}  // namespace vorda::pack
