// A new file written beside its final name and renamed into place only when complete, so
// a failed run never leaves a half-written installer under that name. The file is
// removed again unless RenameTo succeeded. Failures return false; Problem() then names
// the operation, the path and the system's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace vorda::pack {

class TemporaryOutput {
 public:
  explicit TemporaryOutput(const std::filesystem::path& output);
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;
  ~TemporaryOutput();

  bool Opened() const;
  // The temporary file's path, in UTF-8.
  const std::string& Path() const { return path_; }
  const std::string& Problem() const { return problem_; }

  bool Write(const void* data, std::size_t size);
  // Makes the file runnable where the system has such a bit and flushes it to the disk.
  bool Finish();
  bool RenameTo(const std::filesystem::path& output);

 private:
  void Fail(const std::string& what, const std::string& path);

  std::string path_;
  std::string problem_;
  std::intptr_t handle_ = -1;
  bool created_ = false;
  bool kept_ = false;
};

}  // namespace vorda::pack
