#include "lifecycle/FolderTrust.h"

#include "platform/Path.h"

namespace vorda {
namespace {

// "/" or "c:\" by name, and "c:", as a root is held once its separator is removed.
bool IsRootByName(const std::string& folder) {
  const std::string parent = FolderPart(folder);
  return parent.empty() || parent == folder;
}

std::string RootOf(std::string path) {
  for (;;) {
    std::string parent = FolderPart(path);
    if (parent.empty() || parent == path) return path;
    path.swap(parent);
  }
}

}  // namespace

bool IsProtectedFolder(const std::string& folder, Environment& environment) {
  if (IsRootByName(folder)) return true;
  // A link to a root, or a root mounted once more elsewhere, is the root all the same: it
  // is told by its identity, not its name.
  const std::string resolved = environment.files.ResolvedPath(folder);
  if (IsRootByName(resolved)) return true;
  if (environment.files.SameEntry(folder, RootOf(resolved))) return true;
  std::string programFiles = environment.system.ProgramFilesFolder();
  RemoveTrailingSeparator(programFiles);
  if (!programFiles.empty() && environment.files.SameEntry(programFiles, folder)) return true;
  for (std::string home : environment.system.HomeFolders()) {
    RemoveTrailingSeparator(home);
    if (!home.empty() && environment.files.SameEntry(home, folder)) return true;
  }
  return false;
}

std::optional<std::string> ForeignPathRefusal(const std::string& folder, FileSystem& files,
                                              TLanguageCode language) {
  std::optional<ForeignPathPart> part = files.ForeignPartOf(folder);
  if (!part) return std::nullopt;
  std::string text = ByLanguage(language, "Das Verzeichnis '", "The folder '") + folder +
                     ByLanguage(language, "' wird nicht verwendet: '", "' is not used: '") +
                     part->path;
  if (part->kind == ForeignPathPart::Kind::Link) {
    text += ByLanguage(language,
                       "' ist eine Verknüpfung eines anderen Benutzers, der sie jederzeit "
                       "umlenken kann.",
                       "' is a link of another user, who can make it lead elsewhere at any time.");
  } else {
    text += ByLanguage(language,
                       "' ist ein Verzeichnis, in das ein anderer Benutzer schreiben darf, der "
                       "seinen Inhalt jederzeit austauschen kann.",
                       "' is a folder another user may write into, who can swap what lies in it "
                       "at any time.");
  }
  return text;
}

}  // namespace vorda
