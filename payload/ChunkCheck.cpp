/*
 * Tests a chunk of the installer file by expanding it in full without storing the result.
 * ChunkInput narrows the installer to the chunk's bytes, and CountingOutput takes the place of the
 * target file, keeping only a length and a CRC-32. CheckChunk compares the packed checksum first,
 * then the expanded length with the declared one, then both figures with the directory's, and
 * stops at the first failure.
 */
#include "payload/ChunkCheck.h"

#include <algorithm>
#include <vector>

#include "payload/Crc32.h"
#include "szdd/Szdd.h"
#include "szdd/SzddHeader.h"

namespace vorda {
namespace {

// One chunk of the installer file seen as a file of its own.
class ChunkInput : public InputFile {
 public:
  ChunkInput(InputFile& file, std::uint64_t start, std::uint64_t size)
      : file_(file), start_(start), size_(size) {}

  std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
    // Never reads into the next chunk: at position 90 of 100, a request for 64 bytes is cut to 10.
    // The minimum is taken in 64 bits, before narrowing, so a large remainder is not truncated.
    auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - position_));
    if (want == 0) return 0;
    // Seeks before each read, because the installer's file position is shared with other readers
    // of the same file.
    file_.Seek(start_ + position_);
    std::size_t got = file_.Read(buffer, want);
    position_ += got;
    return got;
  }
  // Clamping keeps position_ at or below size_; otherwise the unsigned subtraction in Read would
  // wrap to a huge remainder.
  void Seek(std::uint64_t offset) override { position_ = std::min(offset, size_); }
  std::uint64_t Size() override { return size_; }

 private:
  InputFile& file_;
  std::uint64_t start_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
};

// Counts what an expansion writes, and its CRC-32, and keeps nothing.
class CountingOutput : public OutputFile {
 public:
  void Write(const std::uint8_t* data, std::size_t size) override {
    count_ += size;
    crc_.Update({data, size});
  }
  void Close() override {}
  std::uint64_t Count() const { return count_; }
  std::uint32_t Crc() const { return crc_.Value(); }

 private:
  std::uint64_t count_ = 0;
  Crc32 crc_;
};

std::string DescribeStatus(szdd::ExpandStatus status) {
  switch (status) {
    case szdd::ExpandStatus::Done:
      return "ok";
    case szdd::ExpandStatus::CannotOpen:
      return "cannot open";
    case szdd::ExpandStatus::ReadFailed:
      return "read error";
    case szdd::ExpandStatus::WriteFailed:
      return "write error";
    case szdd::ExpandStatus::DiskFull:
      return "disk full";
    case szdd::ExpandStatus::Damaged:
      return "damaged SZDD data";
  }
  return "error";
}

szdd::ParsedHeader ReadHeader(InputFile& installer, const PayloadEntry& entry) {
  std::uint8_t header[szdd::HeaderSize] = {};
  ChunkInput chunk(installer, entry.offset, entry.size);
  // The parser gets only as many bytes as were read, so a chunk shorter than a header is not
  // judged by the zero padding.
  return szdd::ParseHeader({header, ReadFully(chunk, header, sizeof header)});
}

}  // namespace

std::uint64_t DeclaredLength(InputFile& installer, const PayloadEntry& entry) {
  if (entry.folder) return 0;
  szdd::ParsedHeader parsed = ReadHeader(installer, entry);
  return parsed.status == szdd::HeaderStatus::Valid ? parsed.header.expandedLength : entry.size;
}

bool IsStored(InputFile& installer, const PayloadEntry& entry) {
  return !entry.folder && ReadHeader(installer, entry).status == szdd::HeaderStatus::NotSzdd;
}

ChunkCheck CheckChunk(InputFile& installer, const PayloadEntry& entry) {
  ChunkCheck check;
  if (entry.folder) return check;
  if (entry.checksum) {
    Crc32 crc;
    ChunkInput chunk(installer, entry.offset, entry.size);
    std::vector<std::uint8_t> buffer(64 * 1024);
    // The loop also ends when the file runs out early. Counting the bytes tells a truncated chunk
    // from an altered one, which would otherwise both appear as a checksum mismatch.
    std::uint64_t seen = 0;
    for (std::size_t got; (got = chunk.Read(buffer.data(), buffer.size())) > 0;) {
      crc.Update({buffer.data(), got});
      seen += got;
    }
    if (seen != entry.size) {
      check.ok = false;
      check.problem = "chunk cut short";
      return check;
    }
    if (crc.Value() != *entry.checksum) {
      check.ok = false;
      check.problem = "checksum mismatch";
      return check;
    }
  }
  check.expandedLength = DeclaredLength(installer, entry);
  // A fresh view starts at the chunk's first byte again; the one used for the checksum has been
  // read to its end.
  ChunkInput chunk(installer, entry.offset, entry.size);
  CountingOutput sink;
  szdd::ExpandResult result = szdd::Expand(chunk, sink);
  if (!result.Succeeded()) {
    check.ok = false;
    check.problem = DescribeStatus(result.status);
  } else if (result.written != check.expandedLength) {
    // With 500 bytes declared and 480 written, the problem reads "expands to 480 bytes instead of
    // 500".
    check.ok = false;
    check.problem = "expands to " + std::to_string(result.written) + " bytes instead of " +
                    std::to_string(check.expandedLength);
  } else if (entry.expanded && *entry.expanded != ExpandedFile{sink.Count(), sink.Crc()}) {
    // Catches content that differs although its length is right. This CRC-32 covers the expanded
    // bytes, while the entry's checksum above covers the packed ones.
    check.ok = false;
    check.problem = "expands to another size or CRC-32 than the directory says";
  }
  return check;
}

}  // namespace vorda
