#pragma once
// A participant of the index container's two-phase commit. The container
// locks and pauses its participants, hands each the documents of the
// transaction in PreCommit, and then commits or rolls them all back. The
// instance registers itself and the crawlers engine through the adapter
// CommitWrapperT.
//
// Participants are counted objects held through SmartPtr<CommitWrapper>:
// the count starts at 0, is never copied, and the Release that brings it to
// 0 deletes the participant.

#include <Tolvan/TolvanExport.h>
#include <Tolvan/ProcessedDocument.h>

#include <VorskBase/VorskSmartPtr.h>

namespace Tolvan {

class TOLVAN_EXPORT CommitWrapper : public Vorsk::RefCounted {
public:
    ~CommitWrapper() override;

    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // First phase: the documents the transaction added and deleted.
    virtual void PreCommit(const ProcessedDocumentSet& documents) = 0;
    // Second phase, after every participant's PreCommit succeeded.
    virtual void Commit() = 0;
    // Abandons the commit after its first phase.
    virtual void Rollback() = 0;

protected:
    CommitWrapper() = default;
    CommitWrapper(const CommitWrapper&) = default;
    CommitWrapper& operator=(const CommitWrapper&) = default;
};

// Forwards each operation to the operation of the same name of an object it
// points to but does not own; that object must outlive the adapter.
template <class T>
class CommitWrapperT : public CommitWrapper {
public:
    explicit CommitWrapperT(T* wrapped) : m_Wrapped(wrapped) {}

    void Pause() override { m_Wrapped->Pause(); }
    void Resume() override { m_Wrapped->Resume(); }
    void Lock() override { m_Wrapped->Lock(); }
    void Unlock() override { m_Wrapped->Unlock(); }
    void PreCommit(const ProcessedDocumentSet& documents) override { m_Wrapped->PreCommit(documents); }
    void Commit() override { m_Wrapped->Commit(); }
    void Rollback() override { m_Wrapped->Rollback(); }

    T* GetWrapped() const { return m_Wrapped; }

private:
    T* m_Wrapped;
};

} // namespace Tolvan
