#include "payload/Sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorda {
namespace {

using Engine = Sha256::Engine;

const char* NameOf(Engine engine) {
  return engine == Engine::Portable ? "portable engine" : "fastest engine";
}

// The digest of `bytes` fed in pieces cycling through `pieces` (the last piece cut short).
std::string HexOf(Engine engine, const std::uint8_t* bytes, std::size_t size,
                  const std::vector<std::size_t>& pieces) {
  Sha256 hash(engine);
  std::size_t at = 0;
  for (std::size_t turn = 0; at < size; ++turn) {
    std::size_t piece = std::min(pieces[turn % pieces.size()], size - at);
    hash.Update(bytes + at, piece);
    at += piece;
  }
  return HexDigest(hash.Finish());
}

std::string HexOf(Engine engine, const std::string& text, std::size_t piece) {
  return HexOf(engine, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), {piece});
}

// Bytes that differ from block to block and within every word, so a word read in the wrong
// order, or a block taken twice or skipped, changes the digest.
std::vector<std::uint8_t> Varied(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = 0x9E3779B9u;
  for (auto& byte : bytes) {
    x = x * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(x >> 24);
  }
  return bytes;
}

// Both engines where the processor has the SHA instructions; the portable one alone (and the
// hardware half skipped, saying so) where it does not.
class Sha256EngineTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    if (GetParam() == Engine::Fastest && !Sha256::HasHardwareEngine()) {
      GTEST_SKIP() << "this processor has no SHA instructions (or the build cannot use them): "
                      "the fastest engine is the portable one, tested as such";
    }
  }
};

TEST_P(Sha256EngineTest, MatchesThePublishedVectorsWhateverThePieces) {
  struct Case {
    const char* name;
    std::string text;
    const char* digest;
  } cases[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks once padded", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"a million a", std::string(1'000'000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // Around the block edges, from sha256sum: 55 bytes leave room for the length, 56 do
      // not, 64 fill a block, 119 leave the padding one byte short of a second block.
      {"55 bytes", std::string(55, 'x'),
       "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
      {"56 bytes", std::string(56, 'x'),
       "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
      {"64 bytes", std::string(64, 'x'),
       "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
      {"119 bytes", std::string(119, 'x'),
       "000b48d4edf0fa7bee3c6236ecd2785baa5db4eeb8bb54341b029e0d9fa5fb0c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t piece :
         {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{4096}, c.text.size()}) {
      if (c.text.size() > 100'000 && piece < 64) continue;
      EXPECT_EQ(HexOf(GetParam(), c.text, std::max<std::size_t>(piece, 1)), c.digest)
          << NameOf(GetParam()) << ", pieces of " << piece;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, Sha256EngineTest,
                         ::testing::Values(Engine::Portable, Engine::Fastest),
                         [](const ::testing::TestParamInfo<Engine>& param) {
                           return param.param == Engine::Portable ? "Portable" : "Hardware";
                         });

// The hardware engine against the portable one, which the published vectors above pin down.
class Sha256HardwareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Sha256::HasHardwareEngine()) {
      GTEST_SKIP() << "this processor has no SHA instructions (or the build cannot use them): "
                      "there is no hardware engine to compare";
    }
  }
};

TEST_F(Sha256HardwareTest, AgreesWithThePortableEngineOnEveryLengthUpToFiveBlocks) {
  const std::vector<std::uint8_t> bytes = Varied(300);
  for (std::size_t size = 0; size <= bytes.size(); ++size) {
    EXPECT_EQ(HexOf(Engine::Fastest, bytes.data(), size, {size + 1}),
              HexOf(Engine::Portable, bytes.data(), size, {size + 1}))
        << size << " bytes in one piece";
  }
}

TEST_F(Sha256HardwareTest, AgreesWithThePortableEngineWhateverThePieces) {
  // Pieces that end inside, on and just past block edges, and runs of whole blocks fed
  // after a partial block.
  const std::vector<std::vector<std::size_t>> pieceCycles = {
      {1},       {3},        {63},         {64},         {65},        {127},
      {128},     {129},      {1, 64},      {63, 130},    {3, 256, 5}, {65, 1, 191, 64},
      {7, 4096}, {200, 300}, {1000, 1, 1}, {4095, 4097},
  };
  const std::vector<std::uint8_t> bytes = Varied(20'000);
  for (std::size_t size : {std::size_t{300}, std::size_t{4'161}, bytes.size()}) {
    const std::string expected = HexOf(Engine::Portable, bytes.data(), size, {size});
    for (const auto& pieces : pieceCycles) {
      SCOPED_TRACE(::testing::Message() << size << " bytes, pieces cycling from " << pieces[0]
                                        << " (" << pieces.size() << " sizes)");
      EXPECT_EQ(HexOf(Engine::Fastest, bytes.data(), size, pieces), expected);
      EXPECT_EQ(HexOf(Engine::Portable, bytes.data(), size, pieces), expected);
    }
  }
}

}  // namespace
}  // namespace vorda
