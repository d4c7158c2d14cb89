// Placeholder until the commands are written; replaced by their implementation.
#include <cstdio>

#include "tools/vorda-pack/Commands.h"

namespace vorda::pack {

int CreateCommand(Arguments) {
  std::fprintf(stderr, "vorda-pack: not available yet\n");
  return 2;
}

int ListCommand(Arguments) {
  std::fprintf(stderr, "vorda-pack: not available yet\n");
  return 2;
}

int TestCommand(Arguments) {
  std::fprintf(stderr, "vorda-pack: not available yet\n");
  return 2;
}

int ExtractCommand(Arguments) {
  std::fprintf(stderr, "vorda-pack: not available yet\n");
  return 2;
}

}  // namespace vorda::pack
