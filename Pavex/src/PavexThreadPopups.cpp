/*
 * Keeps popup menus and hint state apart for each thread. The main thread's menus sit in a plain
 * vector that other threads do not touch, while other threads find theirs by thread id in a shared
 * map under a read or write lock. Hint states come from a separate map and check that their
 * creating thread is the caller.
 */
#include <Pavex/PavexSingletonHolder.h>
#include <Pavex/PavexThreadPopups.h>

#include <unistd.h>

#include <algorithm>

namespace Pavex {

namespace {

bool InMainThread()
{
    // On Linux the main thread's kernel thread id equals the process id; the test needs
    // CurrentThreadId to return that kind of id.
    return CurrentThreadId() == getpid();
}

Detail::SingletonHolder<TThreadThreadedHintMap>& HintMapHolder()
{
    static Detail::SingletonHolder<TThreadThreadedHintMap> holder;
    return holder;
}

} // namespace

TThreadPopupListMap::~TThreadPopupListMap() = default;
TThreadThreadedHintMap::~TThreadThreadedHintMap() = default;

TPavexPopupList::TPavexPopupList() = default;

TPavexPopupList::~TPavexPopupList()
{
    // Other threads must have removed their menus by now; entries of the main thread are not
    // checked.
    PAVEX_CHECK(m_Lists.Count() == 0, "FPopupLists.Count = 0");
}

void TPavexPopupList::Add(const void* menu)
{
    PAVEX_PRE(menu != nullptr, "Assigned(Popup)");
    if (InMainThread()) {
        m_Main.push_back(menu);
        return;
    }
    m_Lists.SafeLockWrite();
    try {
        m_Lists.ForCurrentThread()->Menus.push_back(menu);
    } catch (...) {
        // The lock is released by hand on both paths, otherwise an exception would leave it held.
        m_Lists.SafeUnlockWrite();
        throw;
    }
    m_Lists.SafeUnlockWrite();
}

void TPavexPopupList::Remove(const void* menu)
{
    if (InMainThread()) {
        m_Main.erase(std::remove(m_Main.begin(), m_Main.end(), menu), m_Main.end());
        return;
    }
    m_Lists.SafeLockWrite();
    try {
        if (TThreadPopupList* list = m_Lists.Lookup(CurrentThreadId())) {
            list->Menus.erase(std::remove(list->Menus.begin(), list->Menus.end(), menu), list->Menus.end());
            // An emptied list loses its key, which lets the count reach the 0 that the destructor
            // checks.
            if (list->Menus.empty())
                m_Lists.RemoveKey(CurrentThreadId());
        }
    } catch (...) {
        m_Lists.SafeUnlockWrite();
        throw;
    }
    m_Lists.SafeUnlockWrite();
}

std::vector<const void*> TPavexPopupList::Menus()
{
    if (InMainThread())
        return m_Main;
    m_Lists.SafeLockRead();
    TThreadPopupList* list = m_Lists.Lookup(CurrentThreadId());
    // Copied under the lock; afterwards list is merely compared with null, not followed.
    std::vector<const void*> menus = list != nullptr ? list->Menus : std::vector<const void*>();
    m_Lists.SafeUnlockRead();
    PAVEX_CHECK(list != nullptr, "FPopupLists.IndexOf(GetCurrentThreadId) >= 0");
    return menus;
}

TPavexPopupList& PopupList()
{
    static TPavexPopupList list;
    return list;
}

TThreadHintState::TThreadHintState() : m_ThreadId(CurrentThreadId()) {}

bool TThreadHintState::HintActive() const
{
    PAVEX_PRE(CurrentThreadId() == m_ThreadId, "GetCurrentThreadID = FThreadID");
    return m_HintActive;
}

void TThreadHintState::CancelHint()
{
    PAVEX_PRE(CurrentThreadId() == m_ThreadId, "GetCurrentThreadID = FThreadID");
    m_HintActive = false;
}

TThreadHintState* ThreadHintState()
{
    TThreadThreadedHintMap& map = HintMapHolder().Get();
    return map.Lookup(CurrentThreadId());
}

// Tells whether the thread has a hint state, not whether a hint is active.
bool ThreadShowsHints()
{
    return ThreadHintState() != nullptr;
}

} // namespace Pavex
