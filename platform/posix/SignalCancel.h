// SIGINT, SIGTERM and SIGHUP (Ctrl+C, a deployment tool's time-out, a closed terminal) end
// a payload installation as a Cancel does: the handler only sets the cancel request
// (payload/CancelRequest.h), which the installation takes up between files and within
// long copies, so that no temporary or half-written file stays. The installer program and
// vorda-pack's extract share it.
#pragma once

namespace vorda::posix {

// Installs the handler for the three signals for the rest of the process. Interrupted
// system calls restart: the request is looked at where the copy can stop.
void CancelOnSignals();

}  // namespace vorda::posix
