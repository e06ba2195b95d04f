// The monitor stream (code 13) as a client reads it: the answer envelope,
// the batches and their records byte for byte, numbering, who is admitted,
// and the three ways a stream ends (the client goes, the pipe shuts down,
// the client stops reading).

#include "InstanceTestSupport.h"

#include <VorskCore/VorskLogEntry.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Tolvan::ConfigHelpers;
using Tolvan::Instance;
using Tolvan::InstanceMessages;
using Tolvan::ResultDefaultCommand;
using Tolvan::Testing::RawInstanceClient;
using Tolvan::Testing::RecordingLog;
using Severity = RecordingLog::Severity;
using LogPtr = Vorsk::SmartPtr<Vorsk::LogCallInterface>;

// An account of this machine that is neither root nor the service.
constexpr std::uint32_t MONITORING_OTHER_UID = 61234;

// One record of a batch, as read.
struct MonitorRecord {
    bool Whole = false;           // the entry came with it
    std::u16string Comment;       // of the entry sent whole
    Severity Level = Severity::NORMAL;
    std::uint32_t Number = 0;
    std::uint32_t Type = 0;
    std::uint32_t Change = 0;     // type 3
    std::uint32_t NewSeverity = 0; // change 2
    double Progress = 0;          // change 5
    std::u16string ChangedComment; // the whole entry of another change
};

// Reads one batch message into records; false when it is not exactly
// records ended by the byte 0 and nothing after it.
bool ParseBatch(const std::string& message, std::vector<MonitorRecord>& records)
{
    Vorsk::ByteStreamBuf buffer(message);
    Vorsk::BinaryStream stream(buffer);
    try {
        for (;;) {
            std::uint8_t follows = 0;
            stream >> follows;
            if (follows == 0)
                return buffer.TellG() == message.size();
            if (follows != 1)
                return false;
            MonitorRecord record;
            std::uint8_t known = 0;
            stream >> known;
            if (known == 0) {
                Vorsk::LogEntry entry;
                stream >> entry;
                record.Whole = true;
                record.Comment = entry.GetComment();
                record.Level = entry.GetSeverity();
            } else if (known != 1) {
                return false;
            }
            stream >> record.Number >> record.Type;
            if (record.Type == 3) {
                stream >> record.Change;
                if (record.Change == 2) {
                    stream >> record.NewSeverity;
                } else if (record.Change == 5) {
                    stream >> record.Progress;
                } else {
                    Vorsk::LogEntry entry;
                    stream >> entry;
                    record.ChangedComment = entry.GetComment();
                }
            }
            records.push_back(record);
        }
    } catch (const Vorsk::BinaryStreamException&) {
        return false;
    }
}

// A monitoring connection: admitted, then synchronised with the instance
// (the stream attaches after its answer, so the test logs "sync" entries
// until one arrives); records of those entries are passed over.
class Monitor {
public:
    Monitor(std::unique_ptr<RawInstanceClient> client, const Vorsk::SmartPtr<Vorsk::LogDispatcher>& log)
        : m_Client(std::move(client)), m_Log(log)
    {
        EXPECT_TRUE(m_Client->SendRequest(InstanceMessages::MonitorInstance, ""));
        std::string answer;
        EXPECT_TRUE(m_Client->ReadMessage(answer));
        m_Answer = answer;
    }

    const std::string& Answer() const { return m_Answer; }
    RawInstanceClient& Client() { return *m_Client; }

