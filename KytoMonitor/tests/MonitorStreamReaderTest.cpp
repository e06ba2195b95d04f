// The stream reader from bytes: what each record does to the local
// entries, message ends, the caps on what a record claims, and the listen
// loop's ways to end; the caps read from the settings.

#include "MonitorStreamReader.h"

#include "FakeMonitorRecords.h"

#include <VorskCore/VorskLogToVoid.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <Platform/Registry.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace KytoMonitor::Testing {
namespace {

using Tolvan::Testing::FakeLogEntry;
using Tolvan::Testing::FakeMonitorRecords;
using Vorsk::LogNotification;
using Notification = Vorsk::SmartPtr<LogNotification>;

// Runs `write` against an in-memory stream and hands back the bytes it produced. A test's whole
// input therefore exists before reading starts, and the data ends right after the last scripted
// record, which is what the end-of-data checks rely on.
std::string Records(const std::function<void(FakeMonitorRecords&)>& write)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    FakeMonitorRecords records(stream);
    write(records);
    return buffer.Bytes();
}

// A reader over bytes, counting the message ends it asks for.
class Reading {
public:
    // Members are initialised in the order they are declared, not as listed here: the log, then
    // the buffer, the stream over it, and last the reader, which needs the log and the stream. The
    // callback captures `this`, so a Reading has to stay where it was built.
    explicit Reading(const std::string& bytes, MonitorLimits limits = MonitorLimits())
        : m_Buffer(bytes), m_Stream(m_Buffer),
          m_Reader(m_Stream, [this] { ++messageEnds; }, Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()), limits)
    {
    }
    MonitorStreamReader& operator*() { return m_Reader; }
    MonitorStreamReader* operator->() { return &m_Reader; }
    // Tells whether a record was consumed to its last byte, which a null notification from Next
    // alone would not show.
    bool AtEnd() const { return m_Buffer.EndOfFile(); }

    // Raised by the callback the reader is given, once for each call of it.
    int messageEnds = 0;

private:
    // Has to stay above m_Reader, whose initialiser calls m_Log.Get().
    Vorsk::SmartPtr<Vorsk::LogToVoid> m_Log{new Vorsk::LogToVoid()};
    Vorsk::ByteStreamBuf m_Buffer;
    Vorsk::BinaryStream m_Stream;
    MonitorStreamReader m_Reader;
};

// Returns a plain reference, so the callers keep the notification in a local for as long as they
// look at the entry.
const Vorsk::LogEntryCallInterface& EntryOf(const Notification& notification)
{
    return *notification->GetEntry();
}

