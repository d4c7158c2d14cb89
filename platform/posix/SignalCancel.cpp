/*
 * Points three signals at one handler that requests a cancel and returns, so the interrupted code
 * runs on.
 */
#include "platform/posix/SignalCancel.h"

#include <signal.h>

#include <initializer_list>

#include "payload/CancelRequest.h"

namespace vorda::posix {
namespace {

extern "C" void RequestCancelOnSignal(int) {
  RequestCancel();
}

}  // namespace

void CancelOnSignals() {
  struct sigaction action {};
  action.sa_handler = RequestCancelOnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // The earlier dispositions are not saved.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

}  // namespace vorda::posix
