// The subcommands of vorda-pack. Each takes the arguments after its own name and returns
// the process exit status: 0 success, 1 failure, 2 bad usage (as gzip does).
#pragma once

#include <span>
#include <string_view>

namespace vorda::pack {

using Arguments = std::span<const std::string_view>;

int CompressCommand(Arguments args);
int ExpandCommand(Arguments args);
int CreateCommand(Arguments args);
int ListCommand(Arguments args);
int TestCommand(Arguments args);
int ExtractCommand(Arguments args);

}  // namespace vorda::pack
