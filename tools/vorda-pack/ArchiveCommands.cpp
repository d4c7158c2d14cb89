// The installer commands of vorda-pack: create, list, test and extract.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "install/UnattendedUserInterface.h"
#include "payload/ArchiveReport.h"
#include "payload/CancelRequest.h"
#include "payload/InstallState.h"
#include "payload/PayloadArchive.h"
#include "payload/PayloadInstaller.h"
#include "platform/Path.h"
#include "tools/vorda-pack/Commands.h"
#include "tools/vorda-pack/PayloadPacker.h"
#include "tools/vorda-pack/ToolPlatform.h"

namespace vorda::pack {
namespace {

namespace fs = std::filesystem;

// These numbers are the exit statuses the command functions below return; UsageError, Fail and
// EndCancelled return them too, so a command can end with a single return statement.
constexpr int Success = 0;
constexpr int Failure = 1;
constexpr int Usage = 2;
constexpr int Cancelled = 3;  // extract, ended by an interrupt

#ifdef _WIN32
constexpr const char* StubName = "vorda-setup.exe";
#else
constexpr const char* StubName = "vorda-setup";
#endif

constexpr const char* CreateHelp =
    "usage: vorda-pack create -o INSTALLER [--stub PATH] [--keep PATTERN]... [--fast]\n"
    "                         [--product-version VERSION]\n"
    "                         (SOURCE_DIR | --manifest FILE)\n"
    "\n"
    "Packs the files below SOURCE_DIR into a self-extracting installer: the stub, each file\n"
    "compressed as SZDD (or stored as it is when that would not make it smaller) with its\n"
    "CRC-32, and the payload directory. Sub-folders come before their contents and names\n"
    "are sorted, so the same input gives the same bytes. The file is written beside\n"
    "INSTALLER, read back and checked, then renamed into place.\n"
    "\n"
    "  -o, --output INSTALLER  the installer to write\n"
    "  --stub PATH             the installer program to put in front (default: vorda-setup\n"
    "                          beside vorda-pack)\n"
    "  --keep PATTERN          mark matching files (shell wildcards, matched against the\n"
    "                          relative path and the file name): they are left alone when\n"
    "                          the user keeps existing product data\n"
    "  --manifest FILE         take the entries from FILE instead of a folder: lines\n"
    "                          \"dir NAME\" and \"file NAME SOURCE\", a \"?\" before NAME marks\n"
    "                          the file, tabs separate fields when names hold spaces, SOURCE\n"
    "                          is relative to FILE's folder, \"#\" starts a comment\n"
    "  --fast                  compress faster, a little larger\n"
    "  --product-version VERSION  the product's version (letters, digits, \".-+_\", up to\n"
    "                          32): installations record it, the list of installed\n"
    "                          programs shows it, --verify compares it\n"
    "\n"
    "The names install-record.txt, uninstall, uninstall.exe (and their temporary names),\n"
    "install-journal.txt and .vorda-install-lock at the top of the payload are refused, in\n"
    "any case: every installation writes its own files there. So is a folder or file name\n"
    "longer than 255 bytes in UTF-8, more than the file systems take.\n";

constexpr const char* ListHelp =
    "usage: vorda-pack list INSTALLER\n"
    "\n"
    "Lists the payload of an installer: expanded and packed length, how each file's chunk\n"
    "holds it (SZDD, or stored as it is because SZDD would not make it smaller), whether\n"
    "each entry is a folder, a file or a marked file, and its name.\n";

constexpr const char* TestHelp =
    "usage: vorda-pack test INSTALLER\n"
    "\n"
    "Checks the payload directory (its checksum, names and order), every chunk's place and\n"
    "checksum, and that each chunk expands to its declared length. Exits with 1 and names\n"
    "the entry on damage.\n";

constexpr const char* ExtractHelp =
    "usage: vorda-pack extract INSTALLER DIR\n"
    "\n"
    "Installs the payload of INSTALLER into DIR (made when missing) without a window, by\n"
    "the installer's own rules: folders, marked files included, no path outside DIR, no\n"
    "link below DIR followed, one run into DIR at a time. A file that cannot be created\n"
    "stops the run.\n"
    "\n"
    "Ctrl+C, SIGTERM and SIGHUP (Ctrl+Break on Windows) stop the run at the next file or\n"
    "block: the file being written and the temporary file are removed, the files already\n"
    "in place stay. Exits with 0 when all is installed, 1 on a failure, 2 on a usage error,\n"
    "3 when interrupted.\n";

// Looks at the whole argument list before a command parses anything, so help wins wherever it
// stands, even in the place of an option's value: "create -o -h" prints the help and exits with 0.
bool IsHelp(Arguments args) {
  for (auto arg : args) {
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

// Writes the problem first and the command's help after it, both to stderr, so that stdout stays
// empty on bad usage. Help that was asked for goes to stdout instead.
int UsageError(const char* help, const std::string& problem) {
  std::fprintf(stderr, "vorda-pack: %s\n%s", problem.c_str(), help);
  return Usage;
}

int Fail(const std::string& problem) {
  std::fprintf(stderr, "vorda-pack: %s\n", problem.c_str());
  return Failure;
}

// Ends an interrupted extract. The progress display is taken down before the message is written,
// and status 3 lets a calling script tell an interrupt from a failure.
int EndCancelled(UserInterface& ui) {
  ui.HideProgress();
  std::fprintf(stderr, "vorda-pack: cancelled; the files already in place stay\n");
  return Cancelled;
}

// When the folder of the running program is not known, the bare stub name remains, which is then
// looked up in the current folder.
fs::path DefaultStub() {
  fs::path folder = OwnFolder();
  return folder.empty() ? fs::path(StubName) : folder / StubName;
}

// Stands in for the operating system for a headless run: the installer is the file
// named on the command line, not the running program.
class ExtractServices : public SystemServices {
 public:
  explicit ExtractServices(std::string installer) : installer_(std::move(installer)) {}
  SpaceQuery AvailableSpace(const std::string&) override { return {}; }
  std::string ProgramFilesFolder() override { return {}; }
  std::string ProgramsFolder() override { return {}; }
  std::string ResolveShortcut(const std::string&) override { return {}; }
  // This is the one answer that carries information: code that asks for its own executable in
  // order to find the payload gets the installer from the command line. The other queries give
  // empty results and StartProgram does nothing, so no program is started through this object.
  std::string OwnExecutablePath() override { return installer_; }
  void StartProgram(const std::string&, const std::string&) override {}

 private:
  std::string installer_;
};

// Opens an installer and reads its checked directory, reporting damage on stderr.
std::optional<PayloadArchive> OpenArchive(const std::string& path,
                                          std::unique_ptr<InputFile>& file) {
  // The file goes back to the caller along with the archive, because listing and testing go on
  // reading from it. An empty result means that the caller returns Failure without a further
  // message; a failed open can also arrive as an IoError, which is why callers keep this inside
  // their try block.
  file = NewFileSystem()->OpenRead(path);
  return OpenArchiveReporting(*file, path, "vorda-pack", stderr);
}

}  // namespace

// Works in stages: parse the arguments, gather the entries, refuse reserved names, and only then
// let WriteInstaller touch the output. Repeating an option replaces its earlier value, except for
// --keep, whose patterns add up.
int CreateCommand(Arguments args) {
  if (IsHelp(args)) {
    std::fputs(CreateHelp, stdout);
    return Success;
  }
  PackOptions options;
  options.stub = DefaultStub();
  options.progress = IsTerminal(stderr);
  std::vector<std::string> keep;
  std::string manifest;
  std::vector<std::string> sources;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg(args[i]);
    // Takes the next argument as the option's value and moves i past it, so that the loop does not
    // read it again as an option or a source. The value is not examined: "--keep --fast" makes
    // "--fast" a pattern. At the end of the list i stays put and the result is empty.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return std::string(args[++i]);
    };
    if (arg == "-o" || arg == "--output" || arg == "--stub" || arg == "--keep" ||
        arg == "--manifest" || arg == "--product-version") {
      auto v = value();
      if (!v) return UsageError(CreateHelp, arg + " needs a value");
      if (arg == "--stub") {
        options.stub = PathFromUtf8(*v);
      } else if (arg == "--keep") {
        keep.push_back(*v);
      } else if (arg == "--manifest") {
        manifest = *v;
      } else if (arg == "--product-version") {
        // Checked while parsing, so a malformed version ends as a usage error before any folder or
        // manifest is read.
        if (!IsProductVersion(*v)) {
          return UsageError(CreateHelp, "not a product version: " + *v);
        }
        options.productVersion = *v;
      } else {
        options.output = PathFromUtf8(*v);
      }
    } else if (arg == "--fast") {
      options.parse = szdd::Parse::Fast;
    } else if (!arg.empty() && arg.front() == '-') {
      return UsageError(CreateHelp, "unknown option " + arg);
    } else {
      sources.push_back(arg);
    }
  }
  if (options.output.empty()) return UsageError(CreateHelp, "no installer named (-o)");
  // The two emptiness tests are equal when neither source is given (true and true) and when both
  // are (false and false), so one comparison catches both mistakes. The size test adds the case of
  // two folders.
  if (manifest.empty() == sources.empty() || sources.size() > 1) {
    return UsageError(CreateHelp, "name one SOURCE_DIR or a --manifest");
  }
  // Patterns are matched only while a folder is collected. Accepting them with a manifest would
  // drop them silently, since ReadManifest does not receive them.
  if (!manifest.empty() && !keep.empty()) {
    return UsageError(CreateHelp, "--keep applies to a folder; mark files in the manifest");
  }

