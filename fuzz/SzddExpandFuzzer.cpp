// Expands arbitrary bytes: never crashes or hangs, and a success writes exactly what it
// reports (the declared length of an SZDD file, the input itself for any other file).
#include <cstdlib>

#include "fuzz/SzddMemoryFiles.h"
#include "szdd/Szdd.h"
#include "szdd/SzddHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vorda::fuzz::BytesInputFile source(data, size);
  vorda::fuzz::BytesOutputFile target;
  vorda::szdd::ExpandResult result = vorda::szdd::Expand(source, target);
  auto parsed = vorda::szdd::ParseHeader({data, size});
  if (result.written != target.bytes.size()) std::abort();
  if (result.Succeeded()) {
    if (parsed.status == vorda::szdd::HeaderStatus::Valid) {
      if (result.written != parsed.header.expandedLength) std::abort();
    } else if (parsed.status == vorda::szdd::HeaderStatus::NotSzdd) {
      if (!std::equal(target.bytes.begin(), target.bytes.end(), data, data + size)) std::abort();
    } else {
      std::abort();
    }
  } else if (result.status != vorda::szdd::ExpandStatus::Damaged) {
    std::abort();
  }
  return 0;
}
