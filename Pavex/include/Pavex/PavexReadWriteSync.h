#pragma once
// The read-write synchroniser of the thread-safe lists: one re-entrant lock
// for readers and writers alike, so that a thread holding the read lock may
// take the write lock (the lists' operations nest so).

#include <Pavex/PavexExport.h>

#include <VorskMem/VorskCriticalSection.h>

namespace Pavex {

class PAVEX_EXPORT IReadWriteSync {
public:
    virtual ~IReadWriteSync();
    virtual void BeginRead() = 0;
    virtual void EndRead() = 0;
    virtual void BeginWrite() = 0;
    virtual void EndWrite() = 0;
};

class PAVEX_EXPORT TSimpleRWSync final : public IReadWriteSync {
public:
    TSimpleRWSync() = default;
    ~TSimpleRWSync() override;
    void BeginRead() override { m_Lock.Enter(); }
    void EndRead() override { m_Lock.Leave(); }
    void BeginWrite() override { m_Lock.Enter(); }
    void EndWrite() override { m_Lock.Leave(); }

private:
    VorskThread::CriticalSection m_Lock;
};

} // namespace Pavex
