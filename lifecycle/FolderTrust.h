// Which folders a run may install into, update, check or empty: never one that no removal
// may ever empty, and never one whose path another user controls.
#pragma once

#include <optional>
#include <string>

#include "dialog/Dialog.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"

namespace vorda {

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
