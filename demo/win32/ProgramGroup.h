// The demo product's own step behind "/cg" on Windows: its program group, the shell link
// "V O R D A\VORDA Control.lnk" in the user's Start-menu programs folder, the shortcut
// through which the next installer finds this installation. Needs COM on the calling
// thread (ComApartment).
#pragma once

#include <string>

namespace vorda::demo {

// Makes the shell link, or replaces it, so that it starts `program` (a full path) in the
// program's own folder, with the program's icon. Returns the link's path. Throws
// std::runtime_error, naming what failed, when the link cannot be made.
std::wstring MakeProgramGroup(const std::wstring& program);

}  // namespace vorda::demo
