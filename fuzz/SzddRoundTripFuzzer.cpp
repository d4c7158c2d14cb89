// Compresses arbitrary bytes with either parse and expands them again: the result must be
// the input, byte for byte; so must the expansion of the payload chunk made of them, stored
// or compressed. The first byte picks the parse and the name character.
#include <cstdlib>
#include <vector>

#include "szdd/Szdd.h"
#include "szdd/SzddHeader.h"
#include "tests/support/MemoryFileSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  auto parse = (data[0] & 1) != 0 ? vorda::szdd::Parse::Fast : vorda::szdd::Parse::Optimal;
  auto nameChar = static_cast<char>(data[0]);
  std::vector<std::uint8_t> compressed =
      vorda::szdd::Compress({data + 1, size - 1}, nameChar, parse);
  auto parsed = vorda::szdd::ParseHeader(compressed);
  if (parsed.status != vorda::szdd::HeaderStatus::Valid || parsed.header.lastNameChar != nameChar ||
      parsed.header.expandedLength != size - 1) {
    std::abort();
  }
  vorda::testing::MemoryFileSystem files;
  files.Put("in", compressed);
  auto source = files.OpenRead("in");
  auto target = files.Create("out");
  vorda::szdd::ExpandResult result = vorda::szdd::Expand(*source, *target);
  if (!result.Succeeded() || result.written != size - 1) std::abort();
  if (files.Bytes("out") != std::vector<std::uint8_t>(data + 1, data + size)) std::abort();

  std::vector<std::uint8_t> chunk =
      vorda::szdd::CompressOrStore({data + 1, size - 1}, nameChar, parse);
  if (chunk.size() > compressed.size() || chunk.empty()) std::abort();
  files.Put("chunk", chunk);
  auto chunkSource = files.OpenRead("chunk");
  auto chunkTarget = files.Create("chunk-out");
  result = vorda::szdd::Expand(*chunkSource, *chunkTarget);
  if (!result.Succeeded() || result.written != size - 1) std::abort();
  if (files.Bytes("chunk-out") != std::vector<std::uint8_t>(data + 1, data + size)) std::abort();
  return 0;
}
