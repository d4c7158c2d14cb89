// The install record as it lies in a target folder: read, checked against the folder it
// lies in, and written whole (a new file renamed over the old one). Everything goes
// through the TargetFolder, so no link below the folder is followed. Read failures of the
// record count as damage; write failures raise IoError.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "lifecycle/InstallRecord.h"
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

}  // namespace vorda
