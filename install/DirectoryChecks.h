// Judging candidate folders for the installation: the free space of a folder's drive, the
// check that warns and lets the user browse until a folder with enough space is found, the
// question about product data already present, and the folder browser. Messages appear in
// the run's InstallLanguage. Nothing here throws on its own; errors of the seams pass through.
#pragma once

#include <cstdint>
#include <string>

#include "payload/InstallState.h"
#include "platform/Environment.h"

namespace vorda {

// The instruction shown above every folder browser of the installer.
std::string BrowseTitle(TLanguageCode language);

// Base + separator + "VORDA" + separator, as the questions show a product folder.
std::string ProductFolderForDisplay(const std::string& base);

// The file whose presence under Base means that product data is already there.
std::string ExistingDataMarkerPath(const std::string& base);

// The folder itself, or the nearest folder above it that exists; empty for an empty path.
std::string ExistingFolderAtOrAbove(std::string folder, FileSystem& files);

// Free bytes of the folder's drive as a signed 32-bit value: a folder that does not exist
// yet is measured at the nearest folder above it that does (it is made with its parents);
// 0 for an empty folder, one the user may not enter or one with no existing folder above
// it, -1 when the drive cannot be queried, 999,999,999 for anything above INT32_MAX.
std::int32_t FreeSpace(const std::string& folder, Environment& environment);

// True when Base offers at least `needed` bytes at once, or more than `needed` after the
// user browsed to another folder; false when the user cancels the warning. Base is
// changed to every folder chosen in the browser.
bool EnsureFreeSpace(std::string& base, std::int32_t needed, const InstallState& state,
                     Environment& environment);

// Asks about product data under Base until the user agrees to update it or picks a folder
// without it; either way sets state.KeepMarkedFiles, which is never reset here.
void ConfirmExistingData(std::string& base, InstallState& state, Environment& environment);

// Shows the folder browser at the root of the file system (what that is, the platform's
// windows decide); a chosen folder replaces `path`, anything else leaves it.
void BrowseForDirectory(const std::string& title, std::string& path, Environment& environment);

}  // namespace vorda
