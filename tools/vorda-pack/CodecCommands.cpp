// Placeholder until the commands are written; replaced by their implementation.
#include <cstdio>

#include "tools/vorda-pack/Commands.h"

namespace vorda::pack {

int CompressCommand(Arguments) {
  std::fprintf(stderr, "vorda-pack: not available yet\n");
  return 2;
}

int ExpandCommand(Arguments) {
  std::fprintf(stderr, "vorda-pack: not available yet\n");
  return 2;
}

}  // namespace vorda::pack
