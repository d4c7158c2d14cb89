// vorda-pack compress / expand: SZDD files from the command line. Each file is handled on
// its own; a failed one is reported, leaves no output behind, and makes the exit status 1
// while the others go on. Bad usage gives 2 before anything is written.
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "szdd/Szdd.h"
#include "szdd/SzddHeader.h"
#include "tools/vorda-pack/Commands.h"
#include "tools/vorda-pack/ToolPlatform.h"

namespace vorda::pack {
namespace {

constexpr const char* compressUsage =
    "usage: vorda-pack compress [--fast] [-o OUT] FILE...\n"
    "\n"
    "Compresses each FILE into an SZDD file named like it with its last character\n"
    "replaced by \"_\" (setup.exe gives setup.ex_); the header keeps that character.\n"
    "\n"
    "  --fast      a quicker parse that compresses a little less\n"
    "  -o OUT      write to OUT instead (one FILE only)\n"
    "  -h, --help  show this help\n";

constexpr const char* expandUsage =
    "usage: vorda-pack expand [-o OUT] FILE...\n"
    "\n"
    "Expands each SZDD FILE into the name it was compressed from: the final \"_\" is\n"
    "replaced by the character kept in the header (setup.ex_ gives setup.exe).\n"
    "With -o, a FILE that is not an SZDD file is copied unchanged.\n"
    "\n"
    "  -o OUT      write to OUT instead (one FILE only)\n"
    "  -h, --help  show this help\n";

// The result of ParseOptions. Without output the name is derived from the input; with it, files
// holds exactly one name, or several results would go to the same place. When help is set, neither
// of these has been checked.
struct Options {
  bool help = false;
  bool fast = false;
  std::optional<std::string> output;
  std::vector<std::string> files;
};

void Complain(const std::string& message) {
  std::fprintf(stderr, "vorda-pack: %s\n", message.c_str());
}

// Parses the arguments; nothing (after a message) on bad usage.
std::optional<Options> ParseOptions(Arguments args, bool allowFast, const char* usage) {
  Options options;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg(args[i]);
    // An empty argument and a lone "-" count as file names; "-" does not stand for standard input.
    // After "--" everything is a file name, so "-- -x" handles a file called "-x".
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      options.files.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      // Parsing goes on after this, so an unknown option later in the list is still reported as
      // bad usage rather than answered with the help.
      options.help = true;
    } else if (allowFast && arg == "--fast") {
      options.fast = true;
    } else if (arg == "-o") {
      if (i + 1 == args.size()) {
        Complain("option -o needs a file name");
        std::fputs(usage, stderr);
        return std::nullopt;
      }
      options.output = std::string(args[++i]);
    } else {
      Complain("unknown option '" + arg + "'");
      std::fputs(usage, stderr);
      return std::nullopt;
    }
  }
  // Comes before the checks on the files, so that "-h" alone is valid without a FILE.
  if (options.help) return options;
  if (options.files.empty()) {
    Complain("no FILE given");
    std::fputs(usage, stderr);
    return std::nullopt;
  }
  if (options.output && options.files.size() != 1) {
    Complain("-o takes one FILE only");
    std::fputs(usage, stderr);
    return std::nullopt;
  }
  return options;
}

// Empty for a path that ends in a separator, such as "folder/"; callers must test for that before
// they look at the last character.
std::string FileNameOf(const std::string& path) {
  return Utf8Of(PathFromUtf8(path).filename());
}

// Compares the files themselves, not the spelling of the paths, so "a.ex_" and "./a.ex_" are the
// same, as are two links to one file. An output that does not exist yet sets error and gives
// false, which is the right answer for it.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(PathFromUtf8(a), PathFromUtf8(b), error);
}

// The compressed data is built completely in memory, and the source is released, before the output
// is created. A file that cannot be read therefore never costs an existing output.
bool CompressOne(FileSystem& files, const std::string& path, const Options& options) {
  const std::string name = FileNameOf(path);
  if (name.empty()) {
    Complain(path + ": not a file name");
    return false;
  }
  std::string output;
  if (options.output) {
    output = *options.output;
  } else if (name.back() == '_') {
    Complain(path + ": the name already ends in '_'; give the output name with -o");
    return false;
  } else {
    // The last character gives way to "_" and travels in the header instead: "setup.exe" becomes
    // "setup.ex_" and the header keeps "e". ExpandedName reverses this.
    output = path;
    output.back() = '_';
  }
  std::vector<std::uint8_t> compressed;
  try {
    auto source = files.OpenRead(path);
    // The limit is the largest 32-bit number: 4294967295 bytes pass, one more is refused.
    if (source->Size() > std::numeric_limits<std::uint32_t>::max()) {
      Complain(path + ": too large for an SZDD file (4 GiB at most)");
      return false;
    }
    // The character comes from the input's name even when -o names the output, so the header still
    // tells what the file was called.
    compressed = szdd::CompressFile(*source, name.back(),
                                    options.fast ? szdd::Parse::Fast : szdd::Parse::Optimal);
  } catch (const IoError& error) {
    Complain(error.what());
    return false;
  }
  try {
    auto target = files.Create(output);
    target->Write(compressed.data(), compressed.size());
    // Closed inside the try block, so that an error raised while finishing the file is reported
    // and the output removed like after a failed write.
    target->Close();
  } catch (const IoError& error) {
    Complain(error.what());
    files.RemoveFile(output);
    return false;
  }
  return true;
}

