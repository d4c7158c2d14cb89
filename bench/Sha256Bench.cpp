// Throughput of the installer's digest, portable code against the processor's SHA
// instructions: bench/README.md keeps the figures.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "payload/Sha256.h"

namespace {

void Digest(benchmark::State& state, vorda::Sha256::Engine engine) {
  if (engine == vorda::Sha256::Engine::Fastest && !vorda::Sha256::HasHardwareEngine()) {
    state.SkipWithError("this processor has no SHA instructions");
    return;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131);
  for (auto _ : state) {
    vorda::Sha256 hash(engine);
    hash.Update(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(hash.Finish());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void Portable(benchmark::State& state) {
  Digest(state, vorda::Sha256::Engine::Portable);
}
void Hardware(benchmark::State& state) {
  Digest(state, vorda::Sha256::Engine::Fastest);
}

// One block, a typical read of Sha256OfFile (64 KiB), and a large run.
BENCHMARK(Portable)->Arg(64)->Arg(64 << 10)->Arg(16 << 20);
BENCHMARK(Hardware)->Arg(64)->Arg(64 << 10)->Arg(16 << 20);

}  // namespace

BENCHMARK_MAIN();
