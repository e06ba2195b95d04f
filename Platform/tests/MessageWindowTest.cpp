// Message windows: posted from any thread, handled on the owner thread only
// when it pumps, in posting order; closed from any thread.

#include <Platform/MessageWindow.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Platform::MessageWindow;
using Platform::WM_USER;

// Whether the calling thread's queue descriptor is readable now.
bool Signalled()
{
    // With a timeout of 0, poll returns at once: 1 if the descriptor has something to report, 0 if
    // not. The descriptor is that of the calling thread, so this must be called on the thread
    // whose queue is meant.
    pollfd watched{MessageWindow::ThreadEventDescriptor(), POLLIN, 0};
    return ::poll(&watched, 1, 0) == 1;
}

// A window that writes "<name><message - WM_USER>:<wParam>" into `journal`.
std::unique_ptr<MessageWindow> JournalWindow(const std::string& name, std::vector<std::string>& journal)
{
    // The window belongs to the thread that calls this. The name is captured by value, as the
    // parameter is gone when the window runs; the journal is captured by reference and must
    // outlive the pumping. Failure is reported with EXPECT, since ASSERT cannot be used in a
    // function that returns a value.
    std::unique_ptr<MessageWindow> window;
    EXPECT_EQ(MessageWindow::Create(
                  [name, &journal](std::uint32_t message, Platform::WPARAM wParam, Platform::LPARAM) {
                      // Message WM_USER + 1 with wParam 2 in window b is written as "b1:2".
                      journal.push_back(name + std::to_string(message - WM_USER) + ":" + std::to_string(wParam));
                  },
                  window),
              0);
    return window;
}

TEST(MessageWindow, MessagesFromOtherThreadsAreHandledWhenTheOwnerPumpsInPostingOrder)
{
    std::vector<std::string> journal;
    auto a = JournalWindow("a", journal);
    auto b = JournalWindow("b", journal);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->IsOwnerThread());
    // Checked because poll ignores a negative descriptor, and Signalled would then return false
    // whatever was waiting.
    EXPECT_GE(MessageWindow::ThreadEventDescriptor(), 0);
    // Empties the queue before the first look, so that the descriptor is known to start
    // unreadable.
    MessageWindow::PumpPending();
    EXPECT_FALSE(Signalled());

    // All three posts come from one thread, alternating between the windows, so there is one
    // posting order to hold the journal to.
    std::thread poster([&] {
        EXPECT_FALSE(a->IsOwnerThread());
        EXPECT_TRUE(a->Post(WM_USER, 1, 0));
        EXPECT_TRUE(b->Post(WM_USER + 1, 2, 0));
        EXPECT_TRUE(a->Post(WM_USER + 2, 3, 0));
    });
    // Joining first makes sure that all the posts are done, so an empty journal means waiting
    // messages, not late ones.
    poster.join();
    // Nothing is handled until the owner pumps.
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(Signalled());
    EXPECT_EQ(MessageWindow::PendingCount(), 3u);
    EXPECT_TRUE(MessageWindow::WaitForPending(0));
    // One pump serves both windows of the thread, and its result is the number of messages
    // handled.
    EXPECT_EQ(MessageWindow::PumpPending(), 3u);
    EXPECT_EQ(journal, (std::vector<std::string>{"a0:1", "b1:2", "a2:3"}));
    // The pump must also take back the signal, or a loop that polls the descriptor would keep
    // waking for nothing.
    EXPECT_FALSE(Signalled());
    EXPECT_EQ(MessageWindow::PendingCount(), 0u);
    EXPECT_FALSE(MessageWindow::WaitForPending(0));
    EXPECT_EQ(MessageWindow::PumpPending(), 0u);
}

TEST(MessageWindow, AnotherThreadPumpsNothingOfTheOwners)
{
    std::vector<std::string> journal;
    auto window = JournalWindow("w", journal);
    ASSERT_TRUE(window->Post(WM_USER, 1, 0));
    // The pump looks at the queue of the thread that calls it, so here it finds nothing. The
    // message stays for the owner, whose pump below handles it.
    std::thread other([] { EXPECT_EQ(MessageWindow::PumpPending(), 0u); });
    other.join();
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(MessageWindow::PumpPending(), 1u);
}

TEST(MessageWindow, AClosedWindowDropsWhatWaitsAndRefusesMore)
{
    std::vector<std::string> journal;
    auto a = JournalWindow("a", journal);
    auto b = JournalWindow("b", journal);
    ASSERT_TRUE(a->Post(WM_USER, 1, 0));
    ASSERT_TRUE(b->Post(WM_USER, 2, 0));
    // Closed from another thread while a message for it already waits; the join puts the close
    // before the checks.
    std::thread closer([&] { a->Close(); });
    closer.join();
    EXPECT_TRUE(a->IsClosed());
    EXPECT_FALSE(a->Post(WM_USER, 3, 0));
    // Only b's message counts. The one dropped with a is neither handled nor included in the
    // result.
    EXPECT_EQ(MessageWindow::PumpPending(), 1u);
    EXPECT_EQ(journal, (std::vector<std::string>{"b0:2"}));
}