TEST(MonitorStreamReader, RecordsKeepOneLocalEntryFromItsFirstToItsLastNotification)
{
    // Six records for id 7: the first five answer a notification, the sixth comes after the close
    // and answers none. The compared values 0.25 and 0.5 are exact in binary, so plain equality
    // works.
    Reading reading(Records([](FakeMonitorRecords& records) {
        records.New(7, FakeLogEntry{u"Refreshing", 0, {{u"uri", u"file:///a"}}})
            .Progress(7, 0.25)
            .Severity(7, 2)
            .Changed(7, FakeMonitorRecords::CHANGE_FIELD, FakeLogEntry{u"Refreshed", 3, {{u"count", u"40"}}, -1, 0.5})
            .Known(7, FakeMonitorRecords::CLOSED)
            .Progress(7, 0.9);
    }));
    const Notification added = reading->Next();
    ASSERT_TRUE(added);
    EXPECT_EQ(added->GetNotification(), LogNotification::NOTIFY_ADDED);
    // Kept as a raw pointer to compare identity later. The local `added` keeps the entry alive,
    // even once the reader has dropped the id.
    const auto* entry = added->GetEntry().Get();
    EXPECT_EQ(entry->GetComment(), u"Refreshing");
    EXPECT_EQ(entry->GetField(u"uri"), u"file:///a");
    EXPECT_FALSE(entry->IsClosed());
    EXPECT_EQ(reading->OpenEntries(), 1u);

    const Notification progress = reading->Next();
    EXPECT_EQ(progress->GetNotification(), LogNotification::NOTIFY_CHANGED);
    EXPECT_EQ(progress->GetEntry().Get(), entry);
    // Read through the pointer taken from the first notification: a change is written into the
    // existing entry, so earlier notifications show the new values too.
    EXPECT_EQ(entry->GetProgress(), 0.25);
    EXPECT_EQ(entry->GetComment(), u"Refreshing");

    const Notification severity = reading->Next();
    EXPECT_EQ(severity->GetEntry().Get(), entry);
    EXPECT_EQ(entry->GetSeverity(), Vorsk::LogEntryCallInterface::WARNING);

    // Any other kind of change sends the whole entry again.
    const Notification whole = reading->Next();
    EXPECT_EQ(whole->GetEntry().Get(), entry);
    EXPECT_EQ(entry->GetComment(), u"Refreshed");
    // A whole entry replaces the fields and does not merge them: `uri` was only in the first
    // version, so it now reads as empty.
    EXPECT_EQ(entry->GetField(u"uri"), u"");
    EXPECT_EQ(entry->GetField(u"count"), u"40");
    EXPECT_EQ(entry->GetSeverity(), Vorsk::LogEntryCallInterface::ERROR);
    EXPECT_EQ(entry->GetProgress(), 0.5);

    const Notification closed = reading->Next();
    EXPECT_EQ(closed->GetNotification(), LogNotification::NOTIFY_CLOSED);
    EXPECT_EQ(closed->GetEntry().Get(), entry);
    EXPECT_TRUE(entry->IsClosed());
    EXPECT_EQ(reading->OpenEntries(), 0u);

    // The id is forgotten: a later record naming it is read and dropped.
    EXPECT_FALSE(reading->Next());
    // The bytes of the late Progress record are gone although nothing was answered. A dropped
    // record (null) and the end of the data (an exception) are thus two different results.
    EXPECT_TRUE(reading.AtEnd());
    EXPECT_THROW(reading->Next(), Vorsk::BinaryStreamGetEOFException);
}

// A record naming an id the reader does not have is read whole, whatever
// it carries, and answers nothing; the next record reads as usual.
TEST(MonitorStreamReader, RecordsOfUnknownIdsAreReadAndDropped)
{
    // Seven records name id 3, which was never sent as new, and each carries a different type or
    // payload. If one were not read to its exact end, the New record for id 4 would be parsed from
    // the wrong offset.
    Reading reading(Records([](FakeMonitorRecords& records) {
        records.Known(3, FakeMonitorRecords::ADDED)
            .Known(3, FakeMonitorRecords::CLOSED)
            .Known(3, FakeMonitorRecords::CANCELLED)
            .Severity(3, 4)
            .Progress(3, 0.5)
            .Changed(3, FakeMonitorRecords::CHANGE_ALL, FakeLogEntry{u"whole", 0, {{u"a", u"b"}}})
            .Known(3, 9)
            .New(4, FakeLogEntry{u"next"});
    }));
    // `i` names the failing record in the output, counted from 0 in the order written above.
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(reading->Next()) << i;
    const Notification next = reading->Next();
    ASSERT_TRUE(next);
    EXPECT_EQ(EntryOf(next).GetComment(), u"next");
    EXPECT_TRUE(reading.AtEnd());
}

TEST(MonitorStreamReader, TheEndOfAMessageIsAskedForAndReadingGoesOn)
{
    Reading reading(Records([](FakeMonitorRecords& records) {
        records.End().End().New(1, FakeLogEntry{u"a"}).End().Known(1, FakeMonitorRecords::CANCELLED).End();
    }));
    const Notification added = reading->Next();
    // One call of Next passed both leading ends before it came to a record, so an end is never
    // returned to the caller as an empty result.
    EXPECT_EQ(reading.messageEnds, 2);
    EXPECT_EQ(EntryOf(added).GetComment(), u"a");
    const Notification cancelled = reading->Next();
    EXPECT_EQ(reading.messageEnds, 3);
    EXPECT_EQ(cancelled->GetNotification(), LogNotification::NOTIFY_CANCELLED);
    EXPECT_TRUE(EntryOf(cancelled).IsClosed());
    EXPECT_THROW(reading->Next(), Vorsk::BinaryStreamGetEOFException);
    // The final end was still reported before the data ran out: 2 before the first record, 1
    // before the second, 1 before the exception.
    EXPECT_EQ(reading.messageEnds, 4);
}

