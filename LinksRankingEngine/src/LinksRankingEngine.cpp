// The link graph store: pages, their links and initial values, journaled
// until commit.

#include <LinksRankingEngine/LinksRankingEngine.h>

#include "LinksGraphFiles.h"
#include "LinksRankInfo.h"
#include "LinksTransactionManager.h"

#include <LinksRankingEngine/LinksRankingEngineException.h>
#include <VorskBTree/VorskBTreeExceptions.h>
#include <VorskBTree/VorskBTreeMessageIds.h>
#include <VorskCharset/VorskCharsetID.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskFileMessageIds.h>
#include <ZorvoLinksRanking/ZorvoLinksRankingMessageIds.h>

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace LinksRankingEngineNS {

namespace {

using VorskThread::CriticalSectionLock;

// Offsets and sizes in the graph's files are 32-bit, so no file may grow past what they can
// address.
constexpr std::uint64_t FILE_LIMIT = 0xFFFFFFFFull;
// Where the engine's messages say they come from.
constexpr char MESSAGE_CONTEXT[] = "LinksRankingEngine\\src\\LinksRankingEngine";

std::string Utf8(const std::u16string& text)
{
    std::string out;
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, Vorsk::CHARSET_UTF8, text, out);
    return out;
}

std::u16string Utf16(const std::string& text)
{
    std::u16string out;
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UTF8, Vorsk::CHARSET_UCS2LE, text, out);
    return out;
}

} // namespace

LinksRankingEngine::LinksRankingEngine(const LinksRankingEngineConfig& config)
    : m_Config(config), m_Lock(4000), m_Files(std::make_unique<LinkGraphFiles>(config)),
      m_LinkCache(std::make_unique<std::map<std::uint32_t, LinkInfo>>())
{
    if (!m_Config.GetReadOnly()) {
        m_Journal = std::make_unique<LinksTransactionManager>(*m_Files);
        // The counters continue from the files as they stand. Ids are dense and each has one
        // 12-byte record, so an index of 36 bytes means three ids are taken and the next new page
        // gets id 3.
        m_Files->dataEnd = m_Files->data.Size();
        m_Files->indexEnd = m_Files->index.Size();
        m_Files->linkCount = m_Files->indexEnd / INDEX_RECORD_SIZE;
    }
}

LinksRankingEngine::~LinksRankingEngine() = default;

void LinksRankingEngine::CheckWritable() const
{
    if (m_Config.GetReadOnly())
        throw LinksRankingEngineException(
            Vorsk::MakeMessage(Messages::MODULE, Messages::READ_ONLY, MESSAGE_CONTEXT, __LINE__));
}

// Uses the journal, which a read-only engine does not have, so callers run CheckWritable first.
// They also hold the lock already, so that the state cannot change between this check and their
// change.
void LinksRankingEngine::CheckChangeable() const
{
    // Between PreCommit and Commit or Rollback the journal is complete: a
    // change would be lost from it.
    if (m_Journal->IsPrepared())
        throw VorskBTree::BTreeException(VORSK_MESSAGE(VorskBTree::BTreeMessages::MODULE,
                                                       VorskBTree::BTreeMessages::COMMIT_IN_PROGRESS,
                                                       m_Files->tree->GetFileName()));
}

void LinksRankingEngine::CheckRoom(std::size_t links) const
{
    // At worst every link names a new page: a record each, and a 4-byte
    // block each beside the page's own block.
    const std::uint64_t records = 1 + std::uint64_t(links);
    // Two links give 3 records, hence 36 bytes of index, and 4 + 8 + 12 = 24 bytes of blocks. This
    // counts slightly more than can be needed, and ignores blocks the free list could supply, so a
    // change that passes fits. The sums are 64-bit and cannot wrap.
    const std::uint64_t blocks = 4 + 4 * std::uint64_t(links) + 4 * records;
    const char* full = nullptr;
    if (m_Files->indexEnd + INDEX_RECORD_SIZE * records > FILE_LIMIT)
        full = "Links.idx";
    else if (m_Files->dataEnd + blocks > FILE_LIMIT)
        full = "Links.dat";
    if (full != nullptr)
        throw VorskFile::FileNotEnoughFreeSpace(Vorsk::MakeMessage(
            VorskFile::FileMessages::MODULE, VorskFile::FileMessages::CANNOT_WRITE, MESSAGE_CONTEXT, __LINE__,
            m_Files->Name(full)));
}

