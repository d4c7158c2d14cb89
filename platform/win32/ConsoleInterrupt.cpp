#include "platform/win32/ConsoleInterrupt.h"

#include "payload/CancelRequest.h"

namespace vorda::win32 {

// Runs on a thread the system starts for the event: setting the lock-free flag is all it
// may do while the installation goes on.
BOOL WINAPI CancelOnConsoleInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  RequestCancel();
  return TRUE;
}

bool CancelOnConsoleInterrupts() {
  return ::SetConsoleCtrlHandler(CancelOnConsoleInterrupt, TRUE) != 0;
}

}  // namespace vorda::win32
