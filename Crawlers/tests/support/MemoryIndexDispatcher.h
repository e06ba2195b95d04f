#pragma once
// An in-memory index behind the command dispatcher's interface, for the
// crawlers' tests: one ordered URI map per source, to which every command
// is applied as it arrives (no spool, no conversion). It answers the
// dispatcher's document queries from those maps, records every command
// and commit request, hands back the commands a test says a stopped
// process left pending, and can journal the commands to a file and replay
// them into a new index (a crawler killed mid-run leaves the journal of
// what it had handed over).
//
// URIs are stored as the commands hold them (folded when the command is
// not case sensitive); the queries fold as the real dispatcher does.
// A URI with a "?" part is an attachment of the URI before it.

#include <CommandDispatcher/Command.h>
#include <CommandDispatcher/CommandDispatcherCallInterface.h>

#include <Tolvan/Document.h>
#include <Tolvan/DocumentInformation.h>
#include <Tolvan/SourceKey.h>
#include <VorskCore/VorskDateTime.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tolvan::Testing {

class MemoryIndexDispatcher : public CommandDispatcherCallInterface {
public:
    // What the index holds of one URI.
    struct Entry {
        Vorsk::SmartPtr<Document> Doc; // null when the adding command had none
        Vorsk::DateTime ModifiedDate;
        Vorsk::DateTime RetrievedDate;
        std::uint16_t DeleteCount = 0;
        std::uint32_t Depth = 0;
        std::uint32_t CRC = 0;
    };
    using SourceIndex = std::map<std::u16string, Entry>;

    MemoryIndexDispatcher() = default;
    ~MemoryIndexDispatcher() override;

    // Appends every later command to the journal file (created or extended).
    void OpenJournal(const std::string& path);
    // Applies the commands of a journal; a record cut short ends the replay
    // (what a kill leaves). Returns the number of commands applied.
    std::uint32_t Replay(const std::string& path);

    // ---- Inspection --------------------------------------------------------------------
    std::vector<CommandPtr> Commands() const;
    std::uint32_t CommitRequests() const;
    // Waits until `count` commit requests in all have been counted (each
    // after its look ran), or until `timeout`; true when they were.
    bool WaitForCommitRequests(std::uint32_t count, std::chrono::milliseconds timeout) const;
    // Runs `look` at every later commit request, before it is counted and
    // outside the index's lock, where the real index would begin its commit
    // (it reads the records it commits then).
    void OnCommitRequest(std::function<void()> look);
    // How many commands it had taken when the last commit was asked for
    // (0 before any request).
    std::size_t CommandsAtLastCommitRequest() const;
    // The source's URIs in index order.
    std::vector<std::u16string> URIs(const SourceKey& key) const;
    bool Holds(const SourceKey& key, const std::u16string& uri) const;
    // A copy of the source's entry; default when absent.
    Entry Get(const SourceKey& key, const std::u16string& uri) const;
    // A command a stopped process left pending: the next GetPendingCommands
    // of its source hands it back.
    void AddPending(const CommandPtr& command);
    // Adds an entry directly, as if indexed earlier (no command recorded).
    void Put(const SourceKey& key, const std::u16string& uri, const Entry& entry);
    std::vector<SourceKey> StoppedSources() const;

    // ---- The dispatcher's interface ------------------------------------------------------
    void Lock() override {}
    void Unlock() override {}
    void Precommit() override {}
    void Commit() override {}
    void Rollback() override {}

    void CommitCurrentTransaction() override;
    void AddCommand(const Vorsk::SmartPtr<Command>& command) override;
    void RemovePendingCommands(const SourceKey&) override {}
    // Hands back, once, the commands AddPending gave of the source.
    void GetPendingCommands(const SourceKey& key, PendingCommands& commands) override;
    void StopSource(const SourceKey& key) override;
    void SourceIsStopped(const SourceKey& key) override;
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

    // Lowers one UTF-16 unit at a time, as the commands fold their URIs.
    static std::u16string Fold(const std::u16string& uri, bool isCaseSensitive);

private:
    void Apply(const CommandPtr& command);
    void WriteJournal(const CommandPtr& command);
    // Erases `uri` and its attachments, and what lies below it: nothing,
    // what is directly under it, or all.
    enum class Below { None, Direct, All };
    static void EraseBelow(SourceIndex& index, const std::u16string& uri, Below below);

    mutable std::mutex m_Lock;
    std::map<SourceKey, SourceIndex> m_Index;
    std::vector<CommandPtr> m_Commands;
    std::vector<SourceKey> m_Stopped;
    std::uint32_t m_CommitRequests = 0;
    // Told at every counted commit request.
    mutable std::condition_variable m_CommitRequested;
    std::function<void()> m_CommitLook;
    std::size_t m_CommandsAtLastCommitRequest = 0;
    std::vector<CommandPtr> m_Pending;
    std::unique_ptr<std::ofstream> m_Journal;
};

} // namespace Tolvan::Testing