void LinksRankingEngine::AddLink(const std::u16string& uri, const std::vector<std::u16string>& links,
                                 std::uint16_t physicalIndex, std::uint16_t collection, std::uint16_t source)
{
    // Checked before the conversion so that a read-only engine refuses at once; the UTF-8 overload
    // does the locking and the work.
    CheckWritable();
    std::vector<std::string> narrow;
    narrow.reserve(links.size());
    for (const std::u16string& link : links)
        narrow.push_back(Utf8(link));
    AddLink(Utf8(uri), narrow, physicalIndex, collection, source);
}

void LinksRankingEngine::AddLink(const std::string& uri, const std::vector<std::string>& links,
                                 std::uint16_t physicalIndex, std::uint16_t collection, std::uint16_t source)
{
    CheckWritable();
    const LinkSourceKey key{physicalIndex, collection, source};
    CriticalSectionLock lock(m_Lock);
    CheckChangeable();
    // Runs under the lock because it reads the counters, and before the first change, so that a
    // refusal leaves tree, free list and journal as they were.
    CheckRoom(links.size());
    UriTree& tree = *m_Files->tree;
    auto found = tree.Find(uri);
    if (found.IsEnd()) {
        InternalAdd(uri, links, key);
        return;
    }
    // InternalUpdate: the page's list is replaced, in its block when it
    // fits.
    std::pair<std::string, LinkIDRank> pair = *found;
    const std::uint32_t id = pair.second.Id;
    // Taken from the journal rather than from "Links.idx", which does not yet hold changes of the
    // open transaction. The record carries the initial value along, so replacing the links keeps
    // it.
    IndexRecord record = m_Journal->GetRecord(id);
    const std::uint32_t need = 4 * static_cast<std::uint32_t>(links.size()) + 4;
    // A block never shrinks: a page with three links has 16 bytes, and a later list of two needs
    // 12 and stays in place with Size still 16. Five links need 24, so the old block goes to the
    // free list and another is taken from there or from the end of the data.
    if (record.Size < need) {
        m_Files->freeList->Free(record.Size, record.Offset);
        std::uint32_t size = need;
        std::uint32_t offset = 0;
        if (m_Files->freeList->Allocate(size, offset, std::numeric_limits<std::uint32_t>::max())) {
            record.Offset = offset;
            record.Size = size;
        } else {
            record.Offset = m_Files->dataEnd;
            record.Size = need;
            m_Files->dataEnd += need;
        }
    }
    // A key is kept once per page, so seeing the page again under the same source does not rewrite
    // its tree record.
    if (std::find(pair.second.SourceKeys.begin(), pair.second.SourceKeys.end(), key) == pair.second.SourceKeys.end()) {
        pair.second.SourceKeys.push_back(key);
        tree.Update(found, pair);
    }
    PerformAdd(record, id, links, key);
}

// Called for a new page and, through PerformAdd, for each unknown target. Targets come with an
// empty list, for which PerformAdd returns early, so the recursion goes one level deep.
std::uint32_t LinksRankingEngine::InternalAdd(const std::string& uri, const std::vector<std::string>& links,
                                              const LinkSourceKey& key)
{
    // The id is fixed before any target is added: with 5 ids handed out, the page becomes 5 and
    // its new targets 6, 7 and so on.
    const std::uint32_t id = m_Files->linkCount;
    m_Files->indexEnd += INDEX_RECORD_SIZE;
    ++m_Files->linkCount;
    const std::uint32_t need = 4 * static_cast<std::uint32_t>(links.size()) + 4;
    IndexRecord record;
    std::uint32_t size = need;
    if (m_Files->freeList->Allocate(size, record.Offset, std::numeric_limits<std::uint32_t>::max())) {
        // The size is read back from the free list, since the block it gives may differ from what
        // was asked; the record must hold the real size for later fit checks and for freeing.
        record.Size = size;
    } else {
        record.Offset = m_Files->dataEnd;
        record.Size = need;
        m_Files->dataEnd += need;
    }
    LinkIDRank value;
    value.Id = id;
    value.SourceKeys.push_back(key);
    // The page enters the tree before its links are looked up, so a page that links to itself
    // finds its own id instead of being added twice.
    m_Files->tree->Insert({uri, value});
    PerformAdd(record, id, links, key);
    return id;
}

