// The install record as it lies in a target folder: read, checked against the folder it
// lies in, written whole (a new file renamed over the old one), and the recorded files
// compared with what stands at their names. Everything goes through the TargetFolder, so
// no link below the folder is followed. Read failures of the record count as damage;
// write failures raise IoError.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "install/InstallRecord.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"

namespace vorda {

struct RecordInFolder {
  enum class Status { Missing, Damaged, Read };
  Status status = Status::Missing;
  InstallRecord record;  // when read
  std::string fault;     // when damaged: what is wrong
};

// Reads the record of the folder at `folderPath` through `folder`. A record that names
// another folder than the one it lies in counts as damaged: it was copied or moved there,
// and its files are not these.
RecordInFolder ReadRecordInFolder(TargetFolder& folder, const std::string& folderPath,
                                  FileSystem& files);

// Makes a new file at `relative` and fills it; when filling or closing fails, the file is
// removed and the failure raised again.
void WriteWholeFile(TargetFolder& folder, const std::string& relative,
                    const std::function<void(OutputFile&)>& fill);

// Writes the record under a temporary name and renames it into place.
void WriteRecordInFolder(TargetFolder& folder, const InstallRecord& record);

// How a recorded file's name compares with the record.
enum class RecordedFileState { Same, Changed, Missing, Link, NotAFile };
RecordedFileState CheckRecordedFile(TargetFolder& folder, const RecordedFile& file);

// The CRC-32 and size of the plain file at `relative`, when it can be read.
std::optional<RecordedFile> MeasureFile(TargetFolder& folder, const std::string& relative);

// Recorded folders in the order they can be removed: the deepest first, folders of one
// depth in the order given.
void SortDeepestFirst(std::vector<std::string>& folders);

// Today's date as YYYYMMDD, as the list of installed programs wants it.
std::string TodayAsYyyymmdd();

// A folder that no removal may ever empty: a file-system root, a home folder or the
// program-files folder itself, whatever name or link it is given by.
bool IsProtectedFolder(const std::string& folder, Environment& environment);

// The message that refuses `folder` because a user other than the running one and the
// administrator controls a part of its path (FileSystem::ForeignPartOf): through it, they
// could make an installation, update, check or removal work in another folder than the
// one named. Nothing when nobody else does.
std::optional<std::string> ForeignPathRefusal(const std::string& folder, FileSystem& files,
                                              TLanguageCode language);

}  // namespace vorda