    // Until a "sync" entry comes through; the first record is returned.
    MonitorRecord Synchronise()
    {
        std::atomic<bool> synced{false};
        std::thread logging([&] {
            while (!synced.load()) {
                m_Log->AddEntry(u"sync", Severity::NORMAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        MonitorRecord first;
        bool got = false;
        while (!got) {
            std::vector<MonitorRecord> records;
            if (!ReadBatch(records))
                break;
            for (const MonitorRecord& record : records) {
                if (!got) {
                    first = record;
                    got = true;
                }
                Note(record);
            }
        }
        synced = true;
        logging.join();
        EXPECT_TRUE(got);
        return first;
    }

    // The next record that is not of a "sync" entry; false when the stream
    // ends first.
    bool Next(MonitorRecord& record)
    {
        while (m_Pending.empty()) {
            std::vector<MonitorRecord> records;
            if (!ReadBatch(records))
                return false;
            for (const MonitorRecord& read : records)
                if (!Note(read))
                    m_Pending.push_back(read);
        }
        record = m_Pending.front();
        m_Pending.pop_front();
        return true;
    }

    // Logs `comment` and reads up to its closing: afterwards nothing of the
    // synchronisation is left queued. The records of the entry are returned.
    std::vector<MonitorRecord> Mark(const std::u16string& comment)
    {
        m_Log->AddEntry(comment, Severity::NORMAL);
        return ReadUntilClosed(comment);
    }

    // Reads up to the closing of the next entry of `comment`.
    std::vector<MonitorRecord> ReadUntilClosed(const std::u16string& comment)
    {
        std::vector<MonitorRecord> records;
        MonitorRecord record;
        std::uint32_t number = 0;
        while (Next(record)) {
            if (record.Whole && record.Comment == comment && number == 0)
                number = record.Number;
            if (number == 0 || record.Number != number)
                continue;
            records.push_back(record);
            if (record.Type == 1)
                break;
        }
        return records;
    }

    bool ReadBatch(std::vector<MonitorRecord>& records)
    {
        std::string message;
        if (!m_Client->ReadMessage(message))
            return false;
        m_Batches.push_back(message);
        const bool parsed = ParseBatch(message, records);
        EXPECT_TRUE(parsed) << Vorsk::Testing::Hex(message.substr(0, 64));
        return parsed;
    }

    const std::vector<std::string>& Batches() const { return m_Batches; }

private:
    // Records the numbers of the synchronisation's entries; true for a
    // record of one.
    bool Note(const MonitorRecord& record)
    {
        const bool sync = record.Whole ? record.Comment == u"sync" : m_Sync.count(record.Number) != 0;
        if (sync && record.Whole)
            m_Sync.insert(record.Number);
        return sync;
    }

    std::unique_ptr<RawInstanceClient> m_Client;
    Vorsk::SmartPtr<Vorsk::LogDispatcher> m_Log;
    std::string m_Answer;
    std::set<std::uint32_t> m_Sync;
    std::deque<MonitorRecord> m_Pending;
    std::vector<std::string> m_Batches;
};

// An entry that is not the library's LogEntry: the stream drops it.
class ForeignEntry : public Vorsk::LogEntryCallInterface {
public:
    void Close() override {}
    void Cancel() override {}
    bool IsClosed() const override { return false; }
    void SetLog(Vorsk::SmartPtr<Vorsk::LogCallInterface>) override {}
    Vorsk::SmartPtr<Vorsk::LogCallInterface> GetLog() const override { return {}; }
    void SetField(const std::u16string&, const std::u16string&) override {}
    const std::u16string& GetField(const std::u16string&) const override { return m_Empty; }
    void SetSeverity(EntrySeverities) override {}
    EntrySeverities GetSeverity() const override { return NORMAL; }
    void SetDateTime(Vorsk::DateTime) override {}
    const Vorsk::DateTime& GetDateTime() const override { return m_Date; }
    void SetDuration(double) override {}
    double GetDuration() const override { return 0; }
    void SetProgress(double) override {}
    double GetProgress() const override { return 0; }
    using LogEntryCallInterface::SetComment;
    void SetComment(const std::u16string&) override {}
    const std::u16string& GetComment() const override { return m_Empty; }
    void EnumFields(std::vector<std::u16string>&) const override {}

private:
    std::u16string m_Empty;
    Vorsk::DateTime m_Date;
};

std::string Envelope(const ResultDefaultCommand& result)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << result;
    return buffer.Bytes();
}

class InstanceMonitorTest : public Tolvan::Testing::InstanceTest {
protected:
    std::unique_ptr<Monitor> Watch(bool invisible = true)
    {
        return std::make_unique<Monitor>(Connect(invisible), m_ProcessLog);
    }
};

// The answer is the plain envelope; a one-line entry then arrives as its
// addition with the whole entry and its closing by number. An IMPORTANT
// entry reaches the monitor even where the System file leaves it out.
TEST_F(InstanceMonitorTest, AnEntryAddedAndClosedArrivesAsTwoRecords)
{
    Run({{ConfigHelpers::SYSTEM_LOG_LEVEL_NAME, "warnings"}});
    auto monitor = Watch();
    EXPECT_EQ(monitor->Answer(), std::string(7, '\0'));
    EXPECT_EQ(monitor->Answer(), Envelope(ResultDefaultCommand()));
    const MonitorRecord first = monitor->Synchronise();
    EXPECT_EQ(first.Number, 1u);
    EXPECT_TRUE(first.Whole);
    EXPECT_EQ(first.Type, 0u);

    const std::vector<MonitorRecord> records = monitor->Mark(u"the version is 3.50");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[0].Whole);
    EXPECT_EQ(records[0].Comment, u"the version is 3.50");
    EXPECT_EQ(records[0].Type, 0u);
    EXPECT_FALSE(records[1].Whole);
    EXPECT_EQ(records[1].Number, records[0].Number);
    EXPECT_EQ(records[1].Type, 1u);

    m_ProcessLog->AddEntry(u"important", Severity::IMPORTANT);
    MonitorRecord record;
    ASSERT_TRUE(monitor->Next(record));
    EXPECT_EQ(record.Comment, u"important");
    EXPECT_EQ(record.Level, Severity::IMPORTANT);
    // Numbers increase; the closing of the marker used one up.
    EXPECT_GT(record.Number, records[1].Number + 1);
}

// Changes of an open entry: the severity and the progress carry their new
// value alone, a change of its text the whole entry; its closing, the
// number alone.
TEST_F(InstanceMonitorTest, ChangesCarryTheirNewValue)
{
    Run();
    auto monitor = Watch();
    monitor->Synchronise();
    monitor->Mark(u"marker");
    Vorsk::SmartPtr<Vorsk::LogEntry> entry(new Vorsk::LogEntry(LogPtr(m_ProcessLog.Get()), u"working"));
    entry->SetProgress(0.5);
    entry->SetSeverity(Severity::ERROR);
    entry->SetComment(u"still working");
    entry->Close();
    std::vector<MonitorRecord> records;
    MonitorRecord record;
    while (records.size() < 5 && monitor->Next(record))
        records.push_back(record);
    ASSERT_EQ(records.size(), 5u);
    const std::uint32_t n = records[0].Number;
    EXPECT_TRUE(records[0].Whole);
    // The entry goes out as it is when its addition is sent.
    EXPECT_TRUE(records[0].Comment == u"working" || records[0].Comment == u"still working");
    EXPECT_EQ(records[0].Type, 0u);
    for (std::size_t i = 1; i < 5; ++i) {
        EXPECT_FALSE(records[i].Whole) << i;
        EXPECT_EQ(records[i].Number, n) << i;
    }
    EXPECT_EQ(records[1].Type, 3u);
    EXPECT_EQ(records[1].Change, 5u);
    EXPECT_EQ(records[1].Progress, 0.5);
    EXPECT_EQ(records[2].Change, 2u);
    EXPECT_EQ(records[2].NewSeverity, 3u);
    EXPECT_EQ(records[3].Change, 1u);
    EXPECT_EQ(records[3].ChangedComment, u"still working");
    EXPECT_EQ(records[4].Type, 1u);
}

// The byte form of a progress change: (1, 1, n, 3, 5, the double).
TEST_F(InstanceMonitorTest, AProgressChangeByteForByte)
{
    Run();
    auto monitor = Watch();
    monitor->Synchronise();
    Vorsk::SmartPtr<Vorsk::LogEntry> entry(new Vorsk::LogEntry(LogPtr(m_ProcessLog.Get()), u"opened"));
    MonitorRecord record;
    do
        ASSERT_TRUE(monitor->Next(record));
    while (record.Comment != u"opened");
    // Nothing of the synchronisation is left: its entries came before.
    monitor->Mark(u"marker");
    entry->SetProgress(0.25);
    std::string expected;
    {
        Vorsk::ByteStreamBuf buffer;
        Vorsk::BinaryStream stream(buffer);
        stream << std::uint8_t{1} << std::uint8_t{1} << record.Number << std::uint32_t{3} << std::uint32_t{5} << 0.25
               << std::uint8_t{0};
        expected = buffer.Bytes();
    }
    // A wake-up left over from the marker may come first, empty.
    std::string message;
    do
        ASSERT_TRUE(monitor->Client().ReadMessage(message));
    while (message == std::string(1, '\0'));
    EXPECT_EQ(Vorsk::Testing::Hex(message), Vorsk::Testing::Hex(expected));
    entry->Close();
}

// A change of an entry the stream has not sent (it was opened before the
// monitor came) sends the entry whole first, with the change.
TEST_F(InstanceMonitorTest, AChangeOfAnUnsentEntrySendsItWhole)
{
    Run();
    Vorsk::SmartPtr<Vorsk::LogEntry> entry(new Vorsk::LogEntry(LogPtr(m_ProcessLog.Get()), u"before the monitor"));
    auto monitor = Watch();
    monitor->Synchronise();
    monitor->Mark(u"marker");
    entry->SetSeverity(Severity::WARNING);
    entry->Close();
    MonitorRecord changed;
    ASSERT_TRUE(monitor->Next(changed));
    EXPECT_TRUE(changed.Whole);
    EXPECT_EQ(changed.Comment, u"before the monitor");
    EXPECT_EQ(changed.Type, 3u);
    EXPECT_EQ(changed.Change, 2u);
    EXPECT_EQ(changed.NewSeverity, 2u);
    MonitorRecord closed;
    ASSERT_TRUE(monitor->Next(closed));
    EXPECT_FALSE(closed.Whole);
    EXPECT_EQ(closed.Number, changed.Number);
    EXPECT_EQ(closed.Type, 1u);
}

// A wake-up that finds nothing to send (here: a foreign entry, dropped
// without using a number) sends the end of a batch alone.
TEST_F(InstanceMonitorTest, AnEmptyWakeUpSendsTheByteZeroAlone)
{
    Run();
    auto monitor = Watch();
    monitor->Synchronise();
    const std::vector<MonitorRecord> marker = monitor->Mark(u"marker");
    ASSERT_EQ(marker.size(), 2u);
    m_ProcessLog->EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(new ForeignEntry));
    std::string message;
    ASSERT_TRUE(monitor->Client().ReadMessage(message));
    EXPECT_EQ(message, std::string(1, '\0'));
    const std::vector<MonitorRecord> after = monitor->Mark(u"after");
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].Number, marker[1].Number + 2);
}

