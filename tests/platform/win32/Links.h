// Symbolic links and junctions for the tests, made the way the system under test can meet
// them. Wine's own calls make no links (CreateSymbolicLinkW succeeds without making one,
// and it has no junctions), but it shows a POSIX symbolic link to a Windows program much as
// Windows shows a link; under Wine the links are therefore made by `ln -s`. On Windows a
// link to a folder is a junction, which needs no privilege, and one to a file a symbolic
// link, where the system allows it.
#pragma once

#include <string>

namespace vorda::testing {

bool RunningUnderWine();

enum class LinkTo { File, Folder };

// Makes `link` lead to `target` (both full paths in UTF-8); false where it cannot be made.
bool MakeLink(const std::string& link, const std::string& target, LinkTo kind);

}  // namespace vorda::testing
