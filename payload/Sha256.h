// SHA-256 of a byte stream, which names an installer file: --check prints the installer's
// digest of itself (it shows damage, not tampering: a changed installer can print
// anything), and the install record keeps the digest of the installer that wrote it, so
// that --verify can tell whether the installer at hand is that one. Sha256 itself is pure
// computation, fed in pieces of any size, with no failure; Finish gives the digest once.
// Sha256OfFile reads the file through the file seam and passes its IoError on. Where the
// processor has the SHA instructions the blocks go through them, several times the speed of
// the portable code, which remains for every other processor and as the tests' reference.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/FileSystem.h"

namespace vorda {

class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  // Engine::Portable makes this object use the portable code whatever the processor has, so
  // the tests can hold the two against each other; everything else takes the default.
  enum class Engine { Fastest, Portable };

  explicit Sha256(Engine engine = Engine::Fastest);
  // Whether Engine::Fastest runs on the processor's SHA instructions on this machine.
  static bool HasHardwareEngine();

  void Update(const std::uint8_t* data, std::size_t size);
  // Pads the message and returns the digest; the object is not fed again afterwards.
  Digest Finish();

 private:
  using State = std::array<std::uint32_t, 8>;
  // Folds `count` whole 64-byte blocks into the state: runs of blocks go in one call, so
  // the instructions' loop is not left between blocks.
  using Compressor = void (*)(State& state, const std::uint8_t* blocks, std::size_t count);

  Compressor compress_;
  State state_;
  std::array<std::uint8_t, 64> block_{};
  std::size_t used_ = 0;
  std::uint64_t length_ = 0;
};

// The digest as 64 lower-case hexadecimal digits, as sha256sum prints it.
std::string HexDigest(const Sha256::Digest& digest);

// The digest of a whole file, read from its start. I/O failures raise IoError.
Sha256::Digest Sha256OfFile(InputFile& file);

}  // namespace vorda
