/*
 * Checks that work posted from other threads, or from the UI thread itself, runs in order on the
 * thread that iterates a GLib main context, and that results find their way back. Where a worker
 * takes part, it posts, calls or awaits while the test's thread iterates the context until an
 * atomic flag is set; the worker is then joined, and only after that are the plain variables it
 * wrote read.
 */
#include "shell/ui_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace odl::shell {
namespace {

// The test's thread plays the UI thread, iterating a context of its own.
class UiThreadTest : public testing::Test {
 protected:
  void SetUp() override {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    ui_ = std::make_unique<UiThread>(context_);
  }
  void TearDown() override {
    // The UiThread goes first: its destructor destroys a source that may still be attached to this
    // context.
    ui_.reset();
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  void run_until(const std::atomic<bool>& done) {
    while (!done) g_main_context_iteration(context_, TRUE);
  }
  // For a worker that ends the test outside posted work.
  void finish(std::atomic<bool>& done) {
    done = true;
    // Without this the loop could read the flag as false just before it is set, then sleep with
    // nothing left to wake it.
    g_main_context_wakeup(context_);
  }

  GMainContext* context_ = nullptr;
  std::unique_ptr<UiThread> ui_;
};

TEST_F(UiThreadTest, RunsPostedWorkInPostingOrder) {
  std::vector<int> ran;
  std::atomic<bool> done = false;
  std::thread worker([&] {
    for (int i = 0; i < 1000; ++i) ui_->post([&ran, i] { ran.push_back(i); });
    // Queued behind the thousand pushes, so the loop cannot stop before they have run.
    ui_->post([&] { done = true; });
  });
  run_until(done);
  worker.join();
  ASSERT_EQ(ran.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(ran[i], i);
}

TEST_F(UiThreadTest, CallWaitsForTheResultAndKeepsItsPlaceInTheQueue) {
  std::vector<std::string> ran;
  std::atomic<bool> done = false;
  int answer = 0;
  std::thread worker([&] {
    ui_->post([&] { ran.push_back("posted"); });
    answer = ui_->call([&] {
      EXPECT_TRUE(ui_->is_current());
      ran.push_back("called");
      return 42;
    });
    finish(done);
  });
  run_until(done);
  worker.join();
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(ran, (std::vector<std::string>{"posted", "called"}));
}

TEST_F(UiThreadTest, CallOnTheUiThreadRunsAtOnce) {
  EXPECT_TRUE(ui_->is_current());
  EXPECT_EQ(ui_->call([] { return 7; }), 7);
}

TEST_F(UiThreadTest, WorkPostedWhileDrainingRunsAfterIt) {
  std::vector<int> ran;
  std::atomic<bool> done = false;
  ui_->post([&] {
    ran.push_back(1);
    ui_->post([&] {
      ran.push_back(3);
      done = true;
    });
  });
  // Joins the first work's batch, as the loop has not turned yet. The nested post finds that batch
  // already taken and waits for the next turn, hence 1, 2, 3.
  ui_->post([&] { ran.push_back(2); });
  run_until(done);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST_F(UiThreadTest, AwaitTakesTheAnswerGivenLaterOnTheUiThread) {
  std::atomic<bool> done = false;
  std::string answer;
  std::thread worker([&] {
    answer = ui_->await<std::string>(
        [&](auto give) {
          EXPECT_TRUE(ui_->is_current());
          // Answered from a later turn of the loop, as GTK's callbacks are.
          ui_->post([this, give] {
            EXPECT_TRUE(ui_->is_current());
            give("chosen");
            give("second");  // ignored
          });
        },
        "unanswered");
    finish(done);
  });
  run_until(done);
  worker.join();
  EXPECT_EQ(answer, "chosen");
}

TEST_F(UiThreadTest, AwaitAnswersTheFallbackWhenTheCallbackIsDropped) {
  std::atomic<bool> done = false;
  std::string answer;
  std::thread worker([&] {
    // The callback dies unused inside the work, and the drained work then releases the last hold
    // on the promise. The broken promise makes the waiting get() throw, which await turns into the
    // fallback.
    answer = ui_->await<std::string>([](auto give) { auto dropped = std::move(give); }, "unanswered");
    finish(done);
  });
  run_until(done);
  worker.join();
  EXPECT_EQ(answer, "unanswered");

  // On the UI thread it would wait on itself: nothing runs.
  bool ran = false;
  EXPECT_EQ(ui_->await<std::string>([&](auto) { ran = true; }, "unanswered"), "unanswered");
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace odl::shell
