/*
 * Makes add and delete commands over small throw-away documents and gives tests a CommandSpooler
 * to put them through. A test calls MakeSpool before the other fixture methods, which use the
 * spool without checking that it exists. Taking a command to convert and taking one to index share
 * one stop event, and questions about pending commands are answered from the spool's contents at
 * the time of the call.
 */
#pragma once
// Building blocks of the spool tests: commands of every kind, a fake
// converting channel, attachment data, and a fixture with a spool.

#include "CommandTestSupport.h"

#include <CommandDispatcher/CommandSpooler.h>
#include <CommandDispatcher/DeleteCommands.h>
#include <CommandDispatcher/InternalAddCommand.h>
#include <CommandDispatcher/UpdateCommand.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace Tolvan::Testing {

class FakeChannel : public ConvertingChannelCallInterface {
public:
    void StopConversion() override { ++stops; }
    // Atomic, so that a test can read it while another thread stops conversions.
    std::atomic<int> stops{0};
};

inline Vorsk::SmartPtr<Document> DocumentOf(const std::u16string& uri)
{
    return Vorsk::SmartPtr<Document>(new Document(uri, u"title", Vorsk::DateTime(100)));
}

inline AddCommandPtr MakeAdd(const SourceKey& key, const std::u16string& uri,
                             const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log = {})
{
    return AddCommandPtr(new AddCommand(key, uri, true, DocumentOf(uri), u"caption", 0,
                                        LogEntryPtr(new Vorsk::LogEntry(log))));
}

inline CommandPtr MakeDelete(const SourceKey& key, const std::u16string& uri, bool recursive,
                             const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log = {})
{
    return CommandPtr(new DeleteURICommand(key, uri, true, recursive, LogEntryPtr(new Vorsk::LogEntry(log))));
}

// The attachment documents of a converted parent, streamed one after another.
inline void StreamAttachments(Vorsk::BinaryStreamBuf& buffer, const std::vector<std::u16string>& uris)
{
    // No count is written ahead of the documents, so a reader has to go on until the buffer ends.
    Vorsk::BinaryStream stream(buffer);
    for (const std::u16string& uri : uris) {
        Document document(uri, u"attachment", Vorsk::DateTime(100));
        document.CaseSensitive(true);
        stream << document;
    }
}

// Waits (yielding) until `condition` holds; fails after a generous bound.
template <class Condition>
bool Eventually(Condition condition)
{
    // The bound is a number of checks, not a time, so how long it lasts depends on the machine and
    // its load.
    for (int round = 0; round < 2000000; ++round) {
        if (condition())
            return true;
        std::this_thread::yield();
    }
    // One more check, for a condition that came true during the last yield. It can thus run
    // 2,000,001 times and must bear repeating.
    return condition();
}

class SpoolFixture : public ::testing::Test {
protected:
    void MakeSpool(std::uint32_t maximum, const std::string& directory = std::string())
    {
        // On a second call the new spool is built before the old one is destroyed.
        spool = std::make_unique<CommandSpooler>(directory, maximum, documentsLog, systemLog);
    }
    // The next command to convert; there must be one.
    AddCommandPtr NextToConvert()
    {
        return spool->GetNextCommandToConvert(stop);
    }
    CommandPtr NextToIndex() { return spool->GetNextCommandToIndex(stop); }
    bool IsPending(const CommandPtr& command) const
    {
        // Compares object identity: another command for the same URI does not count.
        for (const CommandPtr& pending : spool->GetContents().pending)
            if (pending.Get() == command.Get())
                return true;
        return false;
    }
    std::vector<std::u16string> PendingURIs(std::int32_t type) const
    {
        std::vector<std::u16string> uris;
        for (const CommandPtr& pending : spool->GetContents().pending)
            if (pending->GetType() == type)
                uris.push_back(pending->GetURI());
        return uris;
    }

    Vorsk::SmartPtr<CountingLog> documentsLog{new CountingLog()};
    Vorsk::SmartPtr<CountingLog> systemLog{new CountingLog()};
    VorskThread::EventSemaphore stop{true, false};
    // Declared after the logs and the stop event, so it is destroyed before them.
    std::unique_ptr<CommandSpooler> spool;
};

} // namespace Tolvan::Testing
