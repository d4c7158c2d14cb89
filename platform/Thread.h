// The few threading pieces the portable core needs (the read-ahead's thread, its lock and
// its wake-up), behind a seam: POSIX builds use the standard library's; the Windows build
// uses the system's own (CreateThread, slim reader/writer locks, condition variables), so
// that the installer does not carry libstdc++'s thread classes and the POSIX emulation
// beneath them for one thread.
#pragma once

#include <exception>
#include <memory>

namespace vorda {

// The system would not start another thread (a process limit, no memory).
class ThreadNotStarted : public std::exception {
 public:
  const char* what() const noexcept override { return "cannot start a thread"; }
};

class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock();
  void Unlock();

 private:
  friend class ConditionVariable;
  struct State;
  std::unique_ptr<State> state_;
};

// Holds a Mutex for its lifetime.
class MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~MutexLock() { mutex_.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;
  Mutex& Held() { return mutex_; }

 private:
  Mutex& mutex_;
};

class ConditionVariable {
 public:
  ConditionVariable();
  ~ConditionVariable();
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  // Releases the lock's mutex while it waits for a notification (or wakes spuriously).
  void Wait(MutexLock& lock);
  // Waits until `ready()` holds, tested under the lock.
  template <typename Predicate>
  void Wait(MutexLock& lock, Predicate ready) {
    while (!ready()) Wait(lock);
  }
  void NotifyAll();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

class Thread {
 public:
  // Runs `run(context)` on a new thread; throws ThreadNotStarted when there is none.
  Thread(void (*run)(void* context), void* context);
  // Joins the thread if Join was not called.
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  void Join();

  struct State;  // the implementation's

 private:
  std::unique_ptr<State> state_;
};

}  // namespace vorda
