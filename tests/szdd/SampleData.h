// Inputs for the codec tests: seeded random bytes over a chosen alphabet, text-like data,
// runs, and hand-written SZDD files.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "szdd/SzddHeader.h"

namespace vorda::testing {

enum class Sample {
  Random,         // every byte value: almost nothing to match
  SmallAlphabet,  // four letters: many short and overlapping matches
  Words,          // text made of a few words and spaces
  LeadingSpaces,  // spaces first, which the initial window already holds
  Run,            // one byte repeated: long overlapping references
};

inline const char* SampleName(Sample sample) {
  switch (sample) {
    case Sample::Random:
      return "random";
    case Sample::SmallAlphabet:
      return "small-alphabet";
    case Sample::Words:
      return "words";
    case Sample::LeadingSpaces:
      return "leading-spaces";
    case Sample::Run:
      return "run";
  }
  return "?";
}

inline std::vector<std::uint8_t> MakeSample(Sample sample, std::size_t size,
                                            std::uint32_t seed = 1) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(size);
  static const char* const words[] = {"install ", "VORDA ",     "control ", "the ",
                                      "file ",    "window\r\n", "  ",       "data "};
  while (bytes.size() < size) {
    switch (sample) {
      case Sample::Random:
        bytes.push_back(static_cast<std::uint8_t>(random() & 0xFF));
        break;
      case Sample::SmallAlphabet:
        bytes.push_back(static_cast<std::uint8_t>("abcd"[random() % 4]));
        break;
      case Sample::Words:
        for (const char* c = words[random() % 8]; *c != 0 && bytes.size() < size; ++c) {
          bytes.push_back(static_cast<std::uint8_t>(*c));
        }
        break;
      case Sample::LeadingSpaces:
        bytes.push_back(bytes.size() < size / 2 + 20 ? ' '
                                                     : static_cast<std::uint8_t>(random() & 0xFF));
        break;
      case Sample::Run:
        bytes.push_back(0x5A);
        break;
    }
  }
  return bytes;
}

// An SZDD file with mode "A", the given declared length and the given data after it.
inline std::vector<std::uint8_t> SzddFile(std::uint32_t length, std::vector<std::uint8_t> data,
                                          char lastNameChar = 'x') {
  auto header = szdd::MakeHeader({lastNameChar, length});
  std::vector<std::uint8_t> bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

inline std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

}  // namespace vorda::testing