// Types past the four are notifications of nothing; a severity outside the
// log's five is kept as it came.
TEST(MonitorStreamReader, OtherTypesAndSeveritiesPassAsTheyCame)
{
    Reading reading(Records([](FakeMonitorRecords& records) {
        records.New(1, FakeLogEntry{u"a"}, 6).Severity(1, 9);
    }));
    const Notification odd = reading->Next();
    ASSERT_TRUE(odd);
    EXPECT_EQ(static_cast<std::int32_t>(odd->GetNotification()), 6);
    // Type 6 still puts the entry in the table as an open one, which is why the Severity record
    // after it finds id 1.
    EXPECT_FALSE(EntryOf(odd).IsClosed());
    const Notification severity = reading->Next();
    EXPECT_EQ(static_cast<std::int32_t>(EntryOf(severity).GetSeverity()), 9);
}

// An id sent whole twice: the table keeps the first entry, the second
// notification is of the new one.
TEST(MonitorStreamReader, AnIdSentWholeAgainKeepsItsFirstEntry)
{
    Reading reading(Records([](FakeMonitorRecords& records) {
        records.New(5, FakeLogEntry{u"first"}).New(5, FakeLogEntry{u"second"}).Progress(5, 0.75);
    }));
    const Notification first = reading->Next();
    const Notification second = reading->Next();
    EXPECT_EQ(EntryOf(second).GetComment(), u"second");
    EXPECT_NE(first->GetEntry().Get(), second->GetEntry().Get());
    const Notification change = reading->Next();
    // The Progress record for id 5 lands on the entry the table kept, although the newer
    // notification carried another object.
    EXPECT_EQ(change->GetEntry().Get(), first->GetEntry().Get());
    EXPECT_EQ(EntryOf(first).GetProgress(), 0.75);
}

TEST(MonitorStreamReader, OpenEntriesAreCancelledInIdOrderAndForgotten)
{
    Reading reading(Records([](FakeMonitorRecords& records) {
        records.New(9, FakeLogEntry{u"nine"}).New(2, FakeLogEntry{u"two"}).New(4, FakeLogEntry{u"four"});
        records.Known(4, FakeMonitorRecords::CLOSED);
    }));
    // Holding the notifications keeps the entries readable after the reader has forgotten them.
    std::vector<Notification> read;
    for (int i = 0; i < 4; ++i)
        read.push_back(reading->Next());
    // Three entries were added and 4 was closed by its own record, which leaves 9 and 2.
    EXPECT_EQ(reading->OpenEntries(), 2u);
    reading->CancelOpenEntries();
    EXPECT_EQ(reading->OpenEntries(), 0u);
    // Covers the three adds and the close: entry 4 was closed by its record, 9 and 2 by
    // CancelOpenEntries.
    for (const Notification& notification : read)
        EXPECT_TRUE(EntryOf(notification).IsClosed());
}

// ---- What a record may claim ----

struct CapCase {
    const char* name;
    std::string bytes;
    // 0 reads, 1 MonitorStreamException, 2 the data's end.
    int outcome;
};

// Takes std::string parts so that zero bytes inside them survive. Literals that contain zeros must
// be passed with an explicit length, or they would end at the first zero.
std::string Bytes(std::initializer_list<std::string> parts)
{
    std::string all;
    for (const std::string& part : parts)
        all += part;
    return all;
}

