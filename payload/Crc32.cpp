#include "payload/Crc32.h"

#include <array>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#include <immintrin.h>
#define VORDA_CRC32_CARRYLESS 1
#endif

namespace vorda {
namespace {

// One table, a byte per step: the bulk of every long input goes through the folding below
// where the processor can, and a table per byte position would add 7 KiB to the stub for
// the rest.
constexpr std::array<std::uint32_t, 256> MakeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> Table = MakeTable();

std::uint32_t UpdateByTable(std::uint32_t c, const std::uint8_t* p, std::size_t left) {
  for (; left > 0; ++p, --left) c = Table[(c ^ *p) & 0xFFu] ^ (c >> 8);
  return c;
}

#ifdef VORDA_CRC32_CARRYLESS
// Folding with carry-less multiplication, four 16-byte lanes at a time, then a Barrett
// reduction to 32 bits: several times the speed of the tables on the whole installer. The
// constants are powers of x modulo the polynomial, bit-reflected (x^(4*128+32), x^(4*128-32),
// x^(128+32), x^(128-32), x^64), then the polynomial itself and its Barrett constant.
#define VORDA_FOLDING __attribute__((target("pclmul,sse2")))

VORDA_FOLDING inline __m128i Load(const std::uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x times the two halves of k, added to the next 16 bytes.
VORDA_FOLDING inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
  __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// `size` is a multiple of 16, at least 64.
VORDA_FOLDING std::uint32_t UpdateByFolding(std::uint32_t c, const std::uint8_t* p,
                                            std::size_t size) {
  const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
  const __m128i poly = _mm_set_epi64x(0x1f7011641, 0x1db710641);
  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);

  __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(c)));
  __m128i x2 = Load(p + 16);
  __m128i x3 = Load(p + 32);
  __m128i x4 = Load(p + 48);
  p += 64;
  size -= 64;
  for (; size >= 64; p += 64, size -= 64) {
    x1 = Fold(x1, k1k2, Load(p));
    x2 = Fold(x2, k1k2, Load(p + 16));
    x3 = Fold(x3, k1k2, Load(p + 32));
    x4 = Fold(x4, k1k2, Load(p + 48));
  }
  x1 = Fold(x1, k3k4, x2);
  x1 = Fold(x1, k3k4, x3);
  x1 = Fold(x1, k3k4, x4);
  for (; size >= 16; p += 16, size -= 16) x1 = Fold(x1, k3k4, Load(p));

  // 128 bits to 64, then to 32 (each step appends 32 zero bits to the message).
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k3k4, 0x10), _mm_srli_si128(x1, 8));
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00),
                     _mm_srli_si128(x1, 4));
  // Barrett reduction.
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
  x1 = _mm_xor_si128(x1, t);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}

// Asked of the processor directly: the compiler's own feature query links in a table of
// every processor it knows, which the stub would carry for this one bit.
bool CanFold() {
  static const bool supported = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_PCLMUL) != 0;
  }();
  return supported;
}
#endif

}  // namespace

void Crc32::Update(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  std::uint32_t c = state_;
#ifdef VORDA_CRC32_CARRYLESS
  if (left >= 64 && CanFold()) {
    std::size_t whole = left & ~std::size_t{15};
    c = UpdateByFolding(c, p, whole);
    p += whole;
    left -= whole;
  }
#endif
  state_ = UpdateByTable(c, p, left);
}

std::uint32_t CrcOf(std::string_view text) {
  Crc32 crc;
  crc.Update({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  return crc.Value();
}

std::string Hex8(std::uint32_t value) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string text(8, '0');
  for (auto digit = text.rbegin(); digit != text.rend(); ++digit, value >>= 4) {
    *digit = Digits[value & 0xFu];
  }
  return text;
}

}  // namespace vorda