  std::vector<PackEntry> entries;
  std::string error;
  // A failure here is kept in collected and error and is reported further down. The name check in
  // between runs over the entries gathered so far, so a reserved name among them is reported
  // first.
  bool collected = manifest.empty()
                       ? CollectFolder(PathFromUtf8(sources.front()), keep, entries, error)
                       : ReadManifest(PathFromUtf8(manifest), entries, error);
  for (const auto& entry : entries) {
    // An installer made here may be read on either platform: refused as Windows, which
    // ignores case, compares names.
    if (IsReservedName(entry.name, NameRules::Windows)) {
      return Fail("'" + entry.name + "' is the name of a file every installation writes itself");
    }
  }
  try {
    // The order of the test matters: WriteInstaller runs only on a complete list, and error holds
    // the message of whichever step failed.
    if (!collected || !WriteInstaller(options, entries, error)) return Fail(error);
  } catch (const IoError& failure) {
    return Fail(failure.what());
  }
  return Success;
}

int ListCommand(Arguments args) {
  if (IsHelp(args)) {
    std::fputs(ListHelp, stdout);
    return Success;
  }
  if (args.size() != 1) return UsageError(ListHelp, "name one INSTALLER");
  std::string path(args[0]);
  try {
    // Declared before the archive and kept for the whole block, since printing the list reads
    // through the file as well as the directory.
    std::unique_ptr<InputFile> file;
    auto archive = OpenArchive(path, file);
    if (!archive) return Failure;
    PrintArchiveList(*file, *archive, path, stdout);
  } catch (const IoError& failure) {
    return Fail(TerminalText(failure.what()));
  }
  return Success;
}

int TestCommand(Arguments args) {
  if (IsHelp(args)) {
    std::fputs(TestHelp, stdout);
    return Success;
  }
  if (args.size() != 1) return UsageError(TestHelp, "name one INSTALLER");
  std::string path(args[0]);
  try {
    std::unique_ptr<InputFile> file;
    auto archive = OpenArchive(path, file);
    if (!archive) return Failure;
    // Damage found in a chunk ends with status 1, the same as a directory that cannot be read, so
    // a script needs to test for one value only.
    if (!PrintArchiveTest(*file, *archive, path, stdout)) return Failure;
  } catch (const IoError& failure) {
    return Fail(TerminalText(failure.what()));
  }
  return Success;
}

// The order protects the target: interrupts are caught first, then the payload directory is read,
// and only after that is the folder made and filled. An installer without a readable directory
// therefore leaves no new folder behind.
int ExtractCommand(Arguments args) {
  if (IsHelp(args)) {
    std::fputs(ExtractHelp, stdout);
    return Success;
  }
  if (args.size() != 2) return UsageError(ExtractHelp, "name an INSTALLER and a DIR");
  std::string installer(args[0]);
  std::string target(args[1]);
  RemoveTrailingSeparator(target);
  // An empty string cannot name a folder, so what is empty once the trailing separator is gone
  // stands for the root of the file system.
  if (target.empty()) target = std::string(FileSystemRoot);
  // An interrupt before the copy ends the run before anything is written; during it, at
  // the next file or block, with nothing half written left behind.
  CancelOnInterrupts();

  // A headless run stops at the first file that cannot be created.
  UnattendedAnswers answers;
  answers.program = "vorda-pack";
  answers.terminal = IsTerminal(stderr);
  UnattendedUserInterface ui(stderr, answers);
  auto fileSystem = NewFileSystem();
  FileSystem& files = *fileSystem;
  // Gives the installer code the file from the command line as its own executable; ui, files and
  // system together make up the environment that both payload calls below work in.
  ExtractServices system(installer);
  Environment environment{ui, files, system};
  InstallState state(langEnglish);
  try {
    // Tested beforehand so that a mistyped name gets a plain message that names the file.
    if (!files.FileExists(installer)) return Fail("cannot open " + installer);
    auto directory = ReadPayloadDirectory(installer, state, environment);
    if (!directory) return Failure;
    // The last point at which an interrupt leaves the disk as it was: the next step makes the
    // target folder.
    if (CancelRequested()) return EndCancelled(ui);
    std::error_code code;
    // The return value is of no use here, as create_directories gives false for a folder that
    // already exists. Whether a folder stands there afterwards is what decides.
    fs::create_directories(PathFromUtf8(target), code);
    if (!fs::is_directory(PathFromUtf8(target), code)) {
      return Fail("cannot make the folder " + target + (code ? ": " + code.message() : ""));
    }
    PayloadFailure failure = PayloadFailure::None;
    if (!InstallPayload(*directory, target, langEnglish, state, environment, &failure)) {
      // A cancelled question (a file that cannot be created) is a failure; only an
      // interrupt ends as cancelled.
      return failure == PayloadFailure::Cancelled && CancelRequested() ? EndCancelled(ui) : Failure;
    }
  } catch (const IoError& failure) {
    // An exception can leave the copy with the progress still showing, so it is taken down before
    // the message is printed.
    ui.HideProgress();
    return Fail(failure.what());
  }
  return Success;
}

}  // namespace vorda::pack
