/*
 * Runs one operation on a set of index slices in parallel and brings the first failure back to the
 * calling thread. RunOperationOnSlices queues one job per slice, each with its own run of the
 * operation: clones first, the caller's object last. On a pool thread, operator() notes the slice,
 * calls Execute, which forwards to that slice, and keeps what was thrown as the run's failure.
 * After the join the kept failures are looked at in slice order. Clones share the lists the
 * operation points to, so those must outlive the fan-out.
 */
#include <KeywordIndexEngine/KeywordIndexEngineOperation.h>

#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/FileTransactionsWriter.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngine.h>

#include <Platform/Utf8.h>

#include <Tolvan/Document.h>

#include <VorskCore/VorskLogProgressWrappers.h>
#include <VorskThread/VorskFunction.h>
#include <VorskThread/VorskThreadPool.h>

#include <algorithm>
#include <typeinfo>
#include <exception>
#include <mutex>
#include <vector>

namespace Tolvan {

// ---- The base --------------------------------------------------------------------------------

KeywordIndexEngineOperation::~KeywordIndexEngineOperation() = default;

// The pointer must have been a KeywordIndexEngineCallInterface* before it became void*, since the
// cast back adjusts nothing. No exception leaves this call: the outcome is in m_Failure, and the
// return value is always null.
void* KeywordIndexEngineOperation::operator()(void* slice)
{
    m_Slice = static_cast<KeywordIndexEngineCallInterface*>(slice);
    try {
        Execute();
    } catch (const Vorsk::BaseException& error) {
        // Copied because the caught object ends with this handler, while the failure is read after
        // the join.
        m_Failure.reset(error.Copy());
    } catch (const std::exception& error) {
        // Only the text of a standard exception survives; its type is lost to the caller.
        m_Failure = std::make_unique<KIEException>(Platform::WidenUtf8(error.what()));
    } catch (...) {
        m_Failure = std::make_unique<KIEException>(u"UNEXPECTED ERROR");
    }
    return nullptr;
}

// ---- The calls ---------------------------------------------------------------------------------

void KIEStartOperation::Execute()
{
    Slice().Start(m_ReadOnly);
}

void KIEStopOperation::Execute()
{
    Slice().Stop(m_Flag);
}

void KIEDoRecoveryOperation::Execute()
{
    Slice().DoRecovery(m_Commit);
}

void KIEPreCommitOperation::Execute()
{
    Slice().PreCommit();
}

void KIECommitOperation::Execute()
{
    Slice().Commit();
}

void KIEDeleteIndexOperation::Execute()
{
    // The slice is stopped before its index is deleted; if the stop throws, the delete is not
    // reached.
    Slice().Stop(false);
    Slice().DeleteIndex();
}

KIEAddDocumentOperation::KIEAddDocumentOperation(Vorsk::SmartPtrToConst<Document> document,
                                                 std::uint32_t documentID,
                                                 Vorsk::SmartPtrToConst<PreparedDocument> prepared)
    : m_Document(std::move(document)), m_DocumentID(documentID), m_Prepared(std::move(prepared))
{
}

KIEAddDocumentOperation::~KIEAddDocumentOperation() = default;

KeywordIndexEngineOperation* KIEAddDocumentOperation::Clone()
{
    // Each clone gets its own copy of the document, while the prepared form is shared by the runs.
    return new KIEAddDocumentOperation(Vorsk::SmartPtrToConst<Document>(new Document(*m_Document)), m_DocumentID,
                                       m_Prepared);
}

namespace {

// The slice's own class is the engine: it takes prepared documents. A
// class derived from it may change AddDocument, so it gets AddDocument.
KeywordIndexEngine* PreparedDocumentsSlice(KeywordIndexEngineCallInterface& slice)
{
    return typeid(slice) == typeid(KeywordIndexEngine) ? static_cast<KeywordIndexEngine*>(&slice) : nullptr;
}

} // namespace

void KIEAddDocumentOperation::Execute()
{
    if (m_Prepared) {
        if (KeywordIndexEngine* engine = PreparedDocumentsSlice(Slice())) {
            engine->AddDocument(m_Document, m_DocumentID, *m_Prepared);
            return;
        }
    }
    Slice().AddDocument(m_Document, m_DocumentID);
}

// The counter starts at the list's size, one past the last position, which stands for no failure.
KIEAddDocumentsOperation::KIEAddDocumentsOperation(const Entries* entries)
    : KIEAddDocumentsOperation(entries, std::make_shared<std::atomic<std::size_t>>(entries->size()))
{
}

KIEAddDocumentsOperation::KIEAddDocumentsOperation(const Entries* entries,
                                                   std::shared_ptr<std::atomic<std::size_t>> firstFailure)
    : m_Entries(entries), m_FirstFailure(std::move(firstFailure))
{
}

KIEAddDocumentsOperation::~KIEAddDocumentsOperation() = default;

KeywordIndexEngineOperation* KIEAddDocumentsOperation::Clone()
{
    // The counter is shared, so the runs of all slices report into one lowest failing position.
    return new KIEAddDocumentsOperation(m_Entries, m_FirstFailure);
}

void KIEAddDocumentsOperation::Execute()
{
    KeywordIndexEngine* engine = PreparedDocumentsSlice(Slice());
    for (std::size_t position = 0; position < m_Entries->size(); ++position) {
        const Entry& entry = (*m_Entries)[position];
        try {
            // The prepared road hands over the shared document itself; the other road gives the
            // slice a copy of its own.
            if (engine != nullptr && entry.Prepared)
                engine->AddDocument(entry.Added, entry.DocumentID, *entry.Prepared);
            else
                Slice().AddDocument(Vorsk::SmartPtrToConst<Document>(new Document(*entry.Added)), entry.DocumentID);
        } catch (...) {
            // Keeps the lowest position under concurrent failures. With 5 entries the counter
            // starts at 5; a failure at 3 makes it 3, one at 1 makes it 1, and a later one at 2
            // changes nothing. A failed exchange reloads the current value, so the test is
            // repeated against it.
            std::size_t first = m_FirstFailure->load();
            while (position < first && !m_FirstFailure->compare_exchange_weak(first, position)) {
            }
            // Ends this slice's run: its later entries are not added, while other slices carry on.
            throw;
        }
    }
}

void KIEDeleteDocumentOperation::Execute()
{
    Slice().DeleteDocuments(*m_Documents);
}

void KIEApplyShrinkOperation::Execute()
{
    Slice().ApplyShrink();
}

KIEShrinkOperation::KIEShrinkOperation(Vorsk::SmartPtr<Vorsk::LogEntryAverageProgressWrapper> progress,
                                       std::uint32_t part, const Vorsk::FastVector<IdChange>* documentIDChanges)
    : m_Progress(std::move(progress)), m_Part(part), m_DocumentIDChanges(documentIDChanges)
{
}

KIEShrinkOperation::~KIEShrinkOperation() = default;

KeywordIndexEngineOperation* KIEShrinkOperation::Clone()
{
    // The clone takes the current part and the original moves on. From part 0 with three slices,
    // the clones get 0 and 1 and the original, run last, keeps 2.
    return new KIEShrinkOperation(m_Progress, m_Part++, m_DocumentIDChanges);
}

void KIEShrinkOperation::Execute()
{
    // Stays empty when there is no progress to report, and is passed on like that.
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> part;
    if (m_Progress)
        part = new Vorsk::LogEntryDistinctProgressWrapper(m_Progress, m_Part);
    Slice().Shrink(part, *m_DocumentIDChanges);
}

void KIEFlushOperation::Execute()
{
    Slice().Flush();
}

void KIEUpdateDocumentRanksOperation::Execute()
{
    Slice().UpdateDocumentsRank(*m_Ranks);
}

void KIECheckForRecoveryOperation::Execute()
{
    Slice().CheckForRecovery();
}

// ---- The fan-out ----------------------------------------------------------------------------------

namespace {

// The pool's parallel count is read and raised as one step, so that two
// fan-outs at once never lower it.
std::mutex g_OperationPoolCountLock;

constexpr std::size_t OPERATION_POOL_MAXIMUM_SLICES = 20;

void RaiseOperationPoolCount(VorskThread::ThreadPool& pool, std::size_t slices)
{
    // Beyond the limit the pool keeps its present count, and the jobs share those threads.
    if (slices > OPERATION_POOL_MAXIMUM_SLICES)
        return;
    std::lock_guard<std::mutex> guard(g_OperationPoolCountLock);
    const auto wanted =
        static_cast<std::uint32_t>(std::min<std::size_t>(slices, VorskThread::ThreadPool::MAX_PARALLEL_THREADS));
    if (pool.ParallelThreads() < wanted)
        pool.ParallelThreads(wanted);
}

} // namespace

void RunOperationOnSlices(VorskThread::ThreadPool& pool, const Vorsk::RefCount<KeywordIndexEngineOperation>& operation,
                          const KeywordIndexEngineSlices& slices)
{
    if (slices.empty())
        return;
    RaiseOperationPoolCount(pool, slices.size());

    using Job = VorskThread::FunctionT_<VorskThread::FunctionPointerWrapper_<Vorsk::RefCount<KeywordIndexEngineOperation>>>;
    // Holds a reference to each run, so that its failure can still be read after its job has
    // ended.
    std::vector<Vorsk::RefCount<KeywordIndexEngineOperation>> runs;
    runs.reserve(slices.size());
    std::size_t left = slices.size();
    try {
        for (KeywordIndexEngineCallInterface* slice : slices) {
            // The original goes last because Clone reads it, and may change it: queued earlier, it
            // would be running while still being cloned.
            runs.push_back(--left == 0 ? operation : Vorsk::RefCount<KeywordIndexEngineOperation>(operation->Clone()));
            pool.AddFunction(Vorsk::SmartPtr<VorskThread::Function>(new Job(runs.back(), slice)));
        }
    } catch (...) {
        // The jobs already queued use the caller's slices and lists: they
        // end before the failure goes on.
        pool.Join();
        throw;
    }
    pool.Join();

    // The first failure in slice order is thrown and later ones are dropped. What the other slices
    // completed is not undone here.
    for (const auto& run : runs)
        if (const Vorsk::BaseException* failure = run->GetFailure())
            failure->Throw();
}

} // namespace Tolvan
