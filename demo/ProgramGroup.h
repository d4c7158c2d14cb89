// The demo product's own step behind "/cg" on Linux: its program group, a freedesktop
// desktop entry that desktop menus list. It goes where the installer looks for an earlier
// installation (the user's programs folder and the shortcut name of the system seam), so
// what the product makes is what the next installer finds.
#pragma once

#include <string>

#include "platform/SystemServices.h"

namespace vorda::demo {

// Makes the entry "V O R D A/VORDA Control.desktop" in the programs folder, or replaces
// it, so that it starts `program` in its own folder, with the icon VORDA.png from that
// folder when there is one. Returns the entry's path. Throws std::runtime_error, naming
// the path, when the entry cannot be made; a half-written entry is never left behind.
std::string MakeProgramGroup(SystemServices& system, const std::string& program);

}  // namespace vorda::demo