void LinksRankingEngine::PerformAdd(const IndexRecord& record, std::uint32_t id,
                                    const std::vector<std::string>& links, const LinkSourceKey& key)
{
    // Journaled with an empty list first, so that the page's record comes ahead of those of the
    // targets added below. For a page without links this is the whole change, and it also clears
    // an earlier list.
    m_Journal->AddRecord(record, id, {});
    if (links.empty())
        return;
    std::vector<std::uint32_t> targets;
    targets.reserve(links.size());
    for (const std::string& link : links) {
        const auto found = m_Files->tree->Find(link);
        // A target added here is found by the next lookup, so an unknown URI listed twice gets one
        // id, which then stands twice in the list.
        targets.push_back(found.IsEnd() ? InternalAdd(link, {}, key) : found->second.Id);
    }
    m_Journal->AddRecord(record, id, targets);
}

void LinksRankingEngine::UpdateLinkInitialValue(const std::u16string& uri, float value)
{
    CheckWritable();
    CriticalSectionLock lock(m_Lock);
    CheckChangeable();
    const auto found = m_Files->tree->Find(Utf8(uri));
    // The initial value lies 4 bytes into the index record, after the offset: for id 3 that is
    // byte 3 x 12 + 4 = 40.
    if (!found.IsEnd())
        m_Journal->SetInitialValue(found->second.Id * INDEX_RECORD_SIZE + 4, value);
}

float LinksRankingEngine::GetLinkRanking(const std::string& uri)
{
    CriticalSectionLock lock(m_Lock);
    const auto found = m_Files->tree->Find(uri);
    return found.IsEnd() ? 0.0f : found->second.Rank;
}

void LinksRankingEngine::GetChunkLinksAndRank(const std::string& after, std::uint32_t maxCount,
                                              std::vector<LinksRank>& out)
{
    out.clear();
    out.reserve(maxCount);
    if (maxCount == 0)
        return;
    UriTree& tree = *m_Files->tree;
    // To walk the graph in chunks, the caller passes the last URI received as `after`. Pages with
    // rank 0 are passed over without counting towards maxCount, so a chunk shorter than maxCount
    // means the end of the tree was reached.
    for (auto at = after.empty() ? tree.Begin() : tree.UpperBound(after); !at.IsEnd() && out.size() < maxCount;
         ++at) {
        if (at->second.Rank > 0)
            out.push_back({at->first, at->second.Rank, at->second.SourceKeys});
    }
}

void LinksRankingEngine::GetLinksAndRank(std::vector<LinksRank>& out)
{
    CriticalSectionLock lock(m_Lock);
    // Only a first guess that one page in eight has a rank: 800 ids reserve room for 100 more
    // entries. The vector grows if there are more.
    out.reserve(out.size() + (m_Files->linkCount < 64 ? 8 : m_Files->linkCount / 8));
    for (auto at = m_Files->tree->Begin(); !at.IsEnd(); ++at) {
        if (at->second.Rank > 0)
            out.push_back({at->first, at->second.Rank, at->second.SourceKeys});
    }
}

