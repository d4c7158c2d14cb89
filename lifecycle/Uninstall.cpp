/*
 * Takes an installation out of its folder by working through the record found there. RunUninstall
 * begins with checks and questions that remove nothing, and each of them can end the run. Then go
 * the recorded files, a stopped run's temporary files, the recorded folders, the entries outside
 * the folder and, at the very end, the uninstaller, journal and record. Two lists decide how it
 * ends: a file in `kept` is only named to the user, while one in `left` holds back the outside
 * entries and the record, so that the run can be repeated.
 */
#include "lifecycle/Uninstall.h"

#include <algorithm>

#include "lifecycle/FolderTrust.h"
#include "lifecycle/RecordInFolder.h"
#include "lifecycle/RecordedFiles.h"
#include "payload/CancelRequest.h"
#include "payload/Product.h"
#include "platform/Path.h"

namespace vorda {
namespace {

std::string Quoted(const std::string& folder) {
  return "'" + folder + "'";
}

// The two languages put the folder in different places, so each part around it is chosen by
// itself: "In 'X' ist VORDA-Control nicht installiert!" against "VORDA-Control is not installed in
// 'X'!".
std::string NotInstalledText(const std::string& folder, TLanguageCode language) {
  return ByLanguage(language, "In ", "VORDA-Control is not installed in ") + Quoted(folder) +
         ByLanguage(language, " ist VORDA-Control nicht installiert!", "!");
}

// The text ends by saying that nothing was removed, so it may be used only before the first
// removal. `why` must already be in the same language.
std::string UntrustedText(const std::string& folder, const std::string& why,
                          TLanguageCode language) {
  return ByLanguage(language, "VORDA-Control kann aus ", "VORDA-Control cannot be removed from ") +
         Quoted(folder) + ByLanguage(language, " nicht entfernt werden:", ":") + LineBreak + why +
         LineBreak + LineBreak +
         ByLanguage(language, "Es wurde nichts entfernt.", "Nothing was removed.");
}

std::string RemoveQuestion(const std::string& folder, TLanguageCode language) {
  // The folder on a line of its own; English asks on that line, German after it.
  return ByLanguage(language, "Soll VORDA-Control aus dem Verzeichnis",
                    "Do you want to remove VORDA-Control from the folder") +
         std::string(LineBreak) + Quoted(folder) +
         (IsGerman(language) ? std::string(LineBreak) + "entfernt werden?" : std::string("?"));
}

std::string PurgeQuestion(TLanguageCode language) {
  return ByLanguage(language,
                    "Sollen auch Ihre Daten von VORDA-Control (z.B. vorda.cfg) entfernt werden?",
                    "Do you want to remove your VORDA-Control data (such as vorda.cfg) too?");
}

// `data`: the product's data left in place; `kept`: the changed files kept.
std::string RemovedText(const std::string& folder, const std::vector<std::string>& data,
                        const std::vector<std::string>& kept, TLanguageCode language) {
  // Each list gets its heading only when it holds something; with both empty the text is the first
  // sentence alone.
  std::string text =
      ByLanguage(language, "VORDA-Control wurde aus ", "VORDA-Control was removed from ") +
      Quoted(folder) + ByLanguage(language, " entfernt.", ".");
  if (!data.empty()) {
    text += std::string(LineBreak) + LineBreak +
            ByLanguage(language, "Ihre Daten von VORDA-Control wurden behalten:",
                       "Your VORDA-Control data was kept:");
    for (const auto& path : data) text += LineBreak + path;
  }
  if (!kept.empty()) {
    text += std::string(LineBreak) + LineBreak + std::to_string(kept.size()) +
            ByLanguage(language,
                       " geänderte Datei(en) wurden behalten:", " changed file(s) were kept:");
    for (const auto& path : kept) text += LineBreak + path;
  }
  return text;
}

std::string UnfinishedText(TLanguageCode language) {
  return ByLanguage(language,
                    "Die Installation war nicht abgeschlossen; entfernt wurde, was sie bis dahin "
                    "angelegt hatte.",
                    "The installation was unfinished; what it had placed until then was "
                    "removed.");
}

std::string CannotRemoveOwnText(const std::string& path, TLanguageCode language) {
  return ByLanguage(language,
                    "Die Datei konnte nicht entfernt werden:", "This file could not be removed:") +
         std::string(LineBreak) + path;
}

std::string CannotRemoveText(const std::vector<std::string>& left, TLanguageCode language) {
  std::string text = ByLanguage(language, "Diese Dateien konnten nicht entfernt werden:",
                                "These files could not be removed:");
  for (const auto& path : left) text += LineBreak + path;
  return text;
}

// The program group entry (and its folder when it is left empty) when it leads into
// `folder`; an entry of another installation stays.
void RemoveProgramGroupEntry(const std::string& folder, Environment& environment) {
  // Shortcuts lie outside the target folder, so this works through environment.files and full
  // paths, not through the TargetFolder. What cannot be found out here is left alone and does not
  // stop the uninstall.
  std::string programs;
  try {
    programs = environment.system.ProgramsFolder();
  } catch (...) {
    return;
  }
  if (programs.empty()) return;
  RemoveTrailingSeparator(programs);
  const std::string group = JoinPath(programs, ShortcutFolder);
  for (const auto& name : environment.system.ShortcutFileNames(ShortcutName)) {
    const std::string path = JoinPath(group, name);
    EntryKind kind = environment.files.KindOf(path);
    // A shortcut may be a plain file or a link; anything else at that name is not touched.
    if (kind != EntryKind::File && kind != EntryKind::Link) continue;
    std::string target;
    try {
      target = environment.system.ResolveShortcut(path);
    } catch (...) {
      // A shortcut whose target cannot be told is not known to be this installation's, so it stays
      // and the next name is tried.
      continue;
    }
    // The target must lie directly in `folder`. SameEntry compares the folders themselves rather
    // than their spelling.
    if (!target.empty() && environment.files.SameEntry(FolderPart(target), folder)) {
      environment.files.RemoveFile(path);
    }
  }
  // Tried even when no shortcut matched; a group that still holds another entry stays.
  environment.files.RemoveEmptyDirectory(group);
}

}  // namespace

// Removed is returned even when changed files or the user's data stay, as the closing message
// names them. CannotWrite stands for a refused path, a folder that cannot be opened and files that
// could not be removed. Refused is any answer but Yes to the first question; that and Cancelled
// end without a further message.
UninstallOutcome RunUninstall(const UninstallChoices& choices, Environment& environment) {
  auto& ui = environment.ui;
  const std::string& folderPath = choices.folder;
  // German until the record has been read, unless the caller chose a language; after that the
  // record's own language takes the place of the default.
  TLanguageCode language = choices.language.value_or(langGerman);
  if (auto refusal = ForeignPathRefusal(folderPath, environment.files, language)) {
    ui.MessageDialog(*refusal, dkError, dbOk, language);
    return UninstallOutcome::CannotWrite;
  }
  // A link to the folder, given as the folder, is followed as the user set it up.
  if (!environment.files.DirectoryExists(folderPath)) {
    ui.MessageDialog(NotInstalledText(folderPath, language), dkError, dbOk, language);
    return UninstallOutcome::NotInstalled;
  }
  std::unique_ptr<TargetFolder> folder;
  try {
    folder = environment.files.OpenTargetFolder(folderPath);
  } catch (const IoError& error) {
    ui.MessageDialog(error.what(), dkError, dbOk, language);
    return UninstallOutcome::CannotWrite;
  }
  // Locked before the record is read, so that the list worked from below is not that of an
  // installation still under way.
  if (!folder->Lock()) {
    ui.MessageDialog(ByLanguage(language, "Eine andere Installation in diesen Ordner läuft gerade!",
                                "Another installation into this folder is running!"),
                     dkError, dbOk, language);
    return UninstallOutcome::FolderBusy;
  }
  RecordInFolder found = ReadRecordInFolder(*folder, folderPath, environment.files);
  if (found.status == RecordInFolder::Status::Missing) {
    ui.MessageDialog(NotInstalledText(folderPath, language), dkError, dbOk, language);
    return UninstallOutcome::NotInstalled;
  }
  // The record is the only list of what may be removed, so without a readable one that names this
  // folder nothing is touched.
  if (found.status == RecordInFolder::Status::Damaged) {
    ui.MessageDialog(UntrustedText(folderPath,
                                   ByLanguage(language, "Die Installationsliste ist beschädigt: ",
                                              "The install record is damaged: ") +
                                       found.fault,
                                   language),
                     dkError, dbOk, language);
    return UninstallOutcome::Untrusted;
  }
  const InstallRecord& record = found.record;
  language = choices.language.value_or(record.language);
  // Checked even with a good record, and before any question is asked, so the user is not asked to
  // confirm a removal that will be refused.
  if (IsProtectedFolder(folderPath, environment)) {
    ui.MessageDialog(
        UntrustedText(folderPath,
                      ByLanguage(language,
                                 "Das Verzeichnis ist ein Wurzel-, Benutzer- oder "
                                 "Programmverzeichnis.",
                                 "The folder is a root, a home or the program-files folder."),
                      language),
        dkError, dbOk, language);
    return UninstallOutcome::Untrusted;
  }

  // Without questions the caller's choice stands alone. With them, a purge already chosen is not
  // asked about again, and a No to the second question keeps the data but still removes the
  // program.
  bool purge = choices.purge;
  if (choices.askQuestions) {
    if (ui.MessageDialog(RemoveQuestion(folderPath, language), dkConfirmation, dbYes | dbNo,
                         language) != idYes) {
      return UninstallOutcome::Refused;
    }
    // Marked files count only while something stands at their names, so nobody is asked about data
    // that is already gone.
    const bool hasData = std::any_of(record.files.begin(), record.files.end(), [&](const auto& f) {
      return f.marked && folder->KindOf(f.path) != EntryKind::Missing;
    });
    if (!purge && hasData) {
      purge = ui.MessageDialog(PurgeQuestion(language), dkConfirmation, dbYes | dbNo, language) ==
              idYes;
    }
  }

  // The data the user keeps stays untouched below, so it is named now.
  std::vector<std::string> dataKept;
  if (!purge) {
    for (const auto& file : record.files) {
      if (file.marked && folder->KindOf(file.path) != EntryKind::Missing) {
        dataKept.push_back(file.path);
      }
    }
  }

  ui.SetCursor(CursorShape::Hourglass);
  ui.ShowProgress(ByLanguage(language, "Dateien werden entfernt...", "Removing files..."), 0,
                  language, ProgressKind::Removing);
  ui.ProcessMessages();
  std::vector<std::string> kept;
  std::vector<std::string> left;
  // One more than the files, so that the loop cannot reach 100 while folders and entries are still
  // to go: three files give 25, 50 and 75, and 100 is set at the end.
  const std::size_t total = record.files.size() + 1;
  bool cancelled = false;
  for (std::size_t i = 0; i < record.files.size(); ++i) {
    // A signal ends the run between two files: the record still lists what is left, so
    // that the uninstall can be run again to finish.
    if (CancelRequested()) {
      cancelled = true;
      break;
    }
    const RecordedFile& file = record.files[i];
    if (file.marked && !purge) continue;
    bool remove = false;
    std::optional<FileStamp> stamp;
    // `remove` stays false unless the check allows it. A link is removed itself, whatever it leads
    // to, and a missing file needs nothing, which lets a repeated run pass over what an earlier
    // one removed.
    switch (CheckRecordedFile(*folder, file, &stamp)) {
      case RecordedFileState::Same:
      case RecordedFileState::Link:
        remove = true;
        break;
      case RecordedFileState::Changed:
        // The product's data changes by design: purged whatever it holds.
        remove = file.marked;
        if (!remove) kept.push_back(file.path);
        break;
      // A folder or other entry now stands at the recorded name. It is not what was installed, so
      // it stays and is named with the changed files.
      case RecordedFileState::NotAFile:
        kept.push_back(file.path);
        break;
      case RecordedFileState::Missing:
        break;
    }
    // A failed removal matters only while something is still there. With a stamp that no longer
    // fits, the file goes to `kept` and the uninstall can finish; otherwise it goes to `left`,
    // which holds the rest back.
    if (remove && !RemoveCheckedEntry(*folder, file.path, stamp) &&
        folder->KindOf(file.path) != EntryKind::Missing) {
      // Rewritten between its check and its removal, it is the user's now; else it cannot
      // go (in use).
      const bool changedMeanwhile = stamp && folder->StampOf(file.path) != stamp;
      (changedMeanwhile ? kept : left).push_back(file.path);
    }
    ui.SetProgress(static_cast<int>((i + 1) * 100 / total));
    ui.ProcessMessages();
  }

  // A killed run's temporary file goes whatever it holds: the journal names it as that
  // run's, at a name the record does not list.
  for (const auto& temporary : found.temporaries) {
    // Only a plain file is removed at such a name, and a failure is not reported. After a cancel
    // they stay, as the journal that names them does.
    if (!cancelled && folder->KindOf(temporary) == EntryKind::File) folder->RemoveEntry(temporary);
  }
  if (cancelled) {
    ui.HideProgress();
    ui.SetCursor(CursorShape::Default);
    return UninstallOutcome::Cancelled;
  }

  std::vector<std::string> folders = record.folders;
  // Parents come after the folders inside them, since a folder can go only once it is empty. One
  // that still holds kept files or the user's own stays, and that is no failure.
  SortDeepestFirst(folders);
  for (const auto& path : folders) folder->RemoveEmptyDirectory(path);

  // A file left (a program still running, on Windows) keeps the record, the uninstaller
  // and the entries that start it, so that the uninstall can be run again to finish.
  std::optional<std::string> ownFileLeft;
  if (left.empty()) {
    RemoveProgramGroupEntry(folderPath, environment);
    // Items of other kinds in the list are passed over. The record names the planned entry before
    // it is written, so after a stopped run an item may stand for an entry that was not made.
    for (const auto& item : record.outside) {
      if (item.starts_with(UninstallEntryItem)) {
        environment.system.RemoveUninstallEntry(item.substr(UninstallEntryItem.size()), folderPath);
      }
    }
    // Last, so that a run that stops before here can be repeated; the uninstaller before
    // the record, so that no uninstaller stays that finds nothing to uninstall.
    for (std::string_view own : {UninstallerName, InstallJournalName, InstallRecordName}) {
      const std::string name(own);
      if (folder->KindOf(name) == EntryKind::Missing || folder->RemoveEntry(name)) continue;
      ownFileLeft = JoinPath(folderPath, name);
      break;
    }
    // The TargetFolder is let go first, since the folder itself is removed next by its path, and
    // an open folder could stand in the way. It goes only if an installation made it and nothing
    // is left inside.
    folder.reset();
    if (!ownFileLeft && record.targetMade) environment.files.RemoveEmptyDirectory(folderPath);
  }
  ui.SetProgress(100);
  ui.HideProgress();
  ui.SetCursor(CursorShape::Default);

  // At most one of these two errors can apply, because the uninstaller, journal and record are
  // tried only when `left` is empty.
  if (!left.empty()) {
    ui.MessageDialog(CannotRemoveText(left, language), dkError, dbOk, language);
    return UninstallOutcome::CannotWrite;
  }
  if (ownFileLeft) {
    ui.MessageDialog(CannotRemoveOwnText(*ownFileLeft, language), dkError, dbOk, language);
    return UninstallOutcome::CannotWrite;
  }
  std::string closing = RemovedText(folderPath, dataKept, kept, language);
  if (record.unfinished) closing += std::string(LineBreak) + LineBreak + UnfinishedText(language);
  ui.MessageDialog(closing, dkInformation, dbOk, language);
  return UninstallOutcome::Removed;
}

}  // namespace vorda
