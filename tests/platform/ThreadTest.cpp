// The thread seam on this platform (the standard library's on POSIX, the system's own on
// Windows): a wake-up is never lost, the lock excludes, the waiting side sees every change.
#include "platform/Thread.h"

#include <gtest/gtest.h>

namespace vorda {
namespace {

// Two threads take turns by a shared counter: each waits for its parity, bumps the counter
// and wakes the other. A lost wake-up hangs the test; a wait that returned without the lock
// or a lock that did not exclude shows as a wrong turn or a wrong total.
struct TakingTurns {
  Mutex mutex;
  ConditionVariable changed;
  int counter = 0;
  int wrongTurns = 0;
  static constexpr int Rounds = 20000;

  void Play(int parity) {
    for (int round = 0; round < Rounds; ++round) {
      MutexLock lock(mutex);
      changed.Wait(lock, [&] { return counter % 2 == parity; });
      const int seen = counter;
      if (seen % 2 != parity) ++wrongTurns;
      counter = seen + 1;
      changed.NotifyAll();
    }
  }
};

TEST(ThreadSeam, TwoThreadsTakingTurnsLoseNoWakeUp) {
  TakingTurns turns;
  {
    Thread odd([](void* context) { static_cast<TakingTurns*>(context)->Play(1); }, &turns);
    turns.Play(0);
    odd.Join();
  }
  EXPECT_EQ(turns.counter, 2 * TakingTurns::Rounds);
  EXPECT_EQ(turns.wrongTurns, 0);
}

TEST(ThreadSeam, TheThreadHasRunWhenItsOwnerIsGone) {
  // Joined by the destructor; Join before it, once, changes nothing.
  for (bool joinFirst : {false, true}) {
    int ran = 0;
    {
      Thread thread([](void* context) { ++*static_cast<int*>(context); }, &ran);
      if (joinFirst) thread.Join();
    }
    EXPECT_EQ(ran, 1) << "joined first: " << joinFirst;
  }
}

}  // namespace
}  // namespace vorda