// Copies the value in the machine's own byte order. The hand-written counts beside it, such as
// "\x01\x00" for 1, are little-endian, so the two agree on a little-endian machine.
std::string U32(std::uint32_t value)
{
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

// A new-entry record with `fields` pairs claimed, then what follows.
std::string NewEntryClaiming(std::uint32_t fields, const std::string& rest)
{
    return Bytes({std::string("\x01\x00", 2), U32(fields), rest});
}

// A wide string of `length` units claimed (the long form), then `data`.
std::string LongText(std::uint32_t length, const std::string& data)
{
    return Bytes({std::string("\xFF\xFF", 2), U32(length), data});
}

TEST(MonitorStreamReader, WhatARecordClaimsIsCappedAndNeverAllocated)
{
    MonitorLimits limits;
    // Small caps let a few bytes reach both sides of each limit.
    limits.maxEntryFields = 3;
    limits.maxTextLength = 8;
    // The 32 bytes (24 + 4 + 4) that complete a new-entry record after its fields.
    const std::string tail = std::string(24, '\0') + U32(1) + U32(0);
    // One field: the name "a" in 4 bytes (length 1, one unit), then the value "bc" in 6 (length 2,
    // two units). The literals are split after \x00 because a hex escape would otherwise swallow
    // the letter that follows as another digit.
    const std::string pair = std::string("\x01\x00" "a\x00", 4) + std::string("\x02\x00" "b\x00" "c\x00", 6);
    // Where a count is one past its cap, the data for it is really there (four pairs, or 18 bytes
    // for nine units), so the refusal comes from the cap. Where a huge count has little or no data
    // behind it, outcome 1 instead of 2 shows the claim is checked before the data is read. The
    // last two stay within the caps and simply run out of bytes.
    const CapCase cases[] = {
        {"within the caps", NewEntryClaiming(3, pair + pair + pair + tail), 0},
        {"one field too many", NewEntryClaiming(4, pair + pair + pair + pair + tail), 1},
        {"a field count no data backs", NewEntryClaiming(0xFFFFFFFF, ""), 1},
        {"a text at the cap", NewEntryClaiming(1, std::string("\x08\x00", 2) + std::string(16, 'x') + pair.substr(4) + tail), 0},
        {"a text past the cap", NewEntryClaiming(1, std::string("\x09\x00", 2) + std::string(18, 'x') + tail), 1},
        {"a huge text claimed", NewEntryClaiming(1, LongText(0x7FFFFFFF, "xx")), 1},
        {"a record cut short", NewEntryClaiming(2, pair), 2},
        {"a record without its tail", NewEntryClaiming(1, pair + std::string(10, '\0')), 2},
    };
    for (const CapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh reader for each case, since a failed record leaves its stream somewhere in the
        // middle.
        Reading reading(c.bytes, limits);
        switch (c.outcome) {
        case 0: {
            const Notification read = reading->Next();
            ASSERT_TRUE(read);
            EXPECT_EQ(reading->OpenEntries(), 1u);
            EXPECT_TRUE(reading.AtEnd());
            break;
        }
        case 1:
            EXPECT_THROW(reading->Next(), MonitorStreamException);
            // A new-entry record that fails part way must not leave a half-read entry in the
            // table.
            EXPECT_EQ(reading->OpenEntries(), 0u);
            break;
        default:
            EXPECT_THROW(reading->Next(), Vorsk::BinaryStreamGetEOFException);
            EXPECT_EQ(reading->OpenEntries(), 0u);
            break;
        }
    }
    // A change's record is capped too, and leaves the entry as it was.
    Reading change(Records([](FakeMonitorRecords& records) {
                       // The comment is nine units long against a cap of eight, while "kept" fits.
                       records.New(1, FakeLogEntry{u"kept"})
                           .Changed(1, FakeMonitorRecords::CHANGE_ALL, FakeLogEntry{std::u16string(9, u'z')});
                   }),
                   limits);
    const Notification added = change->Next();
    EXPECT_THROW(change->Next(), MonitorStreamException);
    // The new values must not reach the entry before the whole record has been accepted.
    EXPECT_EQ(EntryOf(added).GetComment(), u"kept");
}

// ---- The listen loop ----

TEST(ListenLoop, EndsOnTheStreamsFailureOnARefusalOrAfterTooManyOtherFailures)
{
    const Notification one(new LogNotification(LogNotification::NOTIFY_ADDED,
                                               Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(new Vorsk::LogEntry())));
    int calls = 0;
    int delivered = 0;
    const auto accept = [&delivered](const Notification&) {
        ++delivered;
        return true;
    };

    // The stream's own failures end it at once.
    EXPECT_EQ(ListenLoop(
                  [&]() -> Notification {
                      // The first call gives a notification, the second an empty one, the third
                      // throws.
                      if (++calls <= 2)
                          return calls == 1 ? one : Notification();
                      throw Vorsk::BinaryStreamGetEOFException();
                  },
                  accept, 100),
              StreamEnd::STREAM_FAILED);
    EXPECT_EQ(calls, 3);
    // The empty notification neither reached `accept` nor ended the loop.
    EXPECT_EQ(delivered, 1);

    // Others are let pass a hundred times in all, the count never reset.
    calls = 0;
    delivered = 0;
    EXPECT_EQ(ListenLoop(
                  [&]() -> Notification {
                      ++calls;
                      // Every tenth call succeeds, so there are never more than nine failures in a
                      // row. A count that started again after a success would never reach the
                      // limit, and this loop would not end.
                      if (calls % 10 == 0)
                          return one;
                      throw std::runtime_error("not the stream's");
                  },
                  accept, 100),
              StreamEnd::TOO_MANY_FAILURES);
    // Calls that delivered nothing are the failures: 100 are let pass and the 101st ends the loop.
    // That is call 112, with 11 delivered (112 - 11 = 101).
    EXPECT_EQ(calls - delivered, 101);

    calls = 0;
    EXPECT_EQ(ListenLoop(
                  [&]() -> Notification {
                      ++calls;
                      return one;
                  },
                  [](const Notification&) { return false; }, 100),
              StreamEnd::REFUSED);
    // The first refusal is enough; no further notification is asked for.
    EXPECT_EQ(calls, 1);
}

// ---- The caps' settings ----

TEST(MonitorLimits, ComeFromTheMachineHiveOrTheDefaults)
{
    Vorsk::Testing::ScratchDirectory registry;
    const char* saved = std::getenv("KYTO_REGISTRY_DIR");
    // Copied at once, because a later setenv may invalidate the pointer getenv returned.
    const std::string previous = saved != nullptr ? saved : "";
    ::setenv("KYTO_REGISTRY_DIR", registry.Path().c_str(), 1);

    // The scratch registry is still empty here, so every cap falls back to its default.
    MonitorLimits limits = MonitorLimits::FromSettings();
    EXPECT_EQ(limits.maxEntryFields, MonitorLimits::DEFAULT_MAX_ENTRY_FIELDS);
    EXPECT_EQ(limits.maxTextLength, MonitorLimits::DEFAULT_MAX_TEXT_LENGTH);
    EXPECT_EQ(limits.maxPendingNotifications, MonitorLimits::DEFAULT_MAX_PENDING_NOTIFICATIONS);

    ASSERT_EQ(Platform::RegistryStore::Update(Platform::RegistryStore::MachineHivePath(),
                                              [](Platform::RegistryHive& hive) {
                                                  const std::u16string key = MonitorLimits::SETTINGS_KEY;
                                                  hive.SetValue(key, u"MaxEntryFields", Platform::RegistryValue::Number(12));
                                                  hive.SetValue(key, u"MaxTextLength", Platform::RegistryValue::Number(0));
                                                  hive.SetValue(key, u"MaxPendingNotifications",
                                                                Platform::RegistryValue::Text(u"7"));
                                                  return true;
                                              }),
              0);
    // Each setting is judged by itself: the usable 12 is taken although its two neighbours are
    // not.
    limits = MonitorLimits::FromSettings();
    EXPECT_EQ(limits.maxEntryFields, 12u);
    // 0 and a text keep the defaults.
    EXPECT_EQ(limits.maxTextLength, MonitorLimits::DEFAULT_MAX_TEXT_LENGTH);
    EXPECT_EQ(limits.maxPendingNotifications, MonitorLimits::DEFAULT_MAX_PENDING_NOTIFICATIONS);

    // A variable that was not set before is removed again, not left empty, since getenv tells
    // those two states apart.
    if (saved != nullptr)
        ::setenv("KYTO_REGISTRY_DIR", previous.c_str(), 1);
    else
        ::unsetenv("KYTO_REGISTRY_DIR");
}

} // namespace
} // namespace KytoMonitor::Testing
