#pragma once
// The command dispatcher as the crawlers engine and the crawlers hold it.
//
// Header-only, so that the crawlers engine, which does not link the
// dispatcher's library, can take part in the index's commit with it. The
// first five operations are the dispatcher's part of the two-phase commit,
// in this order; the operations the crawlers call follow them.
//
// Held through Vorsk::RefCount (a counter beside the object): the
// interface carries no count and no data.
//
// The crawlers' operations. "Fold": when `isCaseSensitive` is false the
// operation works on a copy of its URIs lowered one UTF-16 unit at a time,
// as the commands fold theirs. The document queries look at the commands
// still pending first, then at the index. Listings append at most `count`
// URIs (0: no limit), in the index's URI order from `start`; `next` then
// names the first URI that did not fit, or is emptied when none is left or
// `stop` turned true (the walk polls it between records).

#include <CommandDispatcher/AttachmentBudget.h>
#include <CommandDispatcher/CommandDispatcherExport.h>

#include <Tolvan/SourceKey.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Tolvan {

class Command;
class Document;
class DocumentInformation;
// What GetIndexedDocumentType answers (defined with the index's URI store):
// 1 an indexed document, 2 a folder that holds indexed documents, any other
// value neither.
enum IndexedDocumentType : std::uint32_t;

class COMMANDDISPATCHER_EXPORT CommandDispatcherCallInterface {
public:
    using PendingCommands = Vorsk::RefCountVector<Command, Vorsk::SmartPtr<Command>>;
    using DocumentList = Vorsk::RefCountVector<Document, Vorsk::SmartPtrToConst<Document>>;

    virtual ~CommandDispatcherCallInterface() = default;

    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // Writes the pending commands to the new spool file.
    virtual void Precommit() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;

    // Asks for the index transaction in progress to be committed (a delayed
    // commit: a burst of requests gives one commit).
    virtual void CommitCurrentTransaction() = 0;
    // Queues one indexing command. An add command may block its caller while
    // every conversion place is taken, unless its source is stopped.
    virtual void AddCommand(const Vorsk::SmartPtr<Command>& command) = 0;
    // Drops every pending command of the source without touching the index.
    virtual void RemovePendingCommands(const SourceKey& key) = 0;
    // Takes out the source's pending commands that lost their document or
    // data and appends one per URI.
    virtual void GetPendingCommands(const SourceKey& key, PendingCommands& commands) = 0;
    // The source's add commands stop waiting for a conversion place (a
    // crawler that stops a source calls it first)...
    virtual void StopSource(const SourceKey& key) = 0;
    // ...and this once it has stopped the source's work.
    virtual void SourceIsStopped(const SourceKey& key) = 0;
    // A new attachment budget with the spool's bounds, for the attachments
    // of one crawled document that the crawler hands over as add commands
    // of their own (the document itself unchanged, some of its attachments
    // not indexed): the crawler takes from it what stays indexed and what it
    // hands over, and gives it to those commands at their levels, so that
    // they share the one budget of the crawled document. Null where the
    // dispatcher keeps no budgets: nothing is bounded then.
    virtual AttachmentBudgetPtr NewAttachmentBudget() { return AttachmentBudgetPtr(); }

    // Fold. True, with `information` filled (its identity sets only with
    // `withSecurity`), when a pending add command carries the document or
    // the index holds it; false leaves `information` as it was.
    virtual bool GetDocumentInformation(const SourceKey& key, const std::u16string& uri, bool isCaseSensitive,
                                        bool withSecurity, DocumentInformation& information) = 0;
    // Fold. A pending add command with a document, else the index.
    virtual bool DocumentIsIndexed(const SourceKey& key, const std::u16string& uri, bool isCaseSensitive) = 0;
    // Fold. The index's documents of the source from `start` (attachments
    // only `withAttachments`); `next` as for the listings.
    virtual void GetDocuments(const SourceKey& key, const std::u16string& start, bool isCaseSensitive,
                              std::uint32_t count, bool withAttachments, std::u16string& next,
                              DocumentList& documents) = 0;
    // Fold, then one trailing "/" is removed.
    virtual IndexedDocumentType GetIndexedDocumentType(const SourceKey& key, const std::u16string& uri,
                                                       bool isCaseSensitive) = 0;
    // Fold `start` and `parent`. The source's documents directly in
    // `parent` (nothing after it but a name; a part after "?" does not
    // count); attachments only `withAttachments`.
    virtual void GetChildFilesFromURI(const SourceKey& key, const std::u16string& start, bool isCaseSensitive,
                                      bool withAttachments, const std::atomic<bool>& stop, std::uint32_t count,
                                      const std::u16string& parent, std::u16string& next,
                                      std::vector<std::u16string>& uris) = 0;
    // Fold `start` and `parent`. The folders directly below `parent` that
    // hold documents, without a trailing "/".
    virtual void GetChildDirectoriesFromURI(const SourceKey& key, const std::u16string& start, bool isCaseSensitive,
                                            const std::atomic<bool>& stop, std::uint32_t count,
                                            const std::u16string& parent, std::u16string& next,
                                            std::vector<std::u16string>& uris) = 0;
    // No folding. Every document of the source from `start`.
    virtual void GetURIsFromSource(const SourceKey& key, const std::u16string& start, bool withAttachments,
                                   const std::atomic<bool>& stop, std::uint32_t count, std::u16string& next,
                                   std::vector<std::u16string>& uris) = 0;
    // Fold. A document of the source below the URI, pending or indexed: at
    // any depth with `anyDepth`, else directly under it (no further "/").
    virtual bool HasChildren(const SourceKey& key, const std::u16string& uri, bool isCaseSensitive,
                             bool anyDepth) = 0;

protected:
    CommandDispatcherCallInterface() = default;
    CommandDispatcherCallInterface(const CommandDispatcherCallInterface&) = default;
    CommandDispatcherCallInterface& operator=(const CommandDispatcherCallInterface&) { return *this; }
};

} // namespace Tolvan
