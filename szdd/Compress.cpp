// The two parses of the compressor. Every reference costs the same (two bytes and a
// control bit) whatever its length and distance, so the optimal parse needs only the
// longest match at each position: a backward pass over a block then picks, for each
// position, the literal or reference length that leaves the fewest bits to the block's
// end. Blocks bound the memory; a reference never crosses a block's end, which costs a
// few bits per 64 KiB at most.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

#include "szdd/HashChain.h"
#include "szdd/MatchTree.h"
#include "szdd/Szdd.h"
#include "szdd/SzddHeader.h"
#include "szdd/TokenWriter.h"
#include "szdd/Window.h"

namespace vorda::szdd {
namespace {

constexpr std::size_t BlockSize = 64 * 1024;
constexpr std::uint32_t LiteralBits = 9;
constexpr std::uint32_t ReferenceBits = 17;
// The last strings of the initial spaces: the first one is eighteen spaces, standing for
// all the earlier ones, which are the same string further back.
constexpr std::size_t FirstSpaceString = WindowSize - MaximumMatch;

void ParseOptimal(std::span<const std::uint8_t> text, TokenWriter& writer) {
  MatchTree tree(text);
  for (std::size_t position = FirstSpaceString; position < WindowSize; ++position) {
    tree.Insert(position);
  }
  std::vector<Match> matches(BlockSize);
  std::vector<std::uint32_t> cost(BlockSize + 1);
  std::vector<std::uint8_t> choice(BlockSize);  // 0 for a literal, else a length
  for (std::size_t start = WindowSize; start < text.size(); start += BlockSize) {
    const std::size_t size = std::min(BlockSize, text.size() - start);
    for (std::size_t i = 0; i < size; ++i) matches[i] = tree.Insert(start + i);
    cost[size] = 0;
    for (std::size_t i = size; i-- > 0;) {
      std::uint32_t best = cost[i + 1] + LiteralBits;
      std::uint8_t chosen = 0;
      const std::size_t longest = std::min(matches[i].length, size - i);
      for (std::size_t length = MinimumMatch; length <= longest; ++length) {
        std::uint32_t withReference = cost[i + length] + ReferenceBits;
        if (withReference < best) {
          best = withReference;
          chosen = static_cast<std::uint8_t>(length);
        }
      }
      cost[i] = best;
      choice[i] = chosen;
    }
    for (std::size_t i = 0; i < size;) {
      if (choice[i] == 0) {
        writer.Literal(text[start + i]);
        ++i;
      } else {
        writer.Reference(matches[i].distance, choice[i]);
        i += choice[i];
      }
    }
  }
}

// Lazy: a match is taken unless the next position offers a longer one; a match of
// LazyLimit bytes or more is taken at once. A deep search with a short lazy step finds
// more than a shallow one with a long step for the same time: the look-ahead costs a
// whole search, while a longer chain walk mostly ends early at the window's edge.
constexpr std::size_t LazyLimit = 6;
void ParseFast(std::span<const std::uint8_t> text, TokenWriter& writer) {
  HashChain chain(text);
  for (std::size_t position = FirstSpaceString; position < WindowSize; ++position) {
    chain.Insert(position);
  }
  std::size_t position = WindowSize;
  Match match = chain.Find(position);
  while (position < text.size()) {
    chain.Insert(position);
    if (match.length == 0) {
      writer.Literal(text[position]);
      ++position;
      match = chain.Find(position);
      continue;
    }
    Match next = match.length < LazyLimit ? chain.Find(position + 1) : Match{};
    if (next.length > match.length) {
      writer.Literal(text[position]);
      ++position;
      match = next;
      continue;
    }
    writer.Reference(match.distance, match.length);
    for (std::size_t end = position + match.length; ++position < end;) chain.Insert(position);
    match = chain.Find(position);
  }
}

}  // namespace

namespace {

constexpr std::uint64_t MaximumLength = std::numeric_limits<std::uint32_t>::max();

[[noreturn]] void TooLong() {
  throw std::length_error("an SZDD file holds at most 4 GiB - 1 bytes");
}

// `text` is the search text without its padding: the window's spaces, then the data.
std::vector<std::uint8_t> CompressText(std::span<const std::uint8_t> text, char lastNameChar,
                                       Parse parse) {
  const std::size_t length = text.size() - WindowSize;
  std::vector<std::uint8_t> out;
  out.reserve(HeaderSize + length + length / 8 + 2);
  auto header = MakeHeader({lastNameChar, static_cast<std::uint32_t>(length)});
  out.assign(header.begin(), header.end());
  TokenWriter writer(out);
  if (parse == Parse::Optimal) {
    ParseOptimal(text, writer);
  } else {
    ParseFast(text, writer);
  }
  writer.Finish();
  return out;
}

}  // namespace

std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> data, char lastNameChar,
                                   Parse parse) {
  if (data.size() > MaximumLength) TooLong();
  const std::vector<std::uint8_t> padded = MakeSearchText(data);
  return CompressText({padded.data(), padded.size() - SearchTextPadding}, lastNameChar, parse);
}

std::vector<std::uint8_t> CompressOrStore(std::span<const std::uint8_t> data, char lastNameChar,
                                          Parse parse) {
  std::vector<std::uint8_t> compressed = Compress(data, lastNameChar, parse);
  if (data.empty() || compressed.size() < data.size() ||
      ParseHeader(data).status != HeaderStatus::NotSzdd) {
    return compressed;
  }
  return {data.begin(), data.end()};
}

std::vector<std::uint8_t> CompressFile(InputFile& source, char lastNameChar, Parse parse) {
  // The size is a first guess (the file may change); one byte more shows the end.
  std::uint64_t size = source.Size();
  if (size > MaximumLength) TooLong();
  std::size_t capacity = static_cast<std::size_t>(size) + 1;
  auto text =
      std::make_unique_for_overwrite<std::uint8_t[]>(WindowSize + capacity + SearchTextPadding);
  std::memset(text.get(), ' ', WindowSize);
  source.Seek(0);
  std::size_t filled = 0;
  for (;;) {
    filled += ReadFully(source, text.get() + WindowSize + filled, capacity - filled);
    if (filled < capacity) break;
    // The file grew since its size was taken.
    if (filled > MaximumLength) TooLong();
    std::size_t larger = capacity * 2;
    auto grown =
        std::make_unique_for_overwrite<std::uint8_t[]>(WindowSize + larger + SearchTextPadding);
    std::memcpy(grown.get(), text.get(), WindowSize + filled);
    text = std::move(grown);
    capacity = larger;
  }
  if (filled > MaximumLength) TooLong();
  std::memset(text.get() + WindowSize + filled, ' ', SearchTextPadding);
  return CompressText({text.get(), WindowSize + filled}, lastNameChar, parse);
}

}  // namespace vorda::szdd
