// An output file that adds up how many bytes its copies moved beneath it, for the tests
// that tell whether a copy reached the platform's own file (inside the kernel) or went
// block by block through the writes above it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/FileSystem.h"

namespace vorda::testing {

class CopyCountingOutput : public OutputFile {
 public:
  CopyCountingOutput(std::unique_ptr<OutputFile> inner, std::uint64_t& copied)
      : inner_(std::move(inner)), copied_(copied) {}
  void Write(const std::uint8_t* data, std::size_t size) override { inner_->Write(data, size); }
  std::uint64_t CopyFrom(InputFile& source, std::uint64_t size) override {
    std::uint64_t got = inner_->CopyFrom(source, size);
    copied_ += got;
    return got;
  }
  void Close() override { inner_->Close(); }

 private:
  std::unique_ptr<OutputFile> inner_;
  std::uint64_t& copied_;
};

}  // namespace vorda::testing
