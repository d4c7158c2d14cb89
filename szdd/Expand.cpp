// Expansion streams through two fixed buffers: the input block and an output block that
// keeps the last 4,096 bytes written in front of it as the window, so references copy
// straight from earlier output. Whole groups of eight items are decoded one after another
// without bounds checks while the buffers and the declared length leave room for the
// largest group; everything else takes the checked item-by-item path. A file that is not
// SZDD is handed to the target's own copy.
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>

#include "szdd/Szdd.h"
#include "szdd/SzddHeader.h"
#include "szdd/Window.h"

namespace vorda::szdd {
namespace {

constexpr std::size_t GroupOutput = 8 * MaximumMatch;  // most a group can write
constexpr std::size_t GroupInput = 1 + 8 * 2;          // most a group can read
constexpr std::size_t InputCapacity = 64 * 1024;
constexpr std::size_t OutputCapacity = 128 * 1024;
constexpr std::size_t CopySlack = 32;   // references copy whole 18- and 24-byte blocks
constexpr std::size_t InputSlack = 16;  // literal runs read whole 8-byte words

// Raised inside the expander to leave with a status; never escapes Expand.
struct ExpandFailure {
  ExpandStatus status;
};

ExpandStatus WriteFailure(const IoError& error) {
  return error.Kind() == IoErrorKind::DiskFull ? ExpandStatus::DiskFull : ExpandStatus::WriteFailed;
}

class Expander {
 public:
  Expander(InputFile& source, OutputFile& target, ExpandBuffers& blocks)
      : source_(source), target_(target), input_(blocks.input), output_(blocks.output) {}

  std::uint64_t Written() const { return written_; }

  void Run() {
    Fill(HeaderSize);
    ParsedHeader parsed = ParseHeader({input_.get() + inPos_, inEnd_ - inPos_});
    switch (parsed.status) {
      case HeaderStatus::NotSzdd:
        Copy();
        break;
      case HeaderStatus::Invalid:
        throw ExpandFailure{ExpandStatus::Damaged};
      case HeaderStatus::Valid:
        inPos_ += HeaderSize;
        Decode(parsed.header.expandedLength);
        break;
    }
    Close();
  }

 private:
  // Moves what is left of the input block to its front and reads, a whole block at a
  // time, until it holds `wanted` bytes or the source ends. A file shorter than a block
  // is then read in one call, with no second one to see its end.
  void Fill(std::size_t wanted) {
    std::uint8_t* base = input_.get();
    std::size_t left = inEnd_ - inPos_;
    std::memmove(base, base + inPos_, left);
    inPos_ = 0;
    inEnd_ = left;
    while (!atEnd_ && inEnd_ < wanted) {
      std::size_t got = 0;
      try {
        got = source_.Read(base + inEnd_, InputCapacity - inEnd_);
      } catch (const IoError&) {
        throw ExpandFailure{ExpandStatus::ReadFailed};
      }
      if (got == 0) atEnd_ = true;
      inEnd_ += std::min(got, InputCapacity - inEnd_);
    }
  }

  bool Available(std::size_t count) {
    if (inEnd_ - inPos_ < count && !atEnd_) Fill(count);
    return inEnd_ - inPos_ >= count;
  }

  void Write(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    try {
      target_.Write(data, size);
    } catch (const IoError& error) {
      throw ExpandFailure{WriteFailure(error)};
    }
    written_ += size;
  }

  void Close() {
    try {
      target_.Close();
    } catch (const IoError& error) {
      throw ExpandFailure{WriteFailure(error)};
    }
  }

  // What the first look read goes out as it is; the rest the target copies its own way,
  // inside the kernel where the platform can.
  void Copy() {
    Write(input_.get() + inPos_, inEnd_ - inPos_);
    inPos_ = inEnd_;
    if (atEnd_) return;
    try {
      written_ += target_.CopyFrom(source_, std::numeric_limits<std::uint64_t>::max());
    } catch (const IoError& failure) {
      throw ExpandFailure{failure.Kind() == IoErrorKind::Read ? ExpandStatus::ReadFailed
                                                              : WriteFailure(failure)};
    }
  }

  // Writes the output block and keeps its last 4,096 bytes as the window in front of it.
  std::uint8_t* Flush(std::uint8_t* out) {
    std::uint8_t* start = output_.get() + WindowSize;
    auto produced = static_cast<std::size_t>(out - start);
    Write(start, produced);
    std::memmove(output_.get(), out - WindowSize, WindowSize);
    windowShift_ += produced;
    return start;
  }

  // Window position of `out`: the write position starts at 4,080 for the first byte.
  std::size_t WindowPosition(const std::uint8_t* out) const {
    auto offset = static_cast<std::size_t>(out - output_.get()) - WindowSize;
    return (offset + windowShift_ + InitialWritePosition) & WindowMask;
  }

  // Distance back from `out` of window position `position`; the current write position
  // itself holds the byte written 4,096 bytes before.
  std::size_t Distance(const std::uint8_t* out, std::size_t position) const {
    return ((WindowPosition(out) - position - 1) & WindowMask) + 1;
  }

  // Copies a reference of `length` bytes from `distance` back, overlapping what it writes
  // when the distance is shorter; may write up to 24 bytes, whatever the length.
  static void CopyReference(std::uint8_t* out, std::size_t distance, std::size_t length) {
    const std::uint8_t* from = out - distance;
    if (distance >= MaximumMatch) {
      std::memcpy(out, from, MaximumMatch);
    } else if (distance >= 8) {
      // Each word reads only bytes written before it.
      std::memcpy(out, from, 8);
      std::memcpy(out + 8, from + 8, 8);
      std::memcpy(out + 16, from + 16, 8);
    } else if (distance == 1) {
      std::memset(out, *from, MaximumMatch);
    } else {
      for (std::size_t i = 0; i < length; ++i) out[i] = from[i];
    }
  }

