#include <KeywordIndexEngine/KeywordIndexEngineOperation.h>

#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/FileTransactionsWriter.h>
#include <KeywordIndexEngine/KIEException.h>

#include <Platform/Utf8.h>

#include <Tolvan/Document.h>

#include <VorskCore/VorskLogProgressWrappers.h>
#include <VorskThread/VorskFunction.h>
#include <VorskThread/VorskThreadPool.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <vector>

namespace Tolvan {

// ---- The base --------------------------------------------------------------------------------

KeywordIndexEngineOperation::~KeywordIndexEngineOperation() = default;

void* KeywordIndexEngineOperation::operator()(void* slice)
{
    m_Slice = static_cast<KeywordIndexEngineCallInterface*>(slice);
    try {
        Execute();
    } catch (const Vorsk::BaseException& error) {
        m_Failure.reset(error.Copy());
    } catch (const std::exception& error) {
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
    Slice().Stop(false);
    Slice().DeleteIndex();
}

KIEAddDocumentOperation::KIEAddDocumentOperation(Vorsk::SmartPtrToConst<Document> document,
                                                 std::uint32_t documentID)
    : m_Document(std::move(document)), m_DocumentID(documentID)
{
}

KIEAddDocumentOperation::~KIEAddDocumentOperation() = default;

KeywordIndexEngineOperation* KIEAddDocumentOperation::Clone()
{
    return new KIEAddDocumentOperation(Vorsk::SmartPtrToConst<Document>(new Document(*m_Document)), m_DocumentID);
}

void KIEAddDocumentOperation::Execute()
{
    Slice().AddDocument(m_Document, m_DocumentID);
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
    return new KIEShrinkOperation(m_Progress, m_Part++, m_DocumentIDChanges);
}

void KIEShrinkOperation::Execute()
{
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
    std::vector<Vorsk::RefCount<KeywordIndexEngineOperation>> runs;
    runs.reserve(slices.size());
    std::size_t left = slices.size();
    try {
        for (KeywordIndexEngineCallInterface* slice : slices) {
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

    for (const auto& run : runs)
        if (const Vorsk::BaseException* failure = run->GetFailure())
            failure->Throw();
}

} // namespace Tolvan
