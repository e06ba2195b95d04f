#pragma once
// Engine operations: one slice call wrapped in an object, so that the
// container can run the same call on many slices at once, one job per
// slice on its operation pool ("KIEOperationPool"), and wait for all.
//
// Each job runs its own copy of the operation (Clone); the operation given
// to RunOperationOnSlices runs on the last slice itself. A slice's failure
// never stops the others: it is captured on the worker thread (a library
// exception through Copy(), keeping its class; a standard-library one as a
// KIEException with its message read as UTF-8; anything else as a
// KIEException "UNEXPECTED ERROR"), and once every slice is done the first
// failure in dispatch order is thrown again on the caller's thread.
//
// Lists that an operation points to (deletions, id changes, ranks) belong
// to the caller, which keeps them, and the set of target slices, unchanged
// until the fan-out returns.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>

#include <KeywordIndexEngine/KeywordIndexEngineCallInterface.h>
#include <KeywordIndexEngine/PreparedDocument.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace Vorsk {
class BaseException;
class LogEntryAverageProgressWrapper;
} // namespace Vorsk

namespace VorskThread {
class ThreadPool;
}

namespace Tolvan {

class KEYWORDINDEXENGINE_EXPORT KeywordIndexEngineOperation {
public:
    virtual ~KeywordIndexEngineOperation();

    // A new operation of the same class and parameters, with neither slice
    // nor failure.
    virtual KeywordIndexEngineOperation* Clone() = 0;

    // Runs the call on `slice` (a KeywordIndexEngineCallInterface*) and
    // captures what it throws; returns null.
    void* operator()(void* slice);

    // The failure captured by the last run, or null.
    const Vorsk::BaseException* GetFailure() const { return m_Failure.get(); }

protected:
    KeywordIndexEngineOperation() = default;
    KeywordIndexEngineOperation(const KeywordIndexEngineOperation&) = delete;
    KeywordIndexEngineOperation& operator=(const KeywordIndexEngineOperation&) = delete;

    // Makes the slice call on Slice().
    virtual void Execute() = 0;
    KeywordIndexEngineCallInterface& Slice() const { return *m_Slice; }

private:
    KeywordIndexEngineCallInterface* m_Slice = nullptr;
    std::unique_ptr<Vorsk::BaseException> m_Failure;
};

// Start(readOnly).
class KEYWORDINDEXENGINE_EXPORT KIEStartOperation : public KeywordIndexEngineOperation {
public:
    explicit KIEStartOperation(bool readOnly) : m_ReadOnly(readOnly) {}
    KeywordIndexEngineOperation* Clone() override { return new KIEStartOperation(m_ReadOnly); }

protected:
    void Execute() override;

private:
    bool m_ReadOnly;
};

// Stop(flag).
class KEYWORDINDEXENGINE_EXPORT KIEStopOperation : public KeywordIndexEngineOperation {
public:
    explicit KIEStopOperation(bool flag) : m_Flag(flag) {}
    KeywordIndexEngineOperation* Clone() override { return new KIEStopOperation(m_Flag); }

protected:
    void Execute() override;

private:
    bool m_Flag;
};

// DoRecovery(commit): true rolls forward, false back.
class KEYWORDINDEXENGINE_EXPORT KIEDoRecoveryOperation : public KeywordIndexEngineOperation {
public:
    explicit KIEDoRecoveryOperation(bool commit) : m_Commit(commit) {}
    KeywordIndexEngineOperation* Clone() override { return new KIEDoRecoveryOperation(m_Commit); }

protected:
    void Execute() override;

private:
    bool m_Commit;
};

class KEYWORDINDEXENGINE_EXPORT KIEPreCommitOperation : public KeywordIndexEngineOperation {
public:
    KeywordIndexEngineOperation* Clone() override { return new KIEPreCommitOperation(); }

protected:
    void Execute() override;
};

class KEYWORDINDEXENGINE_EXPORT KIECommitOperation : public KeywordIndexEngineOperation {
public:
    KeywordIndexEngineOperation* Clone() override { return new KIECommitOperation(); }

protected:
    void Execute() override;
};

// Stop(false), then DeleteIndex.
class KEYWORDINDEXENGINE_EXPORT KIEDeleteIndexOperation : public KeywordIndexEngineOperation {
public:
    KeywordIndexEngineOperation* Clone() override { return new KIEDeleteIndexOperation(); }

protected:
    void Execute() override;
};

// AddDocument(document, id). Every copy gets its own Document, copied from
// this one, so that no two slices share a document object. With the
// document's stream read already (`prepared`), a slice of the class
// KeywordIndexEngine itself adds what was read (one prepared form serves
// every copy, which only reads it); a slice of another class gets
// AddDocument.
class KEYWORDINDEXENGINE_EXPORT KIEAddDocumentOperation : public KeywordIndexEngineOperation {
public:
    KIEAddDocumentOperation(Vorsk::SmartPtrToConst<Document> document, std::uint32_t documentID,
                            Vorsk::SmartPtrToConst<PreparedDocument> prepared = {});
    ~KIEAddDocumentOperation() override;
    KeywordIndexEngineOperation* Clone() override;

protected:
    void Execute() override;

private:
    Vorsk::SmartPtrToConst<Document> m_Document;
    std::uint32_t m_DocumentID;
    Vorsk::SmartPtrToConst<PreparedDocument> m_Prepared;
};

// AddDocument of each document of a list, in order, with their streams
// read already: one job per slice for the whole list. A slice of the
// class KeywordIndexEngine itself takes the prepared forms (every copy
// reads the one list); a slice of another class gets AddDocument with a
// copy of each document. A failure ends the slice's run at that document;
// FirstFailure gives the lowest position any copy ended at. The list is
// the caller's.
class KEYWORDINDEXENGINE_EXPORT KIEAddDocumentsOperation : public KeywordIndexEngineOperation {
public:
    struct Entry {
        Vorsk::SmartPtrToConst<Document> Added;
        std::uint32_t DocumentID = 0;
        Vorsk::SmartPtrToConst<PreparedDocument> Prepared;
    };
    using Entries = std::vector<Entry>;

