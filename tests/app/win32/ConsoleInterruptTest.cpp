#include "platform/win32/ConsoleInterrupt.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "payload/CancelRequest.h"

namespace vorda {
namespace {

// Ctrl+C and Ctrl+Break request the cancel and keep the process; the events that end the
// session are left to the system, and ask for nothing.
TEST(ConsoleInterruptTest, InterruptsRequestTheCancelAndOtherEventsAreLeftToTheSystem) {
  struct Case {
    DWORD event;
    const char* name;
    BOOL handled;
  } cases[] = {
      {CTRL_C_EVENT, "Ctrl+C", TRUE},
      {CTRL_BREAK_EVENT, "Ctrl+Break", TRUE},
      {CTRL_CLOSE_EVENT, "console closed", FALSE},
      {CTRL_LOGOFF_EVENT, "log-off", FALSE},
      {CTRL_SHUTDOWN_EVENT, "shut-down", FALSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearCancelRequest();
    EXPECT_EQ(win32::CancelOnConsoleInterrupt(c.event), c.handled);
    EXPECT_EQ(CancelRequested(), c.handled == TRUE);
  }
  ClearCancelRequest();
}

// The installed handler on a real console: a Ctrl+C sent to the console reaches it on the
// system's thread and the process goes on. The console is a new one of this process alone,
// so that the event reaches no other program (a test run beside it).
TEST(ConsoleInterruptTest, CtrlCOnTheConsoleRequestsTheCancel) {
  ::FreeConsole();
  if (!::AllocConsole()) GTEST_SKIP() << "no console of its own: error " << ::GetLastError();
  ClearCancelRequest();
  // A process started in a new process group has Ctrl+C switched off until it asks for it.
  ::SetConsoleCtrlHandler(nullptr, FALSE);
  ASSERT_TRUE(win32::CancelOnConsoleInterrupts());
  EXPECT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
  // A safety limit against a hang, not a speed goal: the handler runs on another thread.
  for (int i = 0; i < 500 && !CancelRequested(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(CancelRequested());
  ::SetConsoleCtrlHandler(win32::CancelOnConsoleInterrupt, FALSE);
  ClearCancelRequest();
  ::FreeConsole();
}

}  // namespace
}  // namespace vorda