// Two monitors see the same entries, each numbering from 1.
TEST_F(InstanceMonitorTest, TwoMonitorsNumberIndependently)
{
    Run();
    auto first = Watch();
    EXPECT_EQ(first->Synchronise().Number, 1u);
    first->Mark(u"first marker");
    auto second = Watch();
    EXPECT_EQ(second->Synchronise().Number, 1u);
    m_ProcessLog->AddEntry(u"shared", Severity::NORMAL);
    const std::vector<MonitorRecord> a = first->ReadUntilClosed(u"shared");
    const std::vector<MonitorRecord> b = second->ReadUntilClosed(u"shared");
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(a[0].Comment, u"shared");
    EXPECT_EQ(b[0].Comment, u"shared");
    // The first stream has used more numbers.
    EXPECT_GT(a[0].Number, b[0].Number);
}

// A client that is no administrator gets the refusal, and nothing streams:
// the connection takes further requests.
TEST_F(InstanceMonitorTest, ANonAdministratorIsRefusedAndTheConnectionGoesOn)
{
    Run();
    auto client = Connect(true, Tolvan::Testing::DeclaredUser(MONITORING_OTHER_UID));
    ASSERT_TRUE(client->SendRequest(InstanceMessages::MonitorInstance, ""));
    std::string answer;
    ASSERT_TRUE(client->ReadMessage(answer));
    ResultDefaultCommand refused;
    refused.SetError(u"The access is denied.");
    refused.SetCode(Instance::RESULT_ACCESS_DENIED);
    EXPECT_EQ(Vorsk::Testing::Hex(answer), Vorsk::Testing::Hex(Envelope(refused)));
    m_ProcessLog->AddEntry(u"not streamed", Severity::ERROR);
    const ResultDefaultCommand next = Ask(*client, InstanceMessages::ParsedQuery);
    EXPECT_NE(next.GetCode(), Instance::RESULT_ACCESS_DENIED);
}

