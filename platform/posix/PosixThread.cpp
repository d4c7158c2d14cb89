/*
 * Backs the mutex, condition variable and thread classes with the C++ standard library, each
 * keeping its standard object in a heap-allocated State defined here.
 */
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/Thread.h"

namespace vorda {

struct Mutex::State {
  std::mutex mutex;
};

Mutex::Mutex() : state_(std::make_unique<State>()) {}
Mutex::~Mutex() = default;
void Mutex::Lock() {
  state_->mutex.lock();
}
void Mutex::Unlock() {
  state_->mutex.unlock();
}

struct ConditionVariable::State {
  std::condition_variable condition;
};

ConditionVariable::ConditionVariable() : state_(std::make_unique<State>()) {}
ConditionVariable::~ConditionVariable() = default;
void ConditionVariable::Wait(MutexLock& lock) {
  // std::condition_variable waits on the std::mutex itself, already held by `lock`.
  std::unique_lock held(lock.Held().state_->mutex, std::adopt_lock);
  state_->condition.wait(held);
  // Lets go of the mutex without unlocking it: the caller's `lock` still owns it, and unlocking
  // here as well would release it twice.
  held.release();
}
void ConditionVariable::NotifyAll() {
  state_->condition.notify_all();
}

struct Thread::State {
  std::thread thread;
};

Thread::Thread(void (*run)(void* context), void* context) : state_(std::make_unique<State>()) {
  try {
    state_->thread = std::thread(run, context);
  } catch (const std::system_error&) {
    throw ThreadNotStarted();
  }
}

Thread::~Thread() {
  Join();
}

void Thread::Join() {
  // After a first join the thread is no longer joinable, so the destructor's call then does
  // nothing.
  if (state_->thread.joinable()) state_->thread.join();
}

}  // namespace vorda
