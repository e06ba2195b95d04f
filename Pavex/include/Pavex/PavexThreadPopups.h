#pragma once
// Per-thread state for pop-up menus and hints.
//
// TPavexPopupList keeps the menus of the main thread in a list of its own
// and gives every other thread a list in a thread-safe map (an entry goes
// when its last menu does). The widgets target refuses to make a pop-up
// menu off the GUI thread (Qt keeps widgets on that thread), so worker
// threads' lists only ever hold menus of other kinds.
//
// The hint state of a thread (TThreadHintState) is looked up in a map that
// nothing fills: no thread shows hints outside a running event loop.
//
// Not built here, having no counterpart: executable thunks turning a hook
// procedure into an object's method (callbacks are closures) and system
// hooks installed with them.

#include <Pavex/PavexTypedList.h>

#include <cstdint>
#include <vector>

namespace Pavex {

// The pop-up menus of one thread.
class PAVEX_EXPORT TThreadPopupList {
public:
    std::vector<const void*> Menus;
};

class PAVEX_EXPORT TThreadPopupListMap : public TPavexThreadObjectMap<TThreadPopupList> {
public:
    TThreadPopupListMap() : TPavexThreadObjectMap<TThreadPopupList>(true) {}
    ~TThreadPopupListMap() override;
};

class PAVEX_EXPORT TPavexPopupList {
public:
    TPavexPopupList();
    TPavexPopupList(const TPavexPopupList&) = delete;
    TPavexPopupList& operator=(const TPavexPopupList&) = delete;
    // "PRE: FPopupLists.Count = 0": every worker thread removed its menus.
    ~TPavexPopupList();

    // "PRE: Assigned(Popup)".
    void Add(const void* menu);
    void Remove(const void* menu);
    // The calling thread's menus; a worker thread must have some:
    // "FPopupLists.IndexOf(GetCurrentThreadId) >= 0".
    std::vector<const void*> Menus();
    std::int32_t ThreadCount() { return m_Lists.Count(); }
    std::int32_t MainCount() const noexcept { return static_cast<std::int32_t>(m_Main.size()); }

private:
    std::vector<const void*> m_Main;
    TThreadPopupListMap m_Lists;
};

// The program's pop-up list.
PAVEX_EXPORT TPavexPopupList& PopupList();

// A thread's hint state: every operation is for its own thread
// ("PRE: GetCurrentThreadID = FThreadID").
class PAVEX_EXPORT TThreadHintState {
public:
    TThreadHintState();
    pid_t ThreadId() const noexcept { return m_ThreadId; }
    bool HintActive() const;
    void CancelHint();

private:
    pid_t m_ThreadId;
    bool m_HintActive = false;
};

class PAVEX_EXPORT TThreadThreadedHintMap : public TPavexThreadObjectMap<TThreadHintState> {
public:
    TThreadThreadedHintMap() : TPavexThreadObjectMap<TThreadHintState>(true) {}
    ~TThreadThreadedHintMap() override;
};

// The calling thread's hint state, or null: none is ever registered.
PAVEX_EXPORT TThreadHintState* ThreadHintState();
// Whether the calling thread shows hints outside a running event loop: no.
PAVEX_EXPORT bool ThreadShowsHints();

} // namespace Pavex