    explicit KIEAddDocumentsOperation(const Entries* entries);
    ~KIEAddDocumentsOperation() override;
    KeywordIndexEngineOperation* Clone() override;

    // The position of the first document a slice failed on; the list's
    // size when none failed.
    std::size_t FirstFailure() const { return m_FirstFailure->load(); }

protected:
    void Execute() override;

private:
    KIEAddDocumentsOperation(const Entries* entries, std::shared_ptr<std::atomic<std::size_t>> firstFailure);

    const Entries* m_Entries;
    std::shared_ptr<std::atomic<std::size_t>> m_FirstFailure;
};

// DeleteDocuments(list); the list is the caller's.
class KEYWORDINDEXENGINE_EXPORT KIEDeleteDocumentOperation : public KeywordIndexEngineOperation {
public:
    explicit KIEDeleteDocumentOperation(const KeywordIndexEngineCallInterface::DocumentDeletions* documents)
        : m_Documents(documents)
    {
    }
    KeywordIndexEngineOperation* Clone() override { return new KIEDeleteDocumentOperation(m_Documents); }

protected:
    void Execute() override;

private:
    const KeywordIndexEngineCallInterface::DocumentDeletions* m_Documents;
};

class KEYWORDINDEXENGINE_EXPORT KIEApplyShrinkOperation : public KeywordIndexEngineOperation {
public:
    KeywordIndexEngineOperation* Clone() override { return new KIEApplyShrinkOperation(); }

protected:
    void Execute() override;
};

// Shrink(part progress, id changes). Each run reports its progress as one
// part of an average over the slices: Clone hands its current part number
// to the copy and moves on to the next, so that the copies made for n
// slices get parts 0 .. n-2 in dispatch order and the given operation,
// which runs last, part n-1. The id-change list is the caller's.
class KEYWORDINDEXENGINE_EXPORT KIEShrinkOperation : public KeywordIndexEngineOperation {
public:
    KIEShrinkOperation(Vorsk::SmartPtr<Vorsk::LogEntryAverageProgressWrapper> progress, std::uint32_t part,
                       const Vorsk::FastVector<IdChange>* documentIDChanges);
    ~KIEShrinkOperation() override;
    KeywordIndexEngineOperation* Clone() override;
    std::uint32_t GetPart() const { return m_Part; }

protected:
    void Execute() override;

private:
    Vorsk::SmartPtr<Vorsk::LogEntryAverageProgressWrapper> m_Progress;
    std::uint32_t m_Part;
    const Vorsk::FastVector<IdChange>* m_DocumentIDChanges;
};

class KEYWORDINDEXENGINE_EXPORT KIEFlushOperation : public KeywordIndexEngineOperation {
public:
    KeywordIndexEngineOperation* Clone() override { return new KIEFlushOperation(); }

protected:
    void Execute() override;
};

// UpdateDocumentsRank(list); the list is the caller's.
class KEYWORDINDEXENGINE_EXPORT KIEUpdateDocumentRanksOperation : public KeywordIndexEngineOperation {
public:
    explicit KIEUpdateDocumentRanksOperation(const Vorsk::FastVector<RankChange>* ranks) : m_Ranks(ranks) {}
    KeywordIndexEngineOperation* Clone() override { return new KIEUpdateDocumentRanksOperation(m_Ranks); }

protected:
    void Execute() override;

private:
    const Vorsk::FastVector<RankChange>* m_Ranks;
};

class KEYWORDINDEXENGINE_EXPORT KIECheckForRecoveryOperation : public KeywordIndexEngineOperation {
public:
    KeywordIndexEngineOperation* Clone() override { return new KIECheckForRecoveryOperation(); }

protected:
    void Execute() override;
};

using KeywordIndexEngineSlices = std::set<KeywordIndexEngineCallInterface*>;

// Runs `operation` on every slice of `slices` on `pool` and waits until
// all are done (Join waits for every function of the pool, those of a
// fan-out running beside this one included); then throws the first
// captured failure in set order. No slice: nothing happens. The pool's
// parallel count rises to the number of slices when that is at most 20,
// and never goes down.
KEYWORDINDEXENGINE_EXPORT void RunOperationOnSlices(VorskThread::ThreadPool& pool,
                                                    const Vorsk::RefCount<KeywordIndexEngineOperation>& operation,
                                                    const KeywordIndexEngineSlices& slices);

} // namespace Tolvan
