// Crawler, converting and indexing threads over one spool: every command
// ends once (applied, cancelled or dropped), every entry is closed or
// cancelled once, the places come back, and nothing deadlocks. Run it under
// ThreadSanitizer (VORSK_SANITIZE=thread) to check the locking.

#include "SpoolTestSupport.h"

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskSoak.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <random>

namespace Tolvan {
namespace {

using namespace Testing;

// Crawler threads push random commands into one spool with a small limit while converting threads
// and an indexing thread drain it. The main thread joins the crawlers first, then waits until
// nothing is pending, and only then posts the stop event that ends the other threads. The totals
// are read last, when no thread can change them. Each wait is bounded by this time.
constexpr auto STRESS_BOUND = std::chrono::minutes(5);

// Fails the test and ends the process when a thread does not finish in the
// bound: a deadlock must not hang the suite.
template <class Future>
void Within(Future& future, const char* what)
{
    if (future.wait_for(STRESS_BOUND) != std::future_status::ready) {
        ADD_FAILURE() << what << " did not finish: deadlock";
        // Returning would not end the test: the destructor of a future from std::async waits for
        // its thread, and a deadlocked one does not finish.
        std::abort();
    }
    // Rethrows here an exception that ended the thread.
    future.get();
}

TEST(CommandSpoolerStressTest, CrawlersConvertersAndIndexerShareTheSpool)
{
    const std::uint64_t total = Vorsk::Testing::SoakNumber("KYTO_SPOOL_STRESS_COMMANDS", 100000, 1000000);
    constexpr int CRAWLERS = 8;
    constexpr int CONVERTERS = 4;
    // Small on purpose, so that crawlers run into the limit and have to wait for converters and
    // the indexer.
    constexpr std::uint32_t MAXIMUM = 16;
    const SourceKey sources[] = {SourceKey(1, 1, 1), SourceKey(1, 1, 2), SourceKey(1, 2, 1)};

    const Vorsk::SmartPtr<CountingLog> log(new CountingLog());
    CommandSpooler spool(std::string(), MAXIMUM, log, Vorsk::SmartPtr<Vorsk::LogCallInterface>());
    VorskThread::EventSemaphore stop(true, false);
    std::mutex appliedMutex;
    // Keyed by the address of the log entry. Holding a reference keeps that address from being
    // reused by a later entry, which would look like a second application.
    std::map<const void*, LogEntryPtr> applied;
    std::atomic<int> twiceApplied{0};
    std::atomic<std::uint64_t> created{0};

    auto indexer = std::async(std::launch::async, [&] {
        for (;;) {
            // An empty command means that stop was posted.
            const CommandPtr command = spool.GetNextCommandToIndex(stop);
            if (!command)
                return;
            {
                std::lock_guard lock(appliedMutex);
                if (!applied.emplace(command->GetLogEntry().Get(), command->GetLogEntry()).second)
                    ++twiceApplied;
            }
            spool.CommandIndexed(command);
        }
    });
    std::vector<std::future<void>> converters;
    for (int c = 0; c < CONVERTERS; ++c) {
        converters.push_back(std::async(std::launch::async, [&, c] {
            std::mt19937 random(1000 + c);
            // One channel serves all conversions of this thread, unlike in the model test.
            const Vorsk::SmartPtr<FakeChannel> channel(new FakeChannel());
            for (;;) {
                const AddCommandPtr command = spool.GetNextCommandToConvert(stop);
                if (!command)
                    return;
                spool.ConversionStarted(command, channel);
                // About one conversion in twenty fails; its command is dropped instead of going on
                // to indexing.
                if (random() % 20 == 0) {
                    spool.ConversionEnded(command);
                    spool.RemoveCommand(CommandPtr(command));
                    continue;
                }
                Vorsk::ByteStreamBuf attachments;
                // Only some converters find attachments, in top-level documents.
                if (c % 2 == 0 && command->GetType() == Command::ADD && random() % 5 == 0) {
                    std::vector<std::u16string> uris;
                    // The bound is drawn again on each pass: 0 passes whatever the draw, 1 passes
                    // on an odd draw and 2 cannot pass. That gives one or two attachments.
                    for (std::uint32_t i = 0; i <= random() % 2; ++i)
                        uris.push_back(command->GetURI() + u"?" + std::u16string(1, char16_t(u'0' + i)));
                    StreamAttachments(attachments, uris);
                }
                spool.CommandConverted(command, attachments);
            }
        }));
    }
    std::vector<std::future<void>> crawlers;
    for (int c = 0; c < CRAWLERS; ++c) {
        crawlers.push_back(std::async(std::launch::async, [&, c] {
            std::mt19937 random(c + 1);
            // Crawler c takes c, c + 8, c + 16 and so on, so together the crawlers cover each
            // number below total once. The check of created relies on this.
            for (std::uint64_t i = c; i < total; i += CRAWLERS) {
                const SourceKey& key = sources[random() % 3];
                // Ten folders of 26 names, such as "d3/k", over three sources give 780 keys, so
                // commands often replace one another.
                const std::u16string uri =
                    u"d" + std::u16string(1, char16_t(u'0' + random() % 10)) + u"/" +
                    std::u16string(1, char16_t(u'a' + random() % 26));
                const LogEntryPtr entry(new Vorsk::LogEntry(log));
                CommandPtr command;
                const std::uint32_t kind = random() % 100;
                // Of a hundred draws, 75 are adds, 10 delete a folder ("d3" from "d3/k"), 7 remove
                // one document, 7 are updates and 1 removes by date.
                if (kind < 75)
                    command = new AddCommand(key, uri, true, DocumentOf(uri), u"", 0, entry);
                else if (kind < 85)
                    command = new DeleteURICommand(key, uri.substr(0, 2), true, random() % 2 == 0, entry);
                else if (kind < 92)
                    command = new RemoveDocumentCommand(key, uri, true, entry);
                else if (kind < 99)
                    command = new UpdateCommand(key, uri, true, 1, Vorsk::DateTime(1), entry);
                else
                    command = new RemoveOlderThanCommand(key, Vorsk::DateTime::GetCurrentDateTime(), entry);
                ++created;
                spool.AddCommand(command);
                // Now and then a source stops and restarts at once, while other crawlers may be
                // waiting for a place.
                if (random() % 5000 == 0) {
                    spool.StopSource(key);
                    spool.SourceIsStopped(key);
                }
            }
        }));
    }
    // No new commands may arrive once the drain below is being watched, or an empty spool would
    // not mean the end.
    for (auto& crawler : crawlers)
        Within(crawler, "a crawler");
    // A source restarted while a crawler waited leaves the maximum raised
    // until a restart finds nobody waiting: this one.
    for (const SourceKey& key : sources)
        spool.SourceIsStopped(key);
    // Everything accepted drains through conversion and indexing.
    const auto deadline = std::chrono::steady_clock::now() + STRESS_BOUND;
    // Being empty is a sound sign of completion because attachments are already pending when their
    // parent is applied.
    while (!spool.GetContents().pending.empty()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the spool did not drain";
            std::abort();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One post has to release all converting threads and the indexer.
    stop.Post();
    for (auto& converter : converters)
        Within(converter, "a converting thread");
    Within(indexer, "the indexing thread");

    EXPECT_EQ(created.load(), total);
    EXPECT_EQ(twiceApplied.load(), 0);
    // Releases the entries held by the map before the log's totals are compared.
    applied.clear();
    EXPECT_EQ(log->Twice(), 0);
    EXPECT_EQ(log->Added(), log->Closed() + log->Cancelled());
    // A lower bound, as total counts only the crawlers' commands and not the attachments found by
    // converters.
    EXPECT_GE(log->Added(), static_cast<int>(total));
    EXPECT_EQ(spool.ConversionPlaces().Holders(), 0);
    EXPECT_EQ(spool.AttachmentPlaces().Holders(), 0);
    EXPECT_EQ(spool.ConversionPlaces().MaxCount(), static_cast<std::int32_t>(MAXIMUM));
    for (const auto& [key, count] : spool.GetPendingDocumentsStatistics())
        EXPECT_EQ(count, PendingDocumentsCount{}) << key.first << "/" << key.second;
    // An emptied spool starts numbering again from zero.
    EXPECT_EQ(spool.GetContents().nextCommandID, 0u);
}

} // namespace
} // namespace Tolvan