bool LinksRankingEngine::GetForwardLinks(const std::u16string& uri, std::vector<std::u16string>& out)
{
    CriticalSectionLock lock(m_Lock);
    const auto found = m_Files->tree->Find(Utf8(uri));
    if (found.IsEnd())
        return false;
    // The URIs are appended only after the file reads are done, so a file error in them leaves
    // `out` as it was, and the call still returns true because the URI is known.
    try {
        const IndexRecord record = m_Files->ReadIndexRecord(found->second.Id);
        std::uint32_t count = 0;
        m_Files->data.Seek(record.Offset, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
        m_Files->data.Read(&count, 1, 4, true);
        std::vector<std::uint32_t> ids(count);
        if (count != 0)
            m_Files->data.Read(ids.data(), 4, count, true);
        // The tree is ordered by URI and cannot be searched by id, so one pass over all of it
        // builds the reverse map. This makes the call's cost grow with the whole graph, not with
        // the page's links.
        std::unordered_map<std::uint32_t, std::string> uris;
        for (auto at = m_Files->tree->Begin(); !at.IsEnd(); ++at)
            uris.emplace(at->second.Id, at->first);
        for (const std::uint32_t id : ids) {
            // An id that no URI in the tree carries is left out, so the result can be shorter than
            // the stored list.
            const auto named = uris.find(id);
            if (named != uris.end())
                out.push_back(Utf16(named->second));
        }
    } catch (const VorskFile::FileException&) {
    }
    return true;
}

void LinksRankingEngine::DeleteAll()
{
    CheckWritable();
    CriticalSectionLock lock(m_Lock);
    // Ends the open transaction first, so that no journaled change is replayed into the emptied
    // files. This is why CheckChangeable is not called here.
    m_Journal->Rollback();
    m_Files->tree->Clear();
    m_Files->freeList->Clear();
    for (VorskFile::CFileT<std::uint32_t>* file :
         {static_cast<VorskFile::CFileT<std::uint32_t>*>(&m_Files->data), &m_Files->index}) {
        // The files are normally open for reading only, so each is reopened for writing to be cut
        // to zero and then put back into reading mode.
        file->Close();
        file->Open(VorskFile::CFileBase::MODE_READ_WRITE);
        file->Resize(0, true);
        file->Flush();
        file->Close();
        file->Open(VorskFile::CFileBase::MODE_READ);
    }
    // Must follow the emptying of the files: the next page then gets id 0 and a block at offset 0.
    m_Files->dataEnd = m_Files->indexEnd = m_Files->linkCount = 0;
    std::uint32_t dataEnd = 0;
    std::uint32_t indexEnd = 0;
    m_Journal->Commit(dataEnd, indexEnd);
}

void LinksRankingEngine::PreCommit()
{
    // A read-only engine has no journal to call, so the three transaction calls return before
    // touching it.
    if (m_Config.GetReadOnly())
        return;
    CriticalSectionLock lock(m_Lock);
    m_Journal->PreCommit(m_Files->dataEnd, m_Files->indexEnd);
}

void LinksRankingEngine::Commit()
{
    if (m_Config.GetReadOnly())
        return;
    CriticalSectionLock lock(m_Lock);
    // The counters already include the blocks and records of the open transaction, so they give
    // the journal the ends both files have once its changes are in.
    m_Journal->Commit(m_Files->dataEnd, m_Files->indexEnd);
}

void LinksRankingEngine::Rollback()
{
    if (m_Config.GetReadOnly())
        return;
    CriticalSectionLock lock(m_Lock);
    m_Journal->Rollback();
}

std::uint32_t LinksRankingEngine::GetSizeInBytes()
{
    CriticalSectionLock lock(m_Lock);
    std::uint64_t total = m_Files->tree->GetDiskSpaceUsed() + m_Files->index.Size() + m_Files->data.Size();
    if (m_Journal != nullptr)
        total += m_Journal->GetSizeInBytes();
    // The free list may exist under any of these names; a name without a file adds 0.
    for (const char* name : {"Links-PEL.new", "Links-PEL.tmp", "Links-PEL"})
        total += FileSize(m_Files->Name(name));
    // Limiting the 64-bit total before the cast keeps it from wrapping: 5 GiB is reported as
    // 0xFFFFFFFF, not as 1 GiB.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(total, FILE_LIMIT));
}

std::uint32_t LinksRankingEngine::GetLinkCount()
{
    CriticalSectionLock lock(m_Lock);
    return m_Files->linkCount;
}

} // namespace LinksRankingEngineNS
