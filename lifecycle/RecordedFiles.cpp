/*
 * Measures what stands at a recorded name, judges it against the record and removes it on the
 * strength of that judgement. CheckRecordedFile looks at the kind of entry first and has
 * MeasureFile read only plain files; the stamp it hands back is what RemoveCheckedEntry needs to
 * tell whether the file is still the one measured.
 */
#include "lifecycle/RecordedFiles.h"

#include <algorithm>

#include "payload/WrittenChecksum.h"
#include "platform/Path.h"

namespace vorda {

std::optional<RecordedFile> MeasureFile(TargetFolder& folder, const std::string& relative,
                                        std::optional<FileStamp>* stamp) {
  if (folder.KindOf(relative) != EntryKind::File) return std::nullopt;
  try {
    // Taken before the file is opened, so that a change between the two stamps shows as a
    // difference.
    const std::optional<FileStamp> before = folder.StampOf(relative);
    auto file = folder.OpenRead(relative);
    WrittenChecksum count;
    std::uint8_t block[64 * 1024];
    while (std::size_t got = file->Read(block, sizeof block)) count.Wrote({block, got});
    RecordedFile measured;
    measured.path = relative;
    measured.size = count.Size();
    measured.crc = *count.Crc();  // every byte was seen
    if (stamp) {
      // A file that changed while it was read was measured as nothing it ever held.
      *stamp = folder.StampOf(relative);
      if (*stamp != before) return std::nullopt;
    }
    return measured;
  } catch (const IoError&) {
    return std::nullopt;
  }
}

RecordedFileState CheckRecordedFile(TargetFolder& folder, const RecordedFile& file,
                                    std::optional<FileStamp>* stamp) {
  switch (folder.KindOf(file.path)) {
    case EntryKind::Missing:
      return RecordedFileState::Missing;
    case EntryKind::Link:
      return RecordedFileState::Link;
    case EntryKind::Folder:
    case EntryKind::Other:
      return RecordedFileState::NotAFile;
    case EntryKind::File:
      break;
  }
  auto measured = MeasureFile(folder, file.path, stamp);
  // A file that cannot be read, or changed while it was read, counts as changed, not as missing,
  // so a caller does not take it for the recorded one.
  if (!measured) return RecordedFileState::Changed;
  return measured->size == file.size && measured->crc == file.crc ? RecordedFileState::Same
                                                                  : RecordedFileState::Changed;
}

bool RemoveCheckedEntry(TargetFolder& folder, const std::string& relative,
                        const std::optional<FileStamp>& stamp) {
  // The stamp is empty for a link, which is not measured, and where the platform tells none; the
  // entry then goes by name alone.
  return stamp ? folder.RemoveFileStamped(relative, *stamp) : folder.RemoveEntry(relative);
}

void SortDeepestFirst(std::vector<std::string>& folders) {
  auto depth = [](const std::string& path) {
    // Depth is the number of separators: a path with two of them sorts before its parent with one.
    return std::count(path.begin(), path.end(), PathSeparator);
  };
  std::stable_sort(folders.begin(), folders.end(),
                   [&](const auto& a, const auto& b) { return depth(a) > depth(b); });
}

}  // namespace vorda
