// A request to end the installation from outside its dialogs: a signal (SIGINT, SIGTERM,
// SIGHUP) or a console's Ctrl+C. The payload installation takes it up at its next safe
// point, between files and between the blocks of a long copy, and ends as a Cancel does:
// no temporary file left, no partly written target, the outcome "cancelled". Nothing here
// ends the process; the program decides what happens outside the copy.
#pragma once

namespace vorda {

// Safe to call from a signal handler or another thread: it only sets a lock-free flag.
void RequestCancel() noexcept;
bool CancelRequested() noexcept;
// Clears the request, for a program that runs several installations (the tests).
void ClearCancelRequest() noexcept;

// Whether a payload installation is between its first and its last write, and so takes a
// cancel request up itself; outside it the program may end at once.
bool PayloadCopyRunning() noexcept;

// Marks a payload installation as running for its lifetime.
class PayloadCopyScope {
 public:
  PayloadCopyScope() noexcept;
  ~PayloadCopyScope();
  PayloadCopyScope(const PayloadCopyScope&) = delete;
  PayloadCopyScope& operator=(const PayloadCopyScope&) = delete;
};

}  // namespace vorda
