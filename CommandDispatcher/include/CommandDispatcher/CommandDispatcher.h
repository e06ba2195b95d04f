#pragma once
// The command dispatcher: the one object between the crawlers and the
// index. Crawlers hand it commands, which wait in its command spool, are
// converted by its converter pool and applied to the keyword index
// container by its indexing thread (all owned by its core); they ask it
// what is indexed or pending under an address, what is known of a document
// and what lies below it, and it answers from the commands still pending
// first, then from the index. The instance starts and stops indexing
// through it, configures its converters and drives it in the index's
// two-phase commit (its Lock and Unlock do nothing, so a commit never holds
// the crawlers back).
//
// StartIndexing and StopIndexing act on the spool, then the converter
// pool, then the indexing thread, in that order both ways.
//
// The count of indexed documents is the container's when indexing starts;
// the instance lowers it by what it deletes from the index itself (a
// source or a collection removed). The indexing thread leaves it alone. A request to
// commit (CommitCurrentTransaction) commits the commit delay after the last
// request once nothing is pending (see CommandDispatcherCore).
//
// Any thread may call any operation; the dispatcher has no lock of its own
// and each operation takes the locks of the part it calls.

#include <CommandDispatcher/CommandDispatcherExport.h>
#include <CommandDispatcher/CommandDispatcherCallInterface.h>
#include <CommandDispatcher/CommandSpooler.h>

#include <VorskCore/VorskLogCallInterface.h>
#include <VorskThread/VorskThread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Tolvan {

class CommandDispatcherCore;
class ConvertersConfig;
class KeywordIndexEngineContainer;

class COMMANDDISPATCHER_EXPORT CommandDispatcher : public CommandDispatcherCallInterface {
public:
    // `spoolDirectory` holds the spool files; `documentsLog` receives every
    // command's entry, `systemLog` the progress, warnings and errors of the
    // spool, the converters and the indexing thread; at most
    // `maximumQueued` documents wait for conversion; a commit request waits
    // `commitDelay` ms (none by default) and then until nothing is pending
    // (CommandDispatcherCore.h). Nothing runs until StartIndexing.
    CommandDispatcher(const std::string& spoolDirectory, Vorsk::SmartPtr<KeywordIndexEngineContainer> container,
                      const ConvertersConfig& converters, Vorsk::SmartPtr<Vorsk::LogCallInterface> documentsLog,
                      Vorsk::SmartPtr<Vorsk::LogCallInterface> systemLog, std::uint32_t maximumQueued,
                      std::uint32_t commitDelay = 0);
    // Ends the converting threads and the indexing thread.
    ~CommandDispatcher() override;

    CommandDispatcher(const CommandDispatcher&) = delete;
    CommandDispatcher& operator=(const CommandDispatcher&) = delete;

    // ---- The two-phase commit ----
    void Lock() override {}
    void Unlock() override {}
    // Writes the pending commands to the new spool file.
    void Precommit() override;
    // Makes the new spool file the current one (and reads a spool file of an
    // earlier run back when nothing is pending).
    void Commit() override;
    // Drops the new spool file (and reads the current one back when nothing
    // is pending).
    void Rollback() override;
    // Commands read back by Commit or Rollback commit once the indexing
    // thread has applied the last of them, without a new request
    // (CommandDispatcherCore.h).

    // ---- Indexing and converters, for the instance ----
    void StartIndexing();
    // Returns once the converting threads and the indexing thread have
    // ended; crawlers waiting for a conversion place go on.
    void StopIndexing();
    // Crawler threads waiting for a conversion place go on; their commands
    // are spooled.
    void ReleaseCrawlers();
    void CommitCurrentTransaction() override;
    // The count of indexed documents (see above): 0 until indexing first
    // starts over a started container; lowered by `count`, never below 0.
    std::uint32_t GetDocumentsInIndexValue() const { return m_DocumentsInIndex.load(); }
    void DecrementDocumentsInIndexValue(std::uint32_t count);
    void AddConverter(std::uint16_t id, const std::u16string& host, const std::string& temporaryPath,
                      std::uint32_t threads, VorskThread::ThreadPriority::Priority priority);
    void RemoveConverter(std::uint16_t id);
    void UpdateConvertersConfig(const ConvertersConfig& config);
    // A larger maximum lets waiting crawlers go on at once.
    void SetMaximumQueuedDocumentsToConvert(std::uint32_t maximum);
    void SetConverterPriority(std::uint16_t id, VorskThread::ThreadPriority::Priority priority);
    // Documents waiting for conversion and commands waiting for indexing,
    // per (physical index id, linked collection id).
    PendingDocumentsStatistics GetPendingDocumentsStatistics() const;

    // ---- The crawlers' operations (see CommandDispatcherCallInterface) ----
    void AddCommand(const Vorsk::SmartPtr<Command>& command) override;
    void RemovePendingCommands(const SourceKey& key) override;
    void GetPendingCommands(const SourceKey& key, PendingCommands& commands) override;
    void StopSource(const SourceKey& key) override;
    void SourceIsStopped(const SourceKey& key) override;
    AttachmentBudgetPtr NewAttachmentBudget() override;
    bool GetDocumentInformation(const SourceKey& key, const std::u16string& uri, bool isCaseSensitive,
                                bool withSecurity, DocumentInformation& information) override;
    bool DocumentIsIndexed(const SourceKey& key, const std::u16string& uri, bool isCaseSensitive) override;
    void GetDocuments(const SourceKey& key, const std::u16string& start, bool isCaseSensitive, std::uint32_t count,
                      bool withAttachments, std::u16string& next, DocumentList& documents) override;
    IndexedDocumentType GetIndexedDocumentType(const SourceKey& key, const std::u16string& uri,
                                               bool isCaseSensitive) override;
    void GetChildFilesFromURI(const SourceKey& key, const std::u16string& start, bool isCaseSensitive,
                              bool withAttachments, const std::atomic<bool>& stop, std::uint32_t count,
                              const std::u16string& parent, std::u16string& next,
                              std::vector<std::u16string>& uris) override;
    void GetChildDirectoriesFromURI(const SourceKey& key, const std::u16string& start, bool isCaseSensitive,
                                    const std::atomic<bool>& stop, std::uint32_t count, const std::u16string& parent,
                                    std::u16string& next, std::vector<std::u16string>& uris) override;
    void GetURIsFromSource(const SourceKey& key, const std::u16string& start, bool withAttachments,
                           const std::atomic<bool>& stop, std::uint32_t count, std::u16string& next,
                           std::vector<std::u16string>& uris) override;
    bool HasChildren(const SourceKey& key, const std::u16string& uri, bool isCaseSensitive, bool anyDepth) override;

    // The core, for the instance's statistics and for tests.
    CommandDispatcherCore& GetCore() { return *m_Core; }

private:
    std::unique_ptr<CommandDispatcherCore> m_Core;
    Vorsk::SmartPtr<KeywordIndexEngineContainer> m_Container;
    std::atomic<std::uint32_t> m_DocumentsInIndex{0};
};

} // namespace Tolvan
