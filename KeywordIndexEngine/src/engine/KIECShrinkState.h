#pragma once
// What the container keeps while it compacts: the thread, its cancel flag
// and the progress entry that the statistics read.
//
// ShrinkLock serialises Shrink and CancelShrink; ProgressLock guards
// Progress and is taken innermost.

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskMem/VorskCriticalSection.h>
#include <VorskThread/VorskThread.h>

#include <atomic>

namespace Tolvan {

struct KIECShrinkState {
    VorskThread::CriticalSection ShrinkLock{4000};
    // Set by CancelShrink, and by a lack of disk space; the stores read it
    // while they work.
    std::atomic<bool> Cancelled{false};
    // "ShrinkThread", kept until the next Shrink or CancelShrink; dropping
    // it waits for the thread to end.
    Vorsk::RefCount<VorskThread::Thread> Worker;
    VorskThread::CriticalSection ProgressLock{4000};
    // Empty when no compaction runs.
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> Progress;
};

} // namespace Tolvan
