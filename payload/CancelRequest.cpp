/*
 * Keeps two process-wide flags, one carrying a cancel request to the copy and one telling whether
 * a copy runs.
 */
#include "payload/CancelRequest.h"

#include <atomic>

namespace vorda {
namespace {

// A signal handler may touch only lock-free atomics.
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool> cancelRequested{false};
// A flag, not a count: of two overlapping scopes, the first to end clears it for both.
std::atomic<bool> copyRunning{false};

}  // namespace

void RequestCancel() noexcept {
  cancelRequested.store(true);
}

bool CancelRequested() noexcept {
  return cancelRequested.load();
}

void ClearCancelRequest() noexcept {
  cancelRequested.store(false);
}

bool PayloadCopyRunning() noexcept {
  return copyRunning.load();
}

PayloadCopyScope::PayloadCopyScope() noexcept {
  copyRunning.store(true);
}

PayloadCopyScope::~PayloadCopyScope() {
  copyRunning.store(false);
}

}  // namespace vorda
