// Expands arbitrary bytes: never crashes or hangs, and a success writes exactly what it
// reports (the declared length of an SZDD file, the input itself for any other file).
#include <cstdlib>

#include "szdd/Szdd.h"
#include "szdd/SzddHeader.h"
#include "tests/support/MemoryFileSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vorda::testing::MemoryFileSystem files;
  files.Put("in", {data, size});
  auto source = files.OpenRead("in");
  auto target = files.Create("out");
  vorda::szdd::ExpandResult result = vorda::szdd::Expand(*source, *target);
  const std::string& written = files.files["out"];
  auto parsed = vorda::szdd::ParseHeader({data, size});
  if (result.written != written.size()) std::abort();
  if (result.Succeeded()) {
    if (parsed.status == vorda::szdd::HeaderStatus::Valid) {
      if (result.written != parsed.header.expandedLength) std::abort();
    } else if (parsed.status == vorda::szdd::HeaderStatus::NotSzdd) {
      if (!std::equal(written.begin(), written.end(), data, data + size,
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
        std::abort();
      }
    } else {
      std::abort();
    }
  } else if (result.status != vorda::szdd::ExpandStatus::Damaged) {
    std::abort();
  }
  return 0;
}
