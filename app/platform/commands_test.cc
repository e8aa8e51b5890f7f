/*
 * Checks how commands reach the installed handler: sent directly, caused by an event, handed back
 * through the main-thread queue, or sent by a timer. The fixture's handler records into a vector
 * that the fixture owns, so the calls stay readable after the handler is replaced. Queue tests
 * drain by hand or let Qt's event loop deliver, and timer tests call fire() rather than wait for
 * an interval.
 */
#include "app/platform/commands.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>
#include <thread>
#include <vector>

#include "app/platform/main_queue.h"
#include "app/platform/timer.h"

namespace druvo::platform {
namespace {

// Records every command it receives, with the sender and the event in force at that moment.
struct Recorder : CommandHandler {
  struct Call {
    // An owned copy, since the view passed to perform need not outlive the call.
    std::string command;
    Sender sender;
    std::optional<Event> event;
  };
  // Not owned: the vector must outlive the recorder.
  std::vector<Call>* calls;
  explicit Recorder(std::vector<Call>* c) : calls(c) {}
  void perform(std::string_view command, const Sender& sender) override {
    calls->push_back({std::string(command), sender, current_event()});
  }
};

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { install_handler(std::make_unique<Recorder>(&calls)); }
  // Destroys the recorder while `calls` still exists, as fixture members go only after TearDown.
  void TearDown() override { install_handler(nullptr); }
  std::vector<Recorder::Call> calls;
};

TEST_F(CommandsTest, SendReachesTheHandlerWithTagAndValue) {
  send("handleToggleItem:", {.tag = 1003});
  send("settingsSetMaxAge:", {.tag = 0, .value = 7.5});
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].command, "handleToggleItem:");
  EXPECT_EQ(calls[0].sender.tag, 1003);
  EXPECT_FALSE(calls[0].sender.value.has_value());
  EXPECT_EQ(calls[1].sender.value, 7.5);
  EXPECT_FALSE(calls[0].event.has_value());
}

TEST_F(CommandsTest, WithoutHandlerNothingHappens) {
  install_handler(nullptr);
  send("quit:");
  EXPECT_EQ(handler(), nullptr);
  EXPECT_TRUE(calls.empty());
}

TEST_F(CommandsTest, EventIsVisibleOnlyWhileItsCommandRuns) {
  send_for_event("togglePopover:", {}, {.right_button = true, .control = false});
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_TRUE(calls[0].event.has_value());
  EXPECT_TRUE(calls[0].event->right_button);
  // The slot is back to the outer event, which here is none.
  EXPECT_FALSE(current_event().has_value());
}

TEST_F(CommandsTest, HandBacksRunInQueueOrderAcrossThreads) {
  ScopedManualQueue queue;
  // Posted before the worker exists, so its place at the front is certain.
  post_command("scanDone:");
  std::thread worker([] {
    for (int i = 0; i < 100; ++i) post_command("sizesTick:");
    post_command("sizesDone:");
  });
  // After the join the total is fixed: 1 from this thread, then 100 ticks and 1 end from the
  // worker, 102 in all.
  worker.join();
  EXPECT_TRUE(calls.empty()) << "a hand-back must not run before the main thread drains it";
  EXPECT_EQ(queue.run_all(), 102u);
  ASSERT_EQ(calls.size(), 102u);
  EXPECT_EQ(calls.front().command, "scanDone:");
  EXPECT_EQ(calls[1].command, "sizesTick:");
  EXPECT_EQ(calls.back().command, "sizesDone:");
}

TEST_F(CommandsTest, HandBackLooksUpTheHandlerWhenItRuns) {
  ScopedManualQueue queue;
  post_command("cleanDone:");
  std::vector<Recorder::Call> later;
  // The command was posted under the first recorder but must reach this one.
  install_handler(std::make_unique<Recorder>(&later));
  queue.run_all();
  EXPECT_TRUE(calls.empty());
  ASSERT_EQ(later.size(), 1u);
  // Also destroys the recorder that points at `later`, a local that is gone before TearDown runs.
  install_handler(nullptr);
  post_command("cleanDone:");
  EXPECT_EQ(queue.run_all(), 1u);  // runs, finds no handler, drops the command
  EXPECT_EQ(later.size(), 1u);
}

// With no manual queue in scope, posts go to Qt's event loop and wait for processEvents. Functions
// and commands share one order.
TEST_F(CommandsTest, EventLoopQueueDeliversInOrder) {
  post_to_main([this] { calls.push_back({"first", {}, {}}); });
  post_command("second:");
  EXPECT_TRUE(calls.empty());
  QCoreApplication::processEvents();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].command, "first");
  EXPECT_EQ(calls[1].command, "second:");
}

TEST_F(CommandsTest, MainThreadIsTheThreadThatStartedTheProcess) {
  EXPECT_TRUE(is_main_thread());
  // Starts as true so that the check below passes only if the thread really wrote false.
  bool other = true;
  std::thread([&] { other = is_main_thread(); }).join();
  EXPECT_FALSE(other);
}

TEST_F(CommandsTest, RepeatingTimerKeepsItsShapeAndSendsItsCommand) {
  // Ten minutes is far longer than the test, so the two recorded calls can only come from fire().
  auto timer = Timer::start(600, "autoScanTick:", /*repeats=*/true);
  EXPECT_TRUE(timer->active());
  EXPECT_EQ(timer->interval(), 600);
  EXPECT_TRUE(timer->repeats());
  timer->fire();
  timer->fire();
  EXPECT_TRUE(timer->active());
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].command, "autoScanTick:");
  EXPECT_EQ(calls[0].sender.tag, 0);
}

TEST_F(CommandsTest, OneShotTimerFiresOnce) {
  auto timer = Timer::start(0.9, "cleanHoldTick:", /*repeats=*/false);
  timer->fire();
  // The first firing made the timer inactive, so this one must send nothing.
  timer->fire();
  EXPECT_FALSE(timer->active());
  EXPECT_EQ(calls.size(), 1u);
}

// A handler that stops (destroys) the timer from the command the timer sent, as the hold and
// sweep timers do.
struct Stopper : CommandHandler {
  std::unique_ptr<Timer>* slot;
  int fired = 0;
  explicit Stopper(std::unique_ptr<Timer>* s) : slot(s) {}
  void perform(std::string_view, const Sender&) override {
    ++fired;
    // Destroys the timer while its own fire() is still on the stack, so fire() must not touch the
    // timer after sending.
    slot->reset();
  }
};

TEST_F(CommandsTest, TimerMayBeDestroyedByItsOwnCommand) {
  std::unique_ptr<Timer> slot = Timer::start(1.0 / 36, "discoverySweepTick:", true);
  auto stopper = std::make_unique<Stopper>(&slot);
  // Kept because ownership moves into the handler slot; it stays valid until TearDown empties that
  // slot.
  Stopper* s = stopper.get();
  install_handler(std::move(stopper));
  slot->fire();
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(s->fired, 1);
}

TEST_F(CommandsTest, StoppedTimerNeverFires) {
  // An interval of 0 would be due on the next pass of the event loop, so processEvents would
  // reveal a stop that had no effect.
  auto timer = Timer::start(0, "autoCleanTick:", true);
  timer->stop();
  QCoreApplication::processEvents();
  timer->fire();
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace druvo::platform