  void Decode(std::uint64_t length) {
    std::uint8_t* const start = output_.get() + WindowSize;
    std::uint8_t* const limit = start + OutputCapacity;
    std::memset(output_.get(), ' ', WindowSize);
    std::uint8_t* out = start;
    std::uint64_t remaining = length;  // still to produce, counted from the block start
    unsigned flags = 0;                // control bits still to use, above a marker bit
    while (remaining > static_cast<std::uint64_t>(out - start)) {
      if (static_cast<std::size_t>(limit - out) < GroupOutput) {
        remaining -= static_cast<std::uint64_t>(out - start);
        out = Flush(out);
      }
      std::uint64_t left = remaining - static_cast<std::uint64_t>(out - start);
      if (flags <= 1) {
        if (left >= GroupOutput && Available(GroupInput)) {
          std::uint8_t* end = limit;
          if (left < static_cast<std::uint64_t>(limit - out)) end = out + left;
          out = DecodeGroups(out, end);
          continue;
        }
        if (!Available(1)) throw ExpandFailure{ExpandStatus::Damaged};
        flags = 0x100u | input_[inPos_++];
      }
      if (flags & 1u) {
        if (!Available(1)) throw ExpandFailure{ExpandStatus::Damaged};
        *out++ = input_[inPos_++];
      } else {
        if (!Available(2)) throw ExpandFailure{ExpandStatus::Damaged};
        std::size_t b0 = input_[inPos_];
        std::size_t b1 = input_[inPos_ + 1];
        inPos_ += 2;
        std::size_t position = b0 | (b1 & 0xF0u) << 4;
        std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>((b1 & 0x0Fu) + 3, left));
        const std::uint8_t* from = out - Distance(out, position);
        for (std::size_t i = 0; i < count; ++i) out[i] = from[i];
        out += count;
      }
      flags >>= 1;
    }
    Flush(out);
  }

  // Whole groups of a control byte and its eight items, as long as the input holds a whole
  // group and the output has room for the largest before `end`; the caller has checked
  // the first. Literal runs move as one word and references as whole words, which may
  // write past the items' end (into the slack) and read past the group's input (into the
  // input block's slack); neither is ever taken for data.
  std::uint8_t* DecodeGroups(std::uint8_t* out, std::uint8_t* end) {
    const std::uint8_t* in = input_.get() + inPos_;
    const std::uint8_t* const inLast = input_.get() + inEnd_ - GroupInput;
    std::uint8_t* const outLast = end - GroupOutput;
    std::size_t position = WindowPosition(out);
    do {
      unsigned control = *in++;
      int items = 8;
      for (;;) {
        // Control bits are used lowest first; a set bit is a literal.
        auto literals = std::countr_one(control);
        if (literals > 0) {
          std::memcpy(out, in, 8);
          out += literals;
          in += literals;
          position += static_cast<std::size_t>(literals);
          items -= literals;
          if (items <= 0) break;
          control >>= literals;
        }
        std::size_t reference = in[0] | (static_cast<std::size_t>(in[1] & 0xF0u) << 4);
        std::size_t count = (in[1] & 0x0Fu) + 3;
        in += 2;
        CopyReference(out, ((position - reference - 1) & WindowMask) + 1, count);
        out += count;
        position += count;
        if (--items == 0) break;
        control >>= 1;
      }
    } while (in <= inLast && out <= outLast);
    inPos_ = static_cast<std::size_t>(in - input_.get());
    return out;
  }

  InputFile& source_;
  OutputFile& target_;
  std::unique_ptr<std::uint8_t[]>& input_;
  std::unique_ptr<std::uint8_t[]>& output_;  // window, then the output block, then slack
  std::size_t inPos_ = 0;
  std::size_t inEnd_ = 0;
  bool atEnd_ = false;
  std::uint64_t written_ = 0;
  std::size_t windowShift_ = 0;  // bytes flushed so far, for the window position
};

}  // namespace

std::int64_t LzCopyResult(const ExpandResult& result) {
  switch (result.status) {
    case ExpandStatus::Done:
      return static_cast<std::int64_t>(result.written);
    case ExpandStatus::CannotOpen:
      return -1;
    case ExpandStatus::ReadFailed:
    case ExpandStatus::Damaged:
      return -3;
    case ExpandStatus::WriteFailed:
    case ExpandStatus::DiskFull:
      return -4;
  }
  return -3;
}

ExpandBuffers::ExpandBuffers()
    : input(std::make_unique_for_overwrite<std::uint8_t[]>(InputCapacity + InputSlack)),
      output(std::make_unique_for_overwrite<std::uint8_t[]>(WindowSize + OutputCapacity +
                                                            CopySlack)) {}

ExpandResult Expand(InputFile& source, OutputFile& target) {
  ExpandBuffers buffers;
  return Expand(source, target, buffers);
}

ExpandResult Expand(InputFile& source, OutputFile& target, ExpandBuffers& buffers) {
  Expander expander(source, target, buffers);
  try {
    expander.Run();
  } catch (const ExpandFailure& failure) {
    return {failure.status, expander.Written()};
  }
  return {ExpandStatus::Done, expander.Written()};
}

ExpandResult ExpandPath(FileSystem& files, const std::string& sourcePath,
                        const std::string& targetPath, ExpandBuffers& buffers) {
  std::unique_ptr<InputFile> source;
  std::unique_ptr<OutputFile> target;
  try {
    source = files.OpenRead(sourcePath);
    target = files.Create(targetPath);
  } catch (const IoError&) {
    return {ExpandStatus::CannotOpen, 0};
  }
  return Expand(*source, *target, buffers);
}

}  // namespace vorda::szdd
