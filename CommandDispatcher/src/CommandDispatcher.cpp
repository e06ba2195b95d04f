/*
 * Forwards control calls (transactions, indexing, converters) to the core and its managers, and
 * answers questions about documents from the spool and the index container. URIs that come with a
 * case flag are folded first, because pending commands and index keep them folded. Questions about
 * one document go to the spool before the index, since a pending command is the newer state. Of
 * the listings, only the one of child files merges pending documents into the index's page.
 */
#include <CommandDispatcher/CommandDispatcher.h>

#include <CommandDispatcher/CommandDispatcherCore.h>
#include <CommandDispatcher/ConverterManager.h>

#include <KeywordIndexEngine/KIECFileURIDocument.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <Tolvan/DocumentInformation.h>

#include <algorithm>
#include <utility>

namespace Tolvan {

namespace {

// The addresses of a source that is not case sensitive are kept lowered,
// as its commands keep theirs.
std::u16string Folded(const std::u16string& uri, bool isCaseSensitive)
{
    return Command::FoldURI(uri, isCaseSensitive);
}

} // namespace

// The core gets a copy of the container pointer because the same parameter is then moved into
// m_Container. This needs m_Core to be declared, and so initialised, before m_Container; the other
// way round the core would receive a moved-from pointer.
CommandDispatcher::CommandDispatcher(const std::string& spoolDirectory,
                                     Vorsk::SmartPtr<KeywordIndexEngineContainer> container,
                                     const ConvertersConfig& converters,
                                     Vorsk::SmartPtr<Vorsk::LogCallInterface> documentsLog,
                                     Vorsk::SmartPtr<Vorsk::LogCallInterface> systemLog, std::uint32_t maximumQueued,
                                     std::uint32_t commitDelay)
    : m_Core(std::make_unique<CommandDispatcherCore>(spoolDirectory, container, converters, std::move(documentsLog),
                                                     std::move(systemLog), maximumQueued, commitDelay)),
      m_Container(std::move(container))
{
}

CommandDispatcher::~CommandDispatcher() = default;

// Comes before Commit or Rollback: the spooler saves its pending commands to a new file, which its
// Commit renames over the list file and its Rollback deletes.
void CommandDispatcher::Precommit()
{
    m_Core->PrecommitSpool();
}

void CommandDispatcher::Commit()
{
    m_Core->CommitSpool();
}

void CommandDispatcher::Rollback()
{
    m_Core->RollbackSpool();
}

void CommandDispatcher::StartIndexing()
{
    // Read before the indexing thread runs: what the index held when
    // indexing started. A container not started holds nothing yet.
    m_DocumentsInIndex.store(m_Container->IsStarted() ? m_Container->GetNumberOfDocumentsInIndex() : 0);
    m_Core->StartIndexing();
}

void CommandDispatcher::StopIndexing()
{
    m_Core->StopIndexing();
}

void CommandDispatcher::ReleaseCrawlers()
{
    m_Core->ReleaseCrawlers();
}

void CommandDispatcher::CommitCurrentTransaction()
{
    m_Core->CommitCurrentTransaction();
}

void CommandDispatcher::DecrementDocumentsInIndexValue(std::uint32_t count)
{
    // The count is the container's as indexing started: documents indexed
    // since may be deleted now, so the count stops at 0.
    std::uint32_t current = m_DocumentsInIndex.load();
    // A failed exchange reloads `current`, so each round computes from the latest value and no
    // concurrent decrement is lost. The test avoids unsigned wrap: 5 less 3 stores 2, while 2 less
    // 3 stores 0. All the work is in the condition, hence the empty body.
    while (!m_DocumentsInIndex.compare_exchange_weak(current, current > count ? current - count : 0)) {
    }
}

void CommandDispatcher::AddConverter(std::uint16_t id, const std::u16string& host, const std::string& temporaryPath,
                                     std::uint32_t threads, VorskThread::ThreadPriority::Priority priority)
{
    m_Core->GetConverterManager().AddConverter(id, host, temporaryPath, threads, priority);
}

void CommandDispatcher::RemoveConverter(std::uint16_t id)
{
    m_Core->GetConverterManager().RemoveConverter(id);
}

void CommandDispatcher::UpdateConvertersConfig(const ConvertersConfig& config)
{
    m_Core->GetConverterManager().UpdateConvertersConfig(config);
}

// The limit belongs to the spooler, which hands out the conversion places, and not to the
// converter manager.
void CommandDispatcher::SetMaximumQueuedDocumentsToConvert(std::uint32_t maximum)
{
    m_Core->GetSpooler().SetMaximumQueuedDocuments(maximum);
}

void CommandDispatcher::SetConverterPriority(std::uint16_t id, VorskThread::ThreadPriority::Priority priority)
{
    m_Core->GetConverterManager().SetConverterPriority(id, priority);
}

PendingDocumentsStatistics CommandDispatcher::GetPendingDocumentsStatistics() const
{
    return m_Core->GetSpooler().GetPendingDocumentsStatistics();
}

void CommandDispatcher::AddCommand(const Vorsk::SmartPtr<Command>& command)
{
    m_Core->GetSpooler().AddCommand(command);
}

void CommandDispatcher::RemovePendingCommands(const SourceKey& key)
{
    m_Core->GetSpooler().RemovePendingCommands(key);
}

void CommandDispatcher::GetPendingCommands(const SourceKey& key, PendingCommands& commands)
{
    m_Core->GetSpooler().GetPendingCommands(key, commands);
}

void CommandDispatcher::StopSource(const SourceKey& key)
{
    m_Core->GetSpooler().StopSource(key);
}

void CommandDispatcher::SourceIsStopped(const SourceKey& key)
{
    m_Core->GetSpooler().SourceIsStopped(key);
}

// Made under the spooler's present bounds. One crawled document and everything extracted from it
// must share a single budget; a second one would grant the same document a further full allowance.
AttachmentBudgetPtr CommandDispatcher::NewAttachmentBudget()
{
    return AttachmentBudgetPtr(new AttachmentBudget(m_Core->GetSpooler().GetAttachmentBounds()));
}

bool CommandDispatcher::GetDocumentInformation(const SourceKey& key, const std::u16string& uri, bool isCaseSensitive,
                                               bool withSecurity, DocumentInformation& information)
{
    const std::u16string folded = Folded(uri, isCaseSensitive);
    // The pending command is asked first, as the index may still hold the previous version of the
    // document. A command with neither document nor snapshot reports false, and the index then
    // answers.
    if (const AddCommandPtr pending = m_Core->GetSpooler().FindPendingAddCommand(key, folded))
        if (pending->PendingInformation(withSecurity, information))
            return true;
    return m_Container->GetDocumentInformation(folded, key, withSecurity, information);
}

bool CommandDispatcher::DocumentIsIndexed(const SourceKey& key, const std::u16string& uri, bool isCaseSensitive)
{
    const std::u16string folded = Folded(uri, isCaseSensitive);
    // Only a pending add that has its document counts as indexed. A kept snapshot is not enough
    // here, unlike in GetDocumentInformation; without a document the index decides.
    if (const AddCommandPtr pending = m_Core->GetSpooler().FindPendingAddCommand(key, folded))
        if (!pending->GetDocument().IsNull())
            return true;
    return m_Container->DocumentIsIndexed(folded, key);
}

void CommandDispatcher::GetDocuments(const SourceKey& key, const std::u16string& start, bool isCaseSensitive,
                                     std::uint32_t count, bool withAttachments, std::u16string& next,
                                     DocumentList& documents)
{
    // This list comes from the index alone; documents still pending are not in it.
    m_Container->GetDocuments(Folded(start, isCaseSensitive), key, count, withAttachments, next, documents);
}

IndexedDocumentType CommandDispatcher::GetIndexedDocumentType(const SourceKey& key, const std::u16string& uri,
                                                              bool isCaseSensitive)
{
    std::u16string folded = Folded(uri, isCaseSensitive);
    // One trailing slash is dropped so that "docs/" and "docs" ask for the same entry; "docs//"
    // becomes "docs/". An empty URI fails the test, so pop_back is not called on it.
    if (folded.ends_with(u'/'))
        folded.pop_back();
    // -1 means that the spool knows nothing of the URI. Any other value is cast as it stands, so
    // the spooler's numbers must stay those of IndexedDocumentType.
    const std::int32_t pending = m_Core->GetSpooler().GetPendingDocumentType(key, folded);
    if (pending != -1)
        return static_cast<IndexedDocumentType>(pending);
    return m_Container->GetIndexedDocumentType(folded, key);
}

void CommandDispatcher::GetChildFilesFromURI(const SourceKey& key, const std::u16string& start, bool isCaseSensitive,
                                             bool withAttachments, const std::atomic<bool>& stop, std::uint32_t count,
                                             const std::u16string& parent, std::u16string& next,
                                             std::vector<std::u16string>& uris)
{
    // The parent is folded like the start, since both are compared with folded URIs.
    const std::u16string folded = Folded(start, isCaseSensitive);
    const std::u16string foldedParent = Folded(parent, isCaseSensitive);
    // The container must be asked first: it sets `next`, which is then passed to PendingChildFiles
    // to limit the pending documents to the same page. In the other order `next` would still hold
    // the caller's old value.
    m_Container->GetChildFilesFromURI(folded, key, withAttachments, stop, count, foldedParent, next, uris);
    // The documents still waiting in the spool are listed with those of the
    // index, so that a refresh that finds one gone deletes it and its
    // conversion (running or waiting) is dropped.
    const std::vector<std::u16string> pending =
        m_Core->GetSpooler().PendingChildFiles(key, folded, next, foldedParent, withAttachments);
    if (pending.empty())
        return;
    // Marks where the pending URIs begin, for the merge below.
    const std::size_t indexed = uris.size();
    uris.insert(uris.end(), pending.begin(), pending.end());
    // Both parts must be sorted already. An index page {a, c, e} with {b, c} pending merges to {a,
    // b, c, c, e}; equal neighbours are then reduced to one, giving {a, b, c, e}. The page can
    // thus become longer than `count`, so callers must not take that as its limit.
    std::inplace_merge(uris.begin(), uris.begin() + static_cast<std::ptrdiff_t>(indexed), uris.end());
    uris.erase(std::unique(uris.begin(), uris.end()), uris.end());
}

void CommandDispatcher::GetChildDirectoriesFromURI(const SourceKey& key, const std::u16string& start,
                                                   bool isCaseSensitive, const std::atomic<bool>& stop,
                                                   std::uint32_t count, const std::u16string& parent,
                                                   std::u16string& next, std::vector<std::u16string>& uris)
{
    // Directories known only from pending documents are not added here, unlike the files in
    // GetChildFilesFromURI.
    m_Container->GetChildDirectoriesFromURI(Folded(start, isCaseSensitive), key, stop, count,
                                            Folded(parent, isCaseSensitive), next, uris);
}

void CommandDispatcher::GetURIsFromSource(const SourceKey& key, const std::u16string& start, bool withAttachments,
                                          const std::atomic<bool>& stop, std::uint32_t count, std::u16string& next,
                                          std::vector<std::u16string>& uris)
{
    // There is no case flag to fold by, so `start` must already have the form the index keeps.
    m_Container->GetURIsFromSource(key, start, withAttachments, stop, count, next, uris);
}

bool CommandDispatcher::HasChildren(const SourceKey& key, const std::u16string& uri, bool isCaseSensitive,
                                    bool anyDepth)
{
    const std::u16string folded = Folded(uri, isCaseSensitive);
    // Either store is enough for a yes, and the index is searched only when the spool has no
    // pending child.
    return m_Core->GetSpooler().HasPendingChildren(key, folded, anyDepth) ||
           m_Container->HasChildren(folded, key, anyDepth);
}

} // namespace Tolvan
