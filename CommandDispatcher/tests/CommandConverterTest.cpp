// The converting channel: in process or through a converter host by its
// host name, the attachments a document carries before its conversion, what
// each conversion failure makes of the command, a lost host, and stopping
// during a conversion and during a wait for a host.

#include "PoolTestSupport.h"

#include <CommandDispatcher/DeleteCommands.h>

#include <COMConverter/COMConverterCallInterface.h>
#include <COMConverter/COMConverterExceptions.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

namespace CommandConverterTesting {

using namespace Tolvan;
using namespace Tolvan::Testing;
using Priority = VorskThread::ThreadPriority;
using Clock = std::chrono::steady_clock;

using ConvertingChannel = PoolFixture;

TEST_F(ConvertingChannel, LocalhostInAnyCaseConvertsInProcessAnyOtherNameThroughAHost)
{
    ConvertersConfig config;
    config.SetTemporaryPath("/pool/temporary");
    struct Case {
        std::u16string host;
        bool local;
    };
    const std::vector<Case> cases = {
        {u"LOCALHOST", true}, {u"LocalHost", true}, {u"localhost", true}, {u"", false}, {u"localhost2", false}};
    for (const Case& test : cases) {
        SCOPED_TRACE(Vorsk::Testing::Utf8(test.host));
        Open(config);
        Pool().AddConverter(1, test.host, "/host/temporary", 1, Priority::NORMAL);
        const CommandConverterPtr channel = Pool().Channels(1).at(0);
        EXPECT_EQ(channel->IsLocal(), test.local);
        ASSERT_EQ(factory->Made().size(), 1u);
        EXPECT_EQ(factory->Made()[0]->local, test.local);
        // A host converts in its own folder; in process, the pool's.
        EXPECT_EQ(factory->TemporaryPaths()[0], test.local ? "/pool/temporary" : "/host/temporary");
    }
    // The host's folder replaces the pool's also when it is empty.
    Open(config);
    Pool().AddConverter(1, u"buildhost", "", 1, Priority::NORMAL);
    EXPECT_EQ(factory->TemporaryPaths(), std::vector<std::string>{""});
}

TEST_F(ConvertingChannel, AttachmentsHeldBeforeConversionTravelBesideTheDocument)
{
    Pool().Start();
    const Vorsk::SmartPtr<Document> document = DocumentOf(u"file:///mail/message");
    StreamAttachments(document->AttachmentBuffer(), {u"file:///mail/message?1", u"file:///mail/message?2"});
    ASSERT_GT(document->AttachmentBuffer().Size(), 0u);
    const AddCommandPtr add(new AddCommand(CORE_KEY, u"file:///mail/message", true, document, u"", 0,
                                           LogEntryPtr(new Vorsk::LogEntry(documentsLog))));
    Spool().AddCommand(CommandPtr(add));

    // The parent, then its two attachments, as internal adds.
    ASSERT_TRUE(WaitFor([&] { return factory->Conversions() == 3; }));
    ASSERT_TRUE(WaitFor([&] { return Spool().GetContents().indexingQueue.size() == 3; }));
    const FakeConverterPtr converter = factory->Made().at(0);
    EXPECT_EQ(converter->uris, (std::vector<std::u16string>{u"file:///mail/message", u"file:///mail/message?1",
                                                            u"file:///mail/message?2"}));
    // The converter starts with an empty attachment buffer.
    EXPECT_EQ(converter->attachmentBytesAtStart, (std::vector<std::uint32_t>{0, 0, 0}));
    EXPECT_EQ(Spool().GetContents().indexingQueue[1]->GetType(), Command::INTERNAL_ADD);
}

TEST_F(ConvertingChannel, AStoppedConversionWaitsAgainAndEveryFailureRemovesTheDocument)
{
    using Thrower = std::function<void()>;
    const std::map<std::u16string, Thrower> failures = {
        {u"file:///f/cnv", [] { throw CNVException(u"generic failure"); }},
        {u"file:///f/encrypted", [] { throw EncryptedDocumentException(u"encrypted"); }},
        {u"file:///f/protected", [] { throw CopyProtectedDocumentException(u"copy protected"); }},
        {u"file:///f/corrupted", [] { throw CorruptedDocumentException(u"corrupted"); }},
        {u"file:///f/charset", [] { throw UnsupportedCharsetException(u"charset"); }},
        {u"file:///f/version", [] { throw UnsupportedVersionException(u"version"); }},
        {u"file:///f/format", [] { throw UnsupportedFileFormatException(u"format"); }},
        {u"file:///f/language", [] { throw UnsupportedLanguageException(u"language"); }},
        {u"file:///f/source", [] { throw UnsupportedSourceException(u"source"); }},
        {u"file:///f/timeout", [] { throw TimeoutConversionException(u"time-out"); }},
        {u"file:///f/unhandled", [] { throw UnhandledConversionException(u"unhandled"); }},
        {u"file:///f/custom-format", [] { throw InvalidFormatCustomConversionException(u"custom format"); }},
        {u"file:///f/custom", [] { throw InvalidCustomConverterException(u"custom converter"); }},
        {u"file:///f/rejected", [] { throw RejectedDocumentException(u"rejected"); }},
    };
    std::atomic<int> stoppedAttempts{0};
    factory->Conversion([&](Document& document, FakeConverter&) {
        if (document.URI() == u"file:///f/stopped") {
            // Stopped once, then converted.
            if (++stoppedAttempts == 1)
                throw ConversionStoppedException(u"stopped");
            document.State(Document::CONVERTED);
            return;
        }
        failures.at(document.URI())();
    });
    std::map<std::u16string, AddCommandPtr> commands;
    for (const auto& [uri, thrower] : failures)
        commands[uri] = AddDocument(uri);
    const AddCommandPtr stopped = AddDocument(u"file:///f/stopped");
    Pool().Start();

    ASSERT_TRUE(WaitFor([&] { return Spool().GetContents().indexingQueue.size() == failures.size() + 1; }));
    EXPECT_EQ(stoppedAttempts, 2);
    EXPECT_TRUE(Converted(stopped.Get()));
    for (const CommandPtr& queued : Spool().GetContents().indexingQueue) {
        if (queued.Get() == stopped.Get())
            continue;
        // A remove-document command of the same URI, with an entry of its own.
        ASSERT_EQ(queued->GetType(), Command::REMOVE_DOCUMENT);
        const AddCommandPtr& failed = commands.at(queued->GetURI());
        EXPECT_NE(queued->GetLogEntry(), failed->GetLogEntry());
        EXPECT_EQ(failed->GetLogEntry()->GetSeverity(), Vorsk::LogEntryCallInterface::WARNING);
        EXPECT_EQ(failed->GetLogEntry()->GetProgress(), 0.0);
        EXPECT_FALSE(failed->GetLogEntry()->GetComment().empty());
        EXPECT_NE(failed->GetLogEntry()->GetComment(), u"Converting: %uri%");
    }
    // Each failed add left the spool with its entry kept (closed when it
    // goes), the stopped attempt's entry was cancelled.
    commands.clear();
    EXPECT_TRUE(WaitFor([&] { return documentsLog->Closed() == static_cast<int>(failures.size()); }));
    EXPECT_GE(documentsLog->Cancelled(), 1);
    EXPECT_EQ(stopped->GetLogEntry()->GetSeverity(), Vorsk::LogEntryCallInterface::NORMAL);
}

TEST_F(ConvertingChannel, ALostHostPutsTheCommandBackAndTheChannelComesBack)
{
    // The host goes during the first conversion on it (killed: the client
    // says it is down; or its converter is unavailable, which the pool is
    // told of); the host then refuses two new clients before it answers.
    struct Case {
        const char* name;
        std::function<void()> lose;
        std::size_t warnings;
    };
    const Case cases[] = {
        {"killed", [] { throw Vorsk::RemoteHostIsDown(); }, 0},
        {"unavailable", [] { throw ConverterUnavailableException(u"host gone"); }, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Open();
        std::atomic<int> hostConversions{0};
        std::atomic<bool> nextOnHost{false};
        factory->Conversion([&](Document& document, FakeConverter& converter) {
            if (!converter.local && ++hostConversions == 1) {
                factory->refusals = 2;
                test.lose();
            }
            if (!converter.local && document.URI() == u"file:///docs/two")
                nextOnHost = true;
            document.State(Document::CONVERTED);
        });
        Pool().Start();
        Pool().AddConverter(6, u"buildhost", "/tmp", 1, Priority::NORMAL);
        ASSERT_FALSE(Pool().HasLocalConverter());
        const AddCommandPtr add = AddDocument(u"file:///docs/one");

        // The command waits again and is converted (by the local converter the
        // pool runs meanwhile, or by the host once it is back).
        ASSERT_TRUE(WaitFor([&] { return Converted(add.Get()); }));
        // Two refusals, then a new client; the local converter retires again.
        ASSERT_TRUE(WaitFor([&] { return factory->hostAttempts == 4 && !Pool().HasLocalConverter(); }));
        EXPECT_EQ(Pool().RunningCount(), 1u);
        const CommandConverterPtr channel = Pool().Channels(6).at(0);
        EXPECT_TRUE(channel->HasConverter());
        EXPECT_TRUE(channel->IsRunning());
        const std::vector<LineLog::Line> warnings = SystemLines(Vorsk::LogEntryCallInterface::WARNING);
        ASSERT_EQ(warnings.size(), test.warnings);
        if (test.warnings != 0) {
            EXPECT_EQ(warnings[0].text, u"The converter on buildhost is unavailable (host gone).");
        }
        // A host's failures never count as the local converter's.
        EXPECT_EQ(Pool().LocalFailures(), 0);
        EXPECT_EQ(add->GetLogEntry()->GetSeverity(), Vorsk::LogEntryCallInterface::NORMAL);

        // Whichever converted the first document, the next one is the
        // host's once the local converter has retired.
        const AddCommandPtr next = AddDocument(u"file:///docs/two");
        ASSERT_TRUE(WaitFor([&] { return Converted(next.Get()); }));
        EXPECT_TRUE(nextOnHost);
    }
}

TEST_F(ConvertingChannel, ADocumentThatKillsItsHostTwiceFails)
{
    // Every host this document meets goes down; there is no local
    // converter to fall back on while the hosts come back.
    factory->Conversion([&](Document& document, FakeConverter&) {
        if (document.URI() == u"file:///docs/killer")
            throw Vorsk::RemoteHostIsDown();
        document.State(Document::CONVERTED);
    });
    Pool().AddConverter(1, u"first", "", 1, Priority::NORMAL);
    Pool().AddConverter(2, u"second", "", 1, Priority::NORMAL);
    Pool().Start();
    const AddCommandPtr killer = AddDocument(u"file:///docs/killer");
    const AddCommandPtr good = AddDocument(u"file:///docs/good");
    ASSERT_TRUE(WaitFor([&] { return Converted(good.Get()); }));
    // A remove-document command takes its place; its entry says why.
    ASSERT_TRUE(WaitFor([&] {
        for (const CommandPtr& queued : Spool().GetContents().indexingQueue)
            if (queued->GetType() == Command::REMOVE_DOCUMENT && queued->GetURI() == u"file:///docs/killer")
                return true;
        return false;
    }));
    EXPECT_EQ(killer->LostHosts(), 2u);
    EXPECT_EQ(killer->GetLogEntry()->GetSeverity(), Vorsk::LogEntryCallInterface::WARNING);
    EXPECT_EQ(killer->GetLogEntry()->GetComment().rfind(u"The converter on ", 0), 0u)
        << Vorsk::Testing::Utf8(killer->GetLogEntry()->GetComment());
    // Both hosts come back.
    ASSERT_TRUE(WaitFor([&] { return Pool().RunningCount() == 2 && !Pool().HasLocalConverter(); }));
}

TEST_F(ConvertingChannel, AnUnexpectedHostFailureEndsTheChannelAndLogsAnError)
{
    factory->Conversion([&](Document& document, FakeConverter& converter) {
        if (!converter.local)
            throw COMConverterCallInterface::UnhandledRemoteException(u"An unhandled exception occurred");
        document.State(Document::CONVERTED);
    });
    Pool().Start();
    Pool().AddConverter(3, u"buildhost", "", 1, Priority::NORMAL);
    const CommandConverterPtr channel = Pool().Channels(3).at(0);
    const AddCommandPtr add = AddDocument(u"file:///docs/odd");
    // The command goes back and the local converter, started for want of
    // any other, converts it; the channel's thread ends, the pool keeps it.
    ASSERT_TRUE(WaitFor([&] { return Converted(add.Get()); }));
    ASSERT_TRUE(WaitFor([&] { return !channel->IsRunning(); }));
    EXPECT_TRUE(Pool().HasLocalConverter());
    EXPECT_EQ(Pool().RunningCount(), 1u);
    EXPECT_EQ(Pool().Channels(3).size(), 1u);
    EXPECT_FALSE(channel->HasConverter());
    EXPECT_EQ(factory->hostAttempts, 1);
    // The error reached the command's own log.
    EXPECT_GE(documentsLog->Closed(), 1);
    // Started again, a channel that ended on its own stays ended.
    Pool().Stop();
    Pool().Start();
    EXPECT_FALSE(channel->IsRunning());
}

TEST_F(ConvertingChannel, AHostDownIgnoredByStopPriorityAndConfiguration)
{
    class DownConverter : public ConverterCallInterface {
    public:
        void Convert(Vorsk::SmartPtr<Document>& document, const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>&) override
        {
            document->State(Document::CONVERTED);
        }
        void Stop() const override { throw Vorsk::RemoteHostIsDown(); }
        void UseNewConfig(const ConvertersConfig&) override { throw Vorsk::RemoteHostIsDown(); }
        void Priority(VorskThread::ThreadPriority::Priority) override { throw Vorsk::RemoteHostIsDown(); }
    };
    class DownFactory : public ConverterFactory {
    public:
        ConverterPtr CreateLocalConverter(const ConvertersConfig&, Priority::Priority) override
        {
            return ConverterPtr(new DownConverter());
        }
        ConverterPtr CreateHostConverter(const std::u16string&, const ConvertersConfig&, Priority::Priority) override
        {
            return ConverterPtr(new DownConverter());
        }
    };
    Pool().UseConverterFactory(new DownFactory());
    Pool().AddConverter(1, u"buildhost", "", 1, Priority::NORMAL);
    Pool().SetConverterPriority(1, Priority::LOWEST);
    Pool().UpdateConvertersConfig(ConvertersConfig());
    Pool().Start();
    Pool().Stop();
    EXPECT_FALSE(Pool().IsRunning());
}

TEST_F(ConvertingChannel, StopReturnsDuringAConversionAndDuringAWaitForAHost)
{
    factory->Conversion([](Document&, FakeConverter& converter) { converter.WaitForStop(); });
    Pool().Start();
    const AddCommandPtr add = AddDocument(u"file:///docs/endless");
    const FakeConverterPtr converter = factory->Made().at(0);
    ASSERT_TRUE(WaitFor([&] { return converter->waiting.load(); }));
    Pool().Stop();
    EXPECT_FALSE(Pool().IsRunning());
    // The stopped conversion waits again, with its place.
    EXPECT_TRUE(WaitsForConversion(add.Get()));
    EXPECT_TRUE(add->IsRestricted());
    EXPECT_EQ(add->GetLogEntry()->GetComment().rfind(u"Pending conversion: ", 0), 0u);

    // A host that never answers: the channel waits the server's whole
    // minute between attempts, and Stop still returns at once.
    Open();
    Pool().HostRetryDelay(CommandConverter::HOST_RETRY_DELAY);
    factory->Conversion([&](Document&, FakeConverter& host) {
        if (!host.local) {
            factory->refusals = 1000000;
            throw ConverterUnavailableException(u"host gone");
        }
        host.WaitForStop();
    });
    Pool().Start();
    Pool().AddConverter(2, u"buildhost", "", 1, Priority::NORMAL);
    const CommandConverterPtr channel = Pool().Channels(2).at(0);
    AddDocument(u"file:///docs/lost");
    ASSERT_TRUE(WaitFor([&] { return factory->hostAttempts == 2; }));
    EXPECT_FALSE(channel->HasConverter());
    const auto before = Clock::now();
    Pool().Stop();
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(20));
    EXPECT_FALSE(channel->IsRunning());
    EXPECT_EQ(factory->hostAttempts, 2);
}

TEST_F(ConvertingChannel, AChannelStoppedWhileItsHostWasLostWaitsForItWhenStarted)
{
    factory->Conversion([&](Document& document, FakeConverter& converter) {
        if (!converter.local) {
            factory->refusals = 1000000;
            throw ConverterUnavailableException(u"host gone");
        }
        document.State(Document::CONVERTED);
    });
    Pool().Start();
    Pool().AddConverter(2, u"buildhost", "", 1, Priority::NORMAL);
    const CommandConverterPtr channel = Pool().Channels(2).at(0);
    const AddCommandPtr add = AddDocument(u"file:///docs/lost");
    ASSERT_TRUE(WaitFor([&] { return Converted(add.Get()); }));
    // Counted out while lost: the local converter runs.
    EXPECT_TRUE(Pool().HasLocalConverter());
    EXPECT_EQ(Pool().RunningCount(), 1u);

    Pool().Stop();
    factory->refusals = 0;
    Pool().Start();
    // The channel reaches its host again before it converts anything.
    ASSERT_TRUE(WaitFor([&] { return channel->HasConverter() && !Pool().HasLocalConverter(); }));
    EXPECT_EQ(Pool().RunningCount(), 1u);
}

// A local channel leaves each record to its record thread, which writes it
// while the channel's thread has the next document converted; a host
// channel converts whole.
TEST_F(ConvertingChannel, ALocalChannelWritesEachRecordOnItsOwnThreadWhileTheNextDocumentConverts)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool secondConverted = false;
    std::vector<std::thread::id> writers;
    factory->Conversion([&](Document& document, FakeConverter&) {
        document.State(Document::CONVERTED);
        if (document.URI() == u"file:///r/2") {
            std::lock_guard lock(mutex);
            secondConverted = true;
            changed.notify_all();
        }
    });
    factory->Record([&](Document& document, const std::atomic<bool>&) {
        std::unique_lock lock(mutex);
        writers.push_back(std::this_thread::get_id());
        // The first record is written only once the second document is
        // converted: the two overlap.
        if (document.URI() == u"file:///r/1")
            changed.wait(lock, [&] { return secondConverted; });
    });
    const AddCommandPtr first = AddDocument(u"file:///r/1");
    const AddCommandPtr second = AddDocument(u"file:///r/2");
    Pool().Start();
    ASSERT_TRUE(WaitFor([&] { return Converted(first.Get()) && Converted(second.Get()); }));
    const FakeConverterPtr converter = factory->Made().at(0);
    EXPECT_EQ(converter->leavingCalls, 2);
    std::lock_guard lock(mutex);
    ASSERT_EQ(writers.size(), 2u);
    EXPECT_EQ(writers[0], writers[1]);
    EXPECT_NE(writers[0], converter->conversionThreads.at(0));

