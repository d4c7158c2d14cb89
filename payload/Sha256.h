// SHA-256 of a byte stream, which names an installer file: --check prints the installer's
// digest of itself (it shows damage, not tampering: a changed installer can print
// anything), and the install record keeps the digest of the installer that wrote it, so
// that --verify can tell whether the installer at hand is that one. Sha256 itself is pure
// computation, fed in pieces of any size, with no failure; Finish gives the digest once.
// Sha256OfFile reads the file through the file seam and passes its IoError on.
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

  Sha256();
  void Update(const std::uint8_t* data, std::size_t size);
  // Pads the message and returns the digest; the object is not fed again afterwards.
  Digest Finish();

 private:
  void Compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> block_{};
  std::size_t used_ = 0;
  std::uint64_t length_ = 0;
};

// The digest as 64 lower-case hexadecimal digits, as sha256sum prints it.
std::string HexDigest(const Sha256::Digest& digest);

// The digest of a whole file, read from its start. I/O failures raise IoError.
Sha256::Digest Sha256OfFile(InputFile& file);

}  // namespace vorda
