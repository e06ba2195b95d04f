#include "VorskThreadKeeper.h"

#include <VorskThread/VorskFunction.h>
#include <VorskThread/VorskThread.h>

#include <pthread.h>

#include <utility>

namespace VorskFile::Detail {

namespace {

// Whether `thread` is the calling thread, still inside its wrapper.
bool IsCaller(const VorskThread::Thread& thread)
{
    return thread.Running() && pthread_equal(thread.Handle(), pthread_self()) != 0;
}

// The thread objects of workers that destroyed their own keeper. They wait
// here until their body has returned; then any keeper's Start or Stop, or
// the end of the process, joins and frees them. One whose body never
// returns is left at the end of the process.
class Orphans {
public:
    ~Orphans()
    {
        JoinEnded();
        for (auto& thread : m_Threads)
            static_cast<void>(thread.release());
    }

    void Add(std::unique_ptr<VorskThread::Thread> thread)
    {
        VorskThread::CriticalSectionLock lock(m_Lock);
        m_Threads.push_back(std::move(thread));
    }

    // Joins and frees the orphans whose body has returned, which waits for
    // the end of their wrapper only; outside the lock.
    void JoinEnded()
    {
        std::vector<std::unique_ptr<VorskThread::Thread>> ended;
        {
            VorskThread::CriticalSectionLock lock(m_Lock);
            for (auto it = m_Threads.begin(); it != m_Threads.end();) {
                if ((*it)->Running()) {
                    ++it;
                } else {
                    ended.push_back(std::move(*it));
                    it = m_Threads.erase(it);
                }
            }
        }
    }

private:
    VorskThread::CriticalSection m_Lock{4000};
    std::vector<std::unique_ptr<VorskThread::Thread>> m_Threads;
};

Orphans& TheOrphans()
{
    static Orphans orphans;
    return orphans;
}

} // namespace

ThreadKeeper::ThreadKeeper() = default;

ThreadKeeper::~ThreadKeeper()
{
    Stop();
    // Only the caller's own thread can be left: see the header.
    VorskThread::CriticalSectionLock lock(m_Lock);
    for (ThreadPointer& thread : m_Stopped)
        TheOrphans().Add(std::move(thread));
}

bool ThreadKeeper::Start(const std::string& name, Body body)
{
    std::vector<ThreadPointer> finished;
    {
        VorskThread::CriticalSectionLock lock(m_Lock);
        if (m_Thread != nullptr)
            return false;
        auto stop = std::make_shared<VorskThread::EventSemaphore>(true, false);
        auto thread = std::make_unique<VorskThread::Thread>(
            name, VorskThread::MakeCallable([body = std::move(body), stop](void*) { return body(*stop); }));
        thread->Run();
        m_Thread = std::move(thread);
        m_Stop = std::move(stop);
        finished = TakeJoinable();
    }
    // Joined here, outside the lock.
    finished.clear();
    TheOrphans().JoinEnded();
    return true;
}

void ThreadKeeper::Stop(const std::function<void()>& wake)
{
    std::vector<ThreadPointer> finished;
    {
        VorskThread::CriticalSectionLock lock(m_Lock);
        if (m_Thread != nullptr) {
            m_Stop->Post();
            m_Stopped.push_back(std::move(m_Thread));
            m_Stop.reset();
        }
        finished = TakeJoinable();
    }
    if (wake)
        wake();
    finished.clear();
    TheOrphans().JoinEnded();
}

bool ThreadKeeper::Running() const
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    return m_Thread != nullptr;
}

std::vector<ThreadKeeper::ThreadPointer> ThreadKeeper::TakeJoinable()
{
    std::vector<ThreadPointer> joinable;
    for (auto it = m_Stopped.begin(); it != m_Stopped.end();) {
        if (IsCaller(**it)) {
            ++it;
        } else {
            joinable.push_back(std::move(*it));
            it = m_Stopped.erase(it);
        }
    }
    return joinable;
}

} // namespace VorskFile::Detail