    // Through a host: no record is left.
    Open();
    factory->Record([](Document&, const std::atomic<bool>&) { FAIL() << "a host channel left a record"; });
    Pool().AddConverter(2, u"buildhost", "", 1, Priority::NORMAL);
    Pool().Start();
    const FakeConverterPtr host = Made(false).at(0);
    const AddCommandPtr hosted = AddDocument(u"file:///r/hosted");
    ASSERT_TRUE(WaitFor([&] { return Converted(hosted.Get()); }));
    EXPECT_EQ(host->leavingCalls, 0);
    EXPECT_EQ(host->conversions, 1);
}

// A record stopped or failed does to its command what a stopped or failed
// conversion does.
TEST_F(ConvertingChannel, ARecordStoppedOrFailedActsAsItsConversionWould)
{
    std::atomic<int> stoppedWrites{0};
    factory->Record([&](Document& document, const std::atomic<bool>&) {
        if (document.URI() == u"file:///r/stopped" && ++stoppedWrites == 1)
            throw ConversionStoppedException(u"stopped");
        if (document.URI() == u"file:///r/failed")
            throw CNVException(u"the record failed");
    });
    const AddCommandPtr stopped = AddDocument(u"file:///r/stopped");
    const AddCommandPtr failed = AddDocument(u"file:///r/failed");
    Pool().Start();
    ASSERT_TRUE(WaitFor([&] { return Spool().GetContents().indexingQueue.size() == 2; }));
    EXPECT_EQ(stoppedWrites, 2);
    EXPECT_TRUE(Converted(stopped.Get()));
    bool removal = false;
    for (const CommandPtr& queued : Spool().GetContents().indexingQueue)
        removal = removal || (queued->GetType() == Command::REMOVE_DOCUMENT && queued->GetURI() == u"file:///r/failed");
    EXPECT_TRUE(removal);
    EXPECT_EQ(failed->GetLogEntry()->GetSeverity(), Vorsk::LogEntryCallInterface::WARNING);
    EXPECT_EQ(failed->GetLogEntry()->GetComment(), u"the record failed");
}