// The character kept in the header may stand in a file name only if it cannot change
// which folder the name points into or hide in a listing.
bool UsableNameCharacter(char c) {
  auto byte = static_cast<unsigned char>(c);
  // The cast matters where char is signed: a byte such as 0xE9 would be negative and fail the
  // first test, though it is accepted here. Control characters and 0x7F are refused, and "_" is
  // too, since it would lead back to the input's name.
  return byte >= 0x20 && byte != 0x7F && c != '/' && c != '\\' && c != '_';
}

// The default output name of an expansion; nothing (after a message) when there is none.
std::optional<std::string> ExpandedName(FileSystem& files, const std::string& path) {
  const std::string name = FileNameOf(path);
  std::uint8_t header[szdd::HeaderSize];
  std::size_t got = 0;
  try {
    // Reads the header alone. A file shorter than that is no error at this point: got is passed
    // on, and ParseHeader sees just the bytes that were read.
    got = ReadFully(*files.OpenRead(path), header, sizeof header);
  } catch (const IoError& error) {
    Complain(error.what());
    return std::nullopt;
  }
  szdd::ParsedHeader parsed = szdd::ParseHeader({header, got});
  if (parsed.status == szdd::HeaderStatus::NotSzdd) {
    Complain(path + ": not an SZDD file (give an output name with -o to copy it)");
    return std::nullopt;
  }
  if (parsed.status == szdd::HeaderStatus::Invalid) {
    Complain(path + ": damaged SZDD header");
    return std::nullopt;
  }
  // Only a final "_" marks the place of the lost character. Replacing the last character of
  // another name, such as "data.bin", would damage a name that is complete.
  if (name.empty() || name.back() != '_') {
    Complain(path + ": the name does not end in '_'; give the output name with -o");
    return std::nullopt;
  }
  if (!UsableNameCharacter(parsed.header.lastNameChar)) {
    Complain(path + ": the header keeps no usable name character; give the output name with -o");
    return std::nullopt;
  }
  std::string output = path;
  output.back() = parsed.header.lastNameChar;
  return output;
}

// Unlike CompressOne this streams from source to target with both files open at once, which is why
// input and output must be different files and why a failure has to clean up a partly written
// output.
bool ExpandOne(FileSystem& files, const std::string& path, const Options& options) {
  std::string output;
  if (options.output) {
    output = *options.output;
  } else if (auto name = ExpandedName(files, path)) {
    output = *name;
  } else {
    return false;
  }
  // Has to come before the output is created, because by then the input's contents could already
  // be gone.
  if (SameFile(path, output)) {
    Complain(path + ": the output would overwrite the input");
    return false;
  }
  std::unique_ptr<InputFile> source;
  std::unique_ptr<OutputFile> target;
  try {
    // The input is opened first, so that a missing one does not leave an empty output behind.
    source = files.OpenRead(path);
    target = files.Create(output);
  } catch (const IoError& error) {
    Complain(error.what());
    return false;
  }
  szdd::ExpandResult result = szdd::Expand(*source, *target);
  if (result.Succeeded()) return true;
  // The output is closed before it is removed, since Windows does not normally delete a file that
  // is still open.
  target.reset();
  files.RemoveFile(output);
  switch (result.status) {
    case szdd::ExpandStatus::ReadFailed:
      Complain("cannot read " + path);
      break;
    case szdd::ExpandStatus::WriteFailed:
    case szdd::ExpandStatus::DiskFull:
      Complain("cannot write " + output + " (is the disk full?)");
      break;
    case szdd::ExpandStatus::Damaged:
      Complain(path + ": damaged or cut short SZDD data");
      break;
    case szdd::ExpandStatus::Done:
    case szdd::ExpandStatus::CannotOpen:
      Complain("cannot expand " + path);
      break;
  }
  return false;
}

// Shared by both commands; compress also tells ParseOptions whether "--fast" is allowed. A failed
// file sets the status to 1 and a later success does not reset it.
int RunForEachFile(Arguments args, bool compress) {
  const char* usage = compress ? compressUsage : expandUsage;
  std::optional<Options> options = ParseOptions(args, compress, usage);
  if (!options) return 2;
  if (options->help) {
    std::fputs(usage, stdout);
    return 0;
  }
  auto fileSystem = NewFileSystem();
  FileSystem& files = *fileSystem;
  int status = 0;
  for (const auto& path : options->files) {
    bool done = compress ? CompressOne(files, path, *options) : ExpandOne(files, path, *options);
    if (!done) status = 1;
  }
  return status;
}

}  // namespace

int CompressCommand(Arguments args) {
  return RunForEachFile(args, true);
}

int ExpandCommand(Arguments args) {
  return RunForEachFile(args, false);
}

}  // namespace vorda::pack
