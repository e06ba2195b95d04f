// Link ranks: the link graph's ranks of pages handed to every slice as
// the ranks of the documents at those addresses.

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <KeywordIndexEngine/FileTransactionsWriter.h>
#include <KeywordIndexEngine/KIECFileURIDocument.h>
#include <KeywordIndexEngine/KeywordIndexEngineOperation.h>

#include "KIECTransactionState.h"
#include "KIECTreeLocks.h"
#include "OperationFailures.h"

#include <algorithm>

namespace Tolvan {

namespace KIECLinkRanksDetail {
// Pages read from the link graph at a time.
constexpr std::uint32_t LINKS_PER_CHUNK = 131072;
// The URI store's answer for an address it does not hold.
constexpr std::uint32_t UNKNOWN_DOCUMENT = 0xFFFFFFFF;

// The link graph's lock for one scope.
class LinkGraphLock {
public:
    explicit LinkGraphLock(LinksRankingEngineNS::LinksRankingEngine& graph) : m_Graph(graph) { m_Graph.Lock(); }
    ~LinkGraphLock() { m_Graph.Unlock(); }
    LinkGraphLock(const LinkGraphLock&) = delete;
    LinkGraphLock& operator=(const LinkGraphLock&) = delete;

private:
    LinksRankingEngineNS::LinksRankingEngine& m_Graph;
};
} // namespace KIECLinkRanksDetail

void KeywordIndexEngineContainer::RefreshLinksRanking()
{
    // StateLock first: Stop, which holds it for writing while the last
    // commit takes the link graph's lock, waits for this to finish. The
    // commit lock keeps the container's commit out while the link graph
    // commits its ranks.
    VorskThread::ReadLockScope stateLock(m_StateLock);
    KIECTransactionState& state = *m_Transaction;
    VorskThread::ReadLockScope commit(state.CommitLock);
    LinksRankingEngineNS::LinksRankingEngine* graph = state.LinkGraph.get();
    if (graph == nullptr)
        return;
    graph->PerformLinksRanking();
    KIECLinkRanksDetail::LinkGraphLock lock(*graph);
    std::vector<LinksRankingEngineNS::LinksRank> ranks;
    graph->GetChunkLinksAndRank({}, KIECLinkRanksDetail::LINKS_PER_CHUNK, ranks);
    while (!ranks.empty()) {
        UpdateDocumentsRank(ranks);
        // The next chunk starts after the last address of this one.
        const std::string after = ranks.back().Uri;
        graph->GetChunkLinksAndRank(after, KIECLinkRanksDetail::LINKS_PER_CHUNK, ranks);
    }
}

void KeywordIndexEngineContainer::UpdateDocumentsRank(const std::vector<LinksRankingEngineNS::LinksRank>& ranks)
{
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::UpdateDocumentsRank", [&] {
        VorskThread::ReadLockScope stateLock(m_StateLock);
        Vorsk::FastVector<RankChange> changes;
        {
            VorskThread::ReadLockScope records(m_Transaction->URIStoreLock);
            const KIECFileURIDocument& store = StartedURIStore();
            for (const LinksRankingEngineNS::LinksRank& rank : ranks)
                for (const LinksRankingEngineNS::LinkSourceKey& source : rank.SourceKeys) {
                    const std::uint32_t id = store.GetDocumentId(
                        rank.Uri, SourceKey(source.PhysicalIndex, source.Collection, source.Source));
                    if (id != KIECLinkRanksDetail::UNKNOWN_DOCUMENT)
                        changes.push_back(RankChange{id, rank.Rank});
                }
        }
        std::sort(changes.begin(), changes.end(), [](const RankChange& a, const RankChange& b) {
            return a.DocumentID != b.DocumentID ? a.DocumentID < b.DocumentID : a.Rank < b.Rank;
        });
        VorskThread::ReadLockScope structure(m_StructureLock);
        RunOperationOnSlices(m_Transaction->OperationPool,
                             Vorsk::RefCount<KeywordIndexEngineOperation>(new KIEUpdateDocumentRanksOperation(&changes)),
                             m_AllSlices);
    });
}

void KeywordIndexEngineContainer::UpdateURIInitialValue(const std::u16string& uri, float value) const
{
    VorskThread::ReadLockScope stateLock(m_StateLock);
    if (m_Transaction->LinkGraph)
        m_Transaction->LinkGraph->UpdateLinkInitialValue(uri, value);
}

} // namespace Tolvan