// When the client has gone, the next batch fails: the stream ends, and the
// connection's end is logged.
TEST_F(InstanceMonitorTest, AClosedClientEndsTheStreamAtTheNextBatch)
{
    Run();
    auto monitor = Watch(false);
    monitor->Synchronise();
    monitor->Client().Close();
    const std::u16string disconnected = u"The client " + OwnAccount() + u" disconnected from the server.";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_Log->Count(disconnected) == 0 && std::chrono::steady_clock::now() < deadline) {
        m_ProcessLog->AddEntry(u"after the client left", Severity::NORMAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(m_Log->Count(disconnected), 1u);
}

// The pipe's shutdown ends every stream at once: nothing more is sent, and
// the connections end silently.
TEST_F(InstanceMonitorTest, APipeShutdownEndsEveryStreamWithoutSendingMore)
{
    Run();
    auto first = Watch(false);
    auto second = Watch(false);
    first->Synchronise();
    second->Synchronise();
    m_ProcessLog->AddEntry(u"marker", Severity::NORMAL);
    first->ReadUntilClosed(u"marker");
    second->ReadUntilClosed(u"marker");
    m_Log->Clear();
    m_Instance.Reset();
    for (Monitor* monitor : {first.get(), second.get()}) {
        // At most a wake-up left over from the marker, empty; then the end.
        std::string message;
        while (monitor->Client().ReadMessage(message))
            EXPECT_EQ(message, std::string(1, '\0'));
        EXPECT_TRUE(message.empty());
    }
    for (const RecordingLog::Line& line : m_Log->Lines())
        EXPECT_EQ(line.Text.find(u"The client "), std::u16string::npos) << Vorsk::Testing::Utf8(line.Text);
}

// A client that stops reading: once the limit of notifications waits for
// it, the stream ends as for a client that has gone; what is logged after
// that is not kept for it.
TEST_F(InstanceMonitorTest, AClientThatStopsReadingIsCutOffAtTheLimit)
{
    Run({{ConfigHelpers::MONITOR_QUEUE_LIMIT_NAME, "1000"}});
    auto monitor = Watch(false);
    monitor->Synchronise();
    const std::u16string account = OwnAccount();
    const std::u16string behind = u"The monitor of " + account + u" fell 1000 notifications behind and was disconnected.";
    const std::u16string disconnected = u"The client " + account + u" disconnected from the server.";
    // Long entries fill the socket's buffers soon.
    const std::u16string comment(2000, u'x');
    m_Log->Clear();
    for (int i = 0; i < 20000 && (i % 100 != 99 || m_Log->Count(disconnected) == 0); ++i)
        m_ProcessLog->AddEntry(comment, Severity::NORMAL);
    ASSERT_TRUE(m_Log->WaitFor(disconnected));
    EXPECT_EQ(m_Log->Count(behind), 1u);
    // The reason first, then the end of the connection.
    const std::vector<RecordingLog::Line> lines = m_Log->Lines();
    const auto reason = std::find(lines.begin(), lines.end(), RecordingLog::Line{behind, Severity::WARNING});
    ASSERT_NE(reason, lines.end());
    EXPECT_NE(std::find(reason, lines.end(), RecordingLog::Line{disconnected, Severity::NORMAL}), lines.end());
    // The client finds the connection cut after what was on its way.
    EXPECT_TRUE(monitor->Client().Closed());
}

} // namespace