TEST(MessageWindow, APumpInsideAProcedureKeepsThePostingOrder)
{
    std::vector<std::string> journal;
    std::unique_ptr<MessageWindow> window;
    ASSERT_EQ(MessageWindow::Create(
                  [&](std::uint32_t, Platform::WPARAM wParam, Platform::LPARAM) {
                      journal.push_back(std::to_string(wParam));
                      // The message 1 pumps again while the outer pump is still at work. Each
                      // later message must be handled once and in order, whichever of the two
                      // pumps reaches it; the outer pump's count is left unchecked for that
                      // reason.
                      if (wParam == 1)
                          MessageWindow::PumpPending();
                  },
                  window),
              0);
    for (Platform::WPARAM i = 1; i <= 4; ++i)
        ASSERT_TRUE(window->Post(WM_USER, i, 0));
    MessageWindow::PumpPending();
    EXPECT_EQ(journal, (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST(MessageWindow, AProcedureMayDestroyItsOwnWindow)
{
    std::vector<std::string> journal;
    auto other = JournalWindow("other", journal);
    std::unique_ptr<MessageWindow> window;
    ASSERT_EQ(MessageWindow::Create(
                  [&](std::uint32_t, Platform::WPARAM wParam, Platform::LPARAM) {
                      journal.push_back("self:" + std::to_string(wParam));
                      // Destroys the window from inside its own procedure, so the pump must not
                      // depend on the window once the procedure returns.
                      window.reset();
                  },
                  window),
              0);
    ASSERT_TRUE(window->Post(WM_USER, 1, 0));
    ASSERT_TRUE(other->Post(WM_USER, 2, 0));
    ASSERT_TRUE(window->Post(WM_USER, 3, 0));
    // Messages 1 and 2 are handled. Message 3 was waiting for the destroyed window and is dropped,
    // while the other window's message keeps its turn.
    EXPECT_EQ(MessageWindow::PumpPending(), 2u);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"self:1", "other0:2"}));
}

// A window destroyed on another thread while its owner handles one of its
// messages: the destruction ends after that message, never during it.
TEST(MessageWindow, DestructionOnAnotherThreadWaitsForTheMessageBeingHandled)
{
    // Written by the destroying thread and read by the owner, hence atomic.
    std::atomic<bool> destroyed{false};
    std::atomic<bool> seenDestroyedInside{false};
    MessageWindow* window = nullptr;
    // Declared outside the procedure so that it can be joined after the pump. Joining inside would
    // deadlock, as the deletion waits for the procedure to return.
    std::thread destroyer;
    std::unique_ptr<MessageWindow> made;
    ASSERT_EQ(MessageWindow::Create(
                  [&](std::uint32_t, Platform::WPARAM, Platform::LPARAM) {
                      destroyer = std::thread([&] {
                          delete window;
                          destroyed = true;
                      });
                      // The destruction starts by closing the window ...
                      while (!window->IsClosed())
                          std::this_thread::yield();
                      // ... and must then wait for this procedure.
                      for (int i = 0; i < 2000; ++i) {
                          // The many turns give a destructor that does not wait the time to finish
                          // and be noticed. The loop is bounded because, with a correct one, the
                          // flag cannot be set while this procedure runs.
                          if (destroyed.load())
                              seenDestroyedInside = true;
                          std::this_thread::yield();
                      }
                  },
                  made),
              0);
    // Gives up ownership, as the other thread deletes the window; keeping it in the unique_ptr
    // would delete it twice. The pointer is set before the post, so the procedure finds it ready.
    window = made.release();
    ASSERT_TRUE(window->Post(WM_USER, 0, 0));
    EXPECT_EQ(MessageWindow::PumpPending(), 1u);
    // The deletion can finish only now that the procedure has returned, so the flags are read
    // after the join.
    destroyer.join();
    EXPECT_TRUE(destroyed.load());
    EXPECT_FALSE(seenDestroyedInside.load());
}

TEST(MessageWindow, AWindowOutlivesItsOwnerThread)
{
    std::unique_ptr<MessageWindow> window;
    std::thread owner([&] {
        // A failed ASSERT leaves only this lambda, not the test, so the window is checked again
        // after the join.
        ASSERT_EQ(MessageWindow::Create([](std::uint32_t, Platform::WPARAM, Platform::LPARAM) {}, window), 0);
    });
    owner.join();
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->IsOwnerThread());
    // The window still accepts a message although the thread that would pump it has ended.
    EXPECT_TRUE(window->Post(WM_USER, 0, 0));
    // Nothing pumps it; destroying it frees what waits.
    window.reset();
}

} // namespace
