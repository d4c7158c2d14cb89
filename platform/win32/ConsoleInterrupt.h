// Ctrl+C and Ctrl+Break for an installation attached to a console end it as a Cancel does,
// as SIGINT does on POSIX: the handler only sets the cancel request, which the payload
// installation takes up between files and within long copies, so that no temporary or
// half-written file stays and the log gets its outcome. The installer program and
// vorda-pack's extract share it.
#pragma once

#include "platform/win32/WindowsApi.h"

namespace vorda::win32 {

// The console control handler: TRUE (handled, the process goes on) for Ctrl+C and
// Ctrl+Break after requesting the cancel; FALSE for every other event, which the next
// handler or the system's default then handles (closing the console, logging off and
// shutting down end the process; Windows allows no delay there that a copy could use).
BOOL WINAPI CancelOnConsoleInterrupt(DWORD event);

// Installs the handler for the rest of the process; false where the system refused it.
bool CancelOnConsoleInterrupts();

}  // namespace vorda::win32
