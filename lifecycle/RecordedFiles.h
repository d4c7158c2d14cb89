// The files a record lists, compared with what stands at their names and removed only
// while they are what was compared. Everything goes through the TargetFolder, so no link
// below the folder is followed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lifecycle/InstallRecord.h"
#include "platform/FileSystem.h"

namespace vorda {

// How a recorded file's name compares with the record.
enum class RecordedFileState { Same, Changed, Missing, Link, NotAFile };
// `stamp`, when given, gets the stamp of the file measured (see MeasureFile).
RecordedFileState CheckRecordedFile(TargetFolder& folder, const RecordedFile& file,
                                    std::optional<FileStamp>* stamp = nullptr);

// The CRC-32 and size of the plain file at `relative`, when it can be read. `stamp`, when
// given, gets the file's stamp as it was read, where the platform tells one; a file that
// changed while it was read counts as unreadable then.
std::optional<RecordedFile> MeasureFile(TargetFolder& folder, const std::string& relative,
                                        std::optional<FileStamp>* stamp = nullptr);

// Removes the file or link at `relative` that was checked: with the stamp of the check,
// only while the file is still the one measured.
bool RemoveCheckedEntry(TargetFolder& folder, const std::string& relative,
                        const std::optional<FileStamp>& stamp);

// Recorded folders in the order they can be removed: the deepest first, folders of one
// depth in the order given.
void SortDeepestFirst(std::vector<std::string>& folders);

}  // namespace vorda
