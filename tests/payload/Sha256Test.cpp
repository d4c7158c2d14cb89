#include "payload/Sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace vorda {
namespace {

std::string HexOf(const std::string& text, std::size_t piece) {
  Sha256 hash;
  for (std::size_t at = 0; at < text.size(); at += piece) {
    std::size_t size = std::min(piece, text.size() - at);
    hash.Update(reinterpret_cast<const std::uint8_t*>(text.data() + at), size);
  }
  return HexDigest(hash.Finish());
}

TEST(Sha256Test, MatchesThePublishedVectorsWhateverThePieces) {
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
         {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{4096}}) {
      if (c.text.size() > 100'000 && piece < 64) continue;
      EXPECT_EQ(HexOf(c.text, piece), c.digest) << "pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace vorda