// A command replaced while its record is written stops that record only;
// a channel stopped then stops its record and puts the command back.
TEST_F(ConvertingChannel, AReplacedOrStoppedCommandStopsItsRecord)
{
    std::atomic<bool> writing{false};
    std::atomic<int> stoppedRecords{0};
    factory->Record([&](Document& document, const std::atomic<bool>& stop) {
        if (document.URI() != u"file:///r/endless")
            return;
        writing = true;
        while (!stop)
            std::this_thread::yield();
        writing = false;
        ++stoppedRecords;
        throw ConversionStoppedException(u"stopped");
    });
    const AddCommandPtr replaced = AddDocument(u"file:///r/endless");
    Pool().Start();
    const FakeConverterPtr converter = factory->Made().at(0);
    ASSERT_TRUE(WaitFor([&] { return writing.load(); }));
    // The replacement stops the record, not the converter; the replacing
    // command is converted and its record stopped in turn by the stop.
    const AddCommandPtr replacing = AddDocument(u"file:///r/endless");
    ASSERT_TRUE(WaitFor([&] { return stoppedRecords == 1; }));
    EXPECT_EQ(converter->stops, 0);
    EXPECT_FALSE(Converted(replaced.Get()));
    EXPECT_FALSE(WaitsForConversion(replaced.Get()));
    ASSERT_TRUE(WaitFor([&] { return writing.load(); }));
    Pool().Stop();
    EXPECT_EQ(stoppedRecords, 2);
    EXPECT_TRUE(WaitsForConversion(replacing.Get()));
    EXPECT_TRUE(replacing->IsRestricted());
}

} // namespace CommandConverterTesting
