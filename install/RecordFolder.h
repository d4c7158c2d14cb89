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
  // When the record is unfinished: how many files the stopped run's journal names. They
  // are in `record` already, as the files at their names (see ReadRecordInFolder).
  std::size_t placedByUnfinishedRun = 0;
  // The temporary files the stopped run may have left, at names the record does not list.
  std::vector<std::string> temporaries;
};

// Reads the record of the folder at `folderPath` through `folder`. A record that names
// another folder than the one it lies in counts as damaged: it was copied or moved there,
// and its files are not these. An unfinished record gets what its run's journal says that
// run placed: the files and folders it does not list, and for a file it lists, the new
// version where that is what stands at the name, so that an uninstall, a verify or the
// next update treat the stopped run's files as the installation's.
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
