#include "payload/Sha256.h"

#include <algorithm>
#include <vector>

// The processor's SHA instructions where the compiler can target them for one function; every
// other processor and compiler builds the portable compression alone.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#include <immintrin.h>
#define VORDA_SHA256_HARDWARE 1
#endif

namespace vorda {
namespace {

constexpr std::array<std::uint32_t, 64> RoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::array<std::uint32_t, 8> InitialState = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

constexpr std::uint32_t RotateRight(std::uint32_t value, int bits) {
  return (value >> bits) | (value << (32 - bits));
}

void CompressPortable(std::array<std::uint32_t, 8>& state, const std::uint8_t* blocks,
                      std::size_t count) {
  for (; count > 0; --count, blocks += 64) {
    const std::uint8_t* block = blocks;
    std::array<std::uint32_t, 64> w{};
    for (std::size_t i = 0; i < 16; ++i) {
      w[i] = static_cast<std::uint32_t>(block[4 * i]) << 24 |
             static_cast<std::uint32_t>(block[4 * i + 1]) << 16 |
             static_cast<std::uint32_t>(block[4 * i + 2]) << 8 | block[4 * i + 3];
    }
    for (std::size_t i = 16; i < 64; ++i) {
      std::uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
      std::uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    auto [a, b, c, d, e, f, g, h] = state;
    for (std::size_t i = 0; i < 64; ++i) {
      std::uint32_t s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
      std::uint32_t choose = (e & f) ^ (~e & g);
      std::uint32_t t1 = h + s1 + choose + RoundConstants[i] + w[i];
      std::uint32_t s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
      std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
      std::uint32_t t2 = s0 + majority;
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    const std::array<std::uint32_t, 8> add = {a, b, c, d, e, f, g, h};
    for (std::size_t i = 0; i < 8; ++i) state[i] += add[i];
  }
}

#ifdef VORDA_SHA256_HARDWARE
// sha256rnds2 does two rounds on the state held as the word pairs ABEF and CDGH (A in the
// top lane); sha256msg1 and sha256msg2 extend the message schedule four words at a time.
// Everything stays in this one function: vectors passed between functions compiled for
// another instruction set would change the calling convention on i686.
__attribute__((target("sha,sse4.1,ssse3"))) void CompressHardware(
    std::array<std::uint32_t, 8>& state, const std::uint8_t* blocks, std::size_t count) {
  // Swaps the bytes of every 32-bit word: the message is big-endian.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  __m128i abcd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i efgh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  __m128i badc = _mm_shuffle_epi32(abcd, 0xB1);
  __m128i hgfe = _mm_shuffle_epi32(efgh, 0x1B);
  __m128i abef = _mm_alignr_epi8(badc, hgfe, 8);
  __m128i cdgh = _mm_blend_epi16(hgfe, badc, 0xF0);

  for (; count > 0; --count, blocks += 64) {
    const __m128i abefBefore = abef;
    const __m128i cdghBefore = cdgh;
    // message[g % 4] holds the schedule's words 4g to 4g + 3 while group g is due.
    __m128i message[4];
    for (std::size_t i = 0; i < 4; ++i) {
      message[i] = _mm_shuffle_epi8(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byteSwap);
    }
#pragma GCC unroll 16
    for (std::size_t group = 0; group < 16; ++group) {
      __m128i& words = message[group & 3];
      __m128i plusConstants = _mm_add_epi32(
          words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&RoundConstants[4 * group])));
      // Each pair of rounds leaves the new ABEF in the first operand and the old ABEF is the
      // new CDGH, so two pairs bring the names back to their words.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, plusConstants);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(plusConstants, 0x0E));
      if (group < 12) {
        // Words 4g + 16 on: w[t - 16] + s0(w[t - 15]), plus w[t - 7], plus s1(w[t - 2]).
        const __m128i& second = message[(group + 1) & 3];
        const __m128i& third = message[(group + 2) & 3];
        const __m128i& fourth = message[(group + 3) & 3];
        __m128i next = _mm_sha256msg1_epu32(words, second);
        next = _mm_add_epi32(next, _mm_alignr_epi8(fourth, third, 4));
        words = _mm_sha256msg2_epu32(next, fourth);
      }
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }

  __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), _mm_alignr_epi8(dchg, feba, 8));
}

// Asked of the processor directly, as for the CRC: SHA in leaf 7, the shuffles and blends
// the state's rearrangement needs in leaf 1.
bool ProcessorHasSha() {
  static const bool supported = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
    if ((c & bit_SSSE3) == 0 || (c & bit_SSE4_1) == 0) return false;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    return (b & bit_SHA) != 0;
  }();
  return supported;
}
#endif

using CompressFunction = void (*)(std::array<std::uint32_t, 8>&, const std::uint8_t*, std::size_t);

// Chosen once: the processor does not change under the program.
CompressFunction FastestCompressor() {
#ifdef VORDA_SHA256_HARDWARE
  if (ProcessorHasSha()) return CompressHardware;
#endif
  return CompressPortable;
}

}  // namespace

bool Sha256::HasHardwareEngine() {
  return FastestCompressor() != CompressPortable;
}

Sha256::Sha256(Engine engine)
    : compress_(engine == Engine::Fastest ? FastestCompressor() : CompressPortable),
      state_(InitialState) {}

void Sha256::Update(const std::uint8_t* data, std::size_t size) {
  length_ += size;
  if (used_ > 0) {
    std::size_t take = std::min(size, block_.size() - used_);
    std::copy(data, data + take, block_.begin() + static_cast<std::ptrdiff_t>(used_));
    used_ += take;
    data += take;
    size -= take;
    if (used_ < block_.size()) return;
    compress_(state_, block_.data(), 1);
    used_ = 0;
  }
  std::size_t whole = size / block_.size();
  if (whole > 0) {
    compress_(state_, data, whole);
    data += whole * block_.size();
    size -= whole * block_.size();
  }
  std::copy(data, data + size, block_.begin());
  used_ = size;
}

Sha256::Digest Sha256::Finish() {
  std::uint64_t bits = length_ * 8;
  // 0x80, zeros up to 8 bytes short of a block's end, then the length in bits.
  std::array<std::uint8_t, 64 + 8> padding{};
  padding[0] = 0x80;
  std::size_t zerosEnd = used_ < 56 ? 56 - used_ : 120 - used_;
  for (std::size_t i = 0; i < 8; ++i) {
    padding[zerosEnd + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  }
  Update(padding.data(), zerosEnd + 8);
  Digest digest{};
  for (std::size_t i = 0; i < 8; ++i) {
    for (std::size_t j = 0; j < 4; ++j) {
      digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
    }
  }
  return digest;
}

std::string HexDigest(const Sha256::Digest& digest) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t byte : digest) {
    text += digits[byte >> 4];
    text += digits[byte & 0x0F];
  }
  return text;
}

Sha256::Digest Sha256OfFile(InputFile& file) {
  Sha256 hash;
  file.Seek(0);
  std::vector<std::uint8_t> buffer(64 * 1024);
  for (;;) {
    std::size_t got = file.Read(buffer.data(), buffer.size());
    if (got == 0) break;
    hash.Update(buffer.data(), got);
  }
  return hash.Finish();
}

}  // namespace vorda
