/*
 * Implements mutexes, condition variables and threads on Win32 primitives, each held in a heap
 * State whose address stays fixed while threads use it. A wait gives up the mutex's own SRW lock
 * while asleep. A thread runs a plain function on a context pointer, and destroying it blocks
 * until that function returns.
 */
#include <exception>

#include "platform/Thread.h"
#include "platform/win32/WindowsApi.h"

namespace vorda {

struct Mutex::State {
  SRWLOCK lock = SRWLOCK_INIT;
};

Mutex::Mutex() : state_(std::make_unique<State>()) {}
Mutex::~Mutex() = default;
// Not recursive: a second Lock by the owning thread deadlocks.
void Mutex::Lock() {
  ::AcquireSRWLockExclusive(&state_->lock);
}
void Mutex::Unlock() {
  ::ReleaseSRWLockExclusive(&state_->lock);
}

struct ConditionVariable::State {
  CONDITION_VARIABLE condition = CONDITION_VARIABLE_INIT;
};

ConditionVariable::ConditionVariable() : state_(std::make_unique<State>()) {}
ConditionVariable::~ConditionVariable() = default;
// Wakes can be spurious, so callers retest their condition in a loop.
void ConditionVariable::Wait(MutexLock& lock) {
  // With no timeout it returns only once woken, the lock held again.
  ::SleepConditionVariableSRW(&state_->condition, &lock.Held().state_->lock, INFINITE, 0);
}
void ConditionVariable::NotifyAll() {
  ::WakeAllConditionVariable(&state_->condition);
}

struct Thread::State {
  void (*run)(void*) = nullptr;
  void* context = nullptr;
  HANDLE thread = nullptr;
};

namespace {

DWORD WINAPI Start(void* parameter) {
  auto* state = static_cast<Thread::State*>(parameter);
  try {
    state->run(state->context);
  } catch (...) {
    std::terminate();  // as std::thread does
  }
  return 0;
}

}  // namespace

Thread::Thread(void (*run)(void* context), void* context) : state_(std::make_unique<State>()) {
  // Filled in before CreateThread, as the new thread may read them at once.
  state_->run = run;
  state_->context = context;
  state_->thread = ::CreateThread(nullptr, 0, Start, state_.get(), 0, nullptr);
  if (state_->thread == nullptr) throw ThreadNotStarted();
}

// Joins before state_ is freed, because Start reads through it.
Thread::~Thread() {
  Join();
}

void Thread::Join() {
  if (state_->thread == nullptr) return;
  ::WaitForSingleObject(state_->thread, INFINITE);
  ::CloseHandle(state_->thread);
  // Null marks the thread joined, so a later Join or the destructor returns at once.
  state_->thread = nullptr;
}

}  // namespace vorda
