#pragma once
// The indexing thread ("IndexerManager:IndexingThread"): the only writer of
// the index on behalf of the crawlers. It takes the commands the spool
// queues for indexing, strictly in ID order, applies each to the keyword
// index container and reports it to the core (CommandIndexed), which takes
// it out of the spool. The thread runs above normal priority when the
// process may raise it, and writes the last comment of each command's log
// entry:
//
//   add, internal add  by the document's state: 0 AddDocument, "Indexed:
//                      %uri%" ("Indexed by reference%lasterror%: %uri%" for
//                      a reference); 1, 2 and 4 DeleteDocument, "Removed:
//                      %uri%"; 3 DeleteDocument, "Removed (document is
//                      empty): %uri%"; any other state (-1 never converted,
//                      5 stopped) nothing, comment left as it is
//   attachment         never queued for indexing; not applied
//   delete URI         DeleteURIs, "Removed: %uri%"
//   remove document    DeleteDocument, "Removed: %uri%" unless the entry
//                      already carries a higher severity than NORMAL
//   remove older than  DeleteDocumentsOlderThan, no comment
//   remove source      DeleteDocuments, "Removed: %uri%"
//   update             UpdateDocumentInformation, "Indexed: %uri%"
//
// Converted documents whose streams the converting threads read already
// (PreparedDocument) are applied several at once: up to 32 such adds
// queued one after the other go to the container's AddDocuments together,
// which hands each slice its documents as one job; each is then reported
// as if applied alone, in ID order, and those a failure left unapplied go
// back to the queue.
//
// A library exception while a command is applied costs that command: one
// line on the system log (the exception's text) and the core's
// CommandFailed, which drops it with its entry cancelled. A full index
// (KIETooManyDocuments, ERROR, action 1) or a full disk
// (FileNotEnoughFreeSpace, or BTreeNotEnoughDiskSpaceException from the
// index's B-trees: FATAL, action 2) also ends the thread; the
// commands still queued wait in the spool until indexing starts again.

#include <CommandDispatcher/CommandDispatcherExport.h>
#include <CommandDispatcher/Command.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskMem/VorskCriticalSection.h>
#include <VorskThread/VorskEventSemaphore.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace VorskThread {
class Thread;
}

namespace Tolvan {

class CommandDispatcherCore;
class KeywordIndexEngineContainer;

class COMMANDDISPATCHER_EXPORT IndexerManager {
public:
    // No thread yet. `core` must outlive the manager.
    IndexerManager(CommandDispatcherCore& core, Vorsk::SmartPtr<KeywordIndexEngineContainer> container,
                   Vorsk::SmartPtr<Vorsk::LogCallInterface> systemLog);
    // Stops the thread.
    ~IndexerManager();

    IndexerManager(const IndexerManager&) = delete;
    IndexerManager& operator=(const IndexerManager&) = delete;

    // Starts the thread with its stop event cleared, so that indexing goes
    // on after a Stop or after the thread ended on a full index or disk. A
    // thread that still runs and was not told to stop is kept.
    void Start();
    // Sets the stop event and waits for the thread to end: at once when it
    // waits for work, after the commands it applies otherwise. The event
    // stays set until the next Start.
    void Stop();
    // Whether a thread runs and has not been told to stop.
    bool IsIndexing() const;

private:
    using Handler = void (IndexerManager::*)(Command&);

    void* IndexingThread(void*);
    // Applies one command and reports it; a library exception is logged
    // and handed to the core's CommandFailed.
    void Apply(const CommandPtr& command);
    // Applies adds of prepared documents together (AddDocuments).
    void ApplyAdds(const std::vector<CommandPtr>& commands);
    // In a catch block: hands a library exception to Fail as Apply does;
    // any other goes on.
    void Failed(const CommandPtr& command);
    void Fail(const CommandPtr& command, const Vorsk::BaseException& error,
              Vorsk::LogEntryCallInterface::EntrySeverities severity, std::int32_t action);

    void ApplyAddCommand(Command& command);
    void ApplyDeleteURICommand(Command& command);
    void ApplyRemoveDocumentCommand(Command& command);
    void ApplyRemoveOlderThanCommand(Command& command);
    void ApplyRemoveSourceCommand(Command& command);
    void ApplyUpdateCommand(Command& command);

    CommandDispatcherCore& m_Core;
    Vorsk::SmartPtr<KeywordIndexEngineContainer> m_Container;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_SystemLog;
    // Serialises Start and Stop.
    mutable VorskThread::CriticalSection m_StartLock{4000};
    std::unique_ptr<VorskThread::Thread> m_Thread;
    // Manual-reset, so that testing it does not consume it.
    mutable VorskThread::EventSemaphore m_Stop{true, false};
    // By Command::CommandType; null for a type that is not applied.
    std::array<Handler, 8> m_Handlers;
};

} // namespace Tolvan
