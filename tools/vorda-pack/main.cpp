// vorda-pack: makes installers and works with their payload and with SZDD files.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "tools/vorda-pack/Commands.h"
#include "tools/vorda-pack/ToolPlatform.h"

namespace {

// The value run returns becomes the exit status of the process.
struct Command {
  std::string_view name;
  int (*run)(vorda::pack::Arguments);
  std::string_view summary;
};

// Both the usage text and the lookup in main read this table, so an entry added here is listed and
// can be run without further changes.
constexpr Command commands[] = {
    {"create", vorda::pack::CreateCommand, "pack a folder into an installer"},
    {"list", vorda::pack::ListCommand, "list the payload of an installer"},
    {"test", vorda::pack::TestCommand, "check an installer's payload"},
    {"extract", vorda::pack::ExtractCommand, "install an installer's payload into a folder"},
    {"compress", vorda::pack::CompressCommand, "compress files into SZDD files"},
    {"expand", vorda::pack::ExpandCommand, "expand SZDD files"},
};

void PrintUsage(std::FILE* out) {
  std::fprintf(out, "usage: vorda-pack COMMAND [OPTIONS] ...\n\ncommands:\n");
  for (const auto& command : commands) {
    // A string_view need not end in a null byte, so the precision passes its length. Names are
    // padded to 9 columns, one more than the longest, "compress", so the summaries line up.
    std::fprintf(out, "  %-9.*s %.*s\n", static_cast<int>(command.name.size()), command.name.data(),
                 static_cast<int>(command.summary.size()), command.summary.data());
  }
  std::fprintf(out, "\n'vorda-pack COMMAND --help' describes a command.\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> owned = vorda::pack::CommandLineArguments(argc, argv);
  // These views point into the strings of owned, which must stay alive and unchanged until the
  // command returns.
  std::vector<std::string_view> args(owned.begin(), owned.end());
  if (args.empty()) {
    PrintUsage(stderr);
    return 2;
  }
  // Help that was asked for goes to standard output with status 0; a missing or unknown command
  // prints the usage on standard error with status 2.
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintUsage(stdout);
    return 0;
  }
  for (const auto& command : commands) {
    if (args[0] == command.name) {
      // The commands report what they expect; anything else that escapes (a path the
      // system refuses, memory) still ends with a message and a failure status.
      try {
        // The command's own name is dropped: for "list setup.exe" the command receives just
        // "setup.exe".
        return command.run(vorda::pack::Arguments(args).subspan(1));
      } catch (const std::exception& error) {
        std::fprintf(stderr, "vorda-pack: %s\n", error.what());
      } catch (...) {
        std::fprintf(stderr, "vorda-pack: unknown error\n");
      }
      // Reached only after one of the handlers above has printed its message.
      return 1;
    }
  }
  std::fprintf(stderr, "vorda-pack: unknown command '%.*s'\n", static_cast<int>(args[0].size()),
               args[0].data());
  PrintUsage(stderr);
  return 2;
}
