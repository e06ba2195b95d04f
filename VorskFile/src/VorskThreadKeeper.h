#pragma once
// The worker thread of an object that starts and stops it at will, where
// the stop may come from the worker itself (a callback that pauses,
// shuts down or releases its owner).
//
// Every start makes a new named thread with a stop event of its own
// (manual-reset), which the thread's body watches: a body returns soon
// after its event is set. Stop sets the event of the held thread and joins
// it, unless the caller is that very thread: a thread cannot wait for
// itself, so its object is kept and joined by the next Start or Stop, or
// by the keeper's destructor, called on another thread. When the
// destructor runs on the worker itself, the worker's thread object outlives
// the keeper: the thread wrapper still uses it after the body returns, so
// it can be neither freed nor waited for there. It is joined and freed
// once its body has returned, by the next Start or Stop of any keeper or
// at the end of the process.
//
// Invariants: at most one thread whose stop event is not set; no call
// waits for the calling thread; joins happen outside the keeper's lock, so
// a body may call Start and Stop itself.

#include <VorskThread/VorskEventSemaphore.h>

#include <VorskMem/VorskCriticalSection.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VorskThread {
class Thread;
}

namespace VorskFile::Detail {

class ThreadKeeper {
public:
    // Runs on the worker thread with the thread's own stop event; its
    // result is the thread's.
    using Body = std::function<void*(VorskThread::EventSemaphore& stop)>;

    ThreadKeeper();
    // Stops the held thread and joins every stopped thread but the caller.
    ~ThreadKeeper();

    ThreadKeeper(const ThreadKeeper&) = delete;
    ThreadKeeper& operator=(const ThreadKeeper&) = delete;

    // Starts `body` on a new thread named `name`; false, starting nothing,
    // while a thread is held. The thread library's exceptions pass through
    // (nothing is held then).
    bool Start(const std::string& name, Body body);
    // Sets the held thread's stop event, calls `wake` (to rouse a body that
    // waits on something else), then joins every stopped thread but the
    // caller. Nothing to stop is fine.
    void Stop(const std::function<void()>& wake = {});
    // Whether a thread is held (started and not stopped).
    bool Running() const;

private:
    using ThreadPointer = std::unique_ptr<VorskThread::Thread>;

    // Under m_Lock: the stopped threads that the caller may join.
    std::vector<ThreadPointer> TakeJoinable();

    mutable VorskThread::CriticalSection m_Lock;
    ThreadPointer m_Thread;
    std::shared_ptr<VorskThread::EventSemaphore> m_Stop;
    std::vector<ThreadPointer> m_Stopped;
};

} // namespace VorskFile::Detail
