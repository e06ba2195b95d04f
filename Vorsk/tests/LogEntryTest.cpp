/*
 * Drives log entries through their setters, closing, rebinding and binary stream form, and
 * compares the outcome with the events a recording sink was told. An entry reports to its sink
 * from its constructor on, so tests that check only later events clear the sink first. The stream
 * tests put records into a byte buffer, written field by field or from a source entry, and read
 * them into a target entry. The final test needs no sink: it runs two threads on one entry to
 * check that copied values come out whole.
 */
#include "RecordingLog.h"

#include <VorskCore/VorskCoreMessageIds.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskCore/VorskLogWrapper.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace Vorsk;
using namespace Vorsk::Testing;

using Entry = SmartPtr<LogEntryCallInterface>;

// GoogleTest builds a new fixture object for each test, so every test starts with an empty sink
// and no event carries over from another one.
class LogEntryTest : public ::testing::Test {
protected:
    SmartPtr<RecordingLog> m_Log{new RecordingLog};

    // The entry is bound to m_Log by its constructor, which already records one added event. Call
    // m_Log->Clear() afterwards when a test compares only what follows.
    Entry NewEntry(const std::u16string& comment = u"", LogEntryCallInterface::EntrySeverities severity =
                                                         LogEntryCallInterface::NORMAL)
    {
        return Entry(new LogEntry(SmartPtr<LogCallInterface>(m_Log), comment, severity));
    }
};

TEST_F(LogEntryTest, TypedFieldsAreWrittenAsText)
{
    // One entry serves all cases: each one overwrites the same field "v", so an earlier value must
    // not show through.
    const Entry entry = NewEntry();
    struct Case {
        // The lambdas capture nothing and so convert to plain function pointers. The argument type
        // inside each one picks the SetField overload under test.
        void (*set)(LogEntryCallInterface&);
        const char16_t* expected;
    };
    // The integers sit at or near the limits of their types, where a wrong width or sign would
    // show: 65535 read as signed 16-bit would give -1. Doubles keep six significant digits and
    // drop trailing zeros, so 1234567.0 becomes 1.23457e+06 and 2.0 becomes 2.
    const Case cases[] = {
        {[](LogEntryCallInterface& e) { e.SetField(u"v", std::int32_t(-5)); }, u"-5"},
        {[](LogEntryCallInterface& e) { e.SetField(u"v", std::int16_t(-32768)); }, u"-32768"},
        {[](LogEntryCallInterface& e) { e.SetField(u"v", std::uint16_t(65535)); }, u"65535"},
        {[](LogEntryCallInterface& e) { e.SetField(u"v", std::uint32_t(4294967295u)); }, u"4294967295"},
        {[](LogEntryCallInterface& e) { e.SetField(u"v", 0.1); }, u"0.1"},
        {[](LogEntryCallInterface& e) { e.SetField(u"v", 2.0); }, u"2"},
        {[](LogEntryCallInterface& e) { e.SetField(u"v", 1234567.0); }, u"1.23457e+06"},
        {[](LogEntryCallInterface& e) { e.SetField(u"v", 0.00001); }, u"1e-05"},
    };
    for (const Case& c : cases) {
        // Removes the added event of the first round and the change of the round before, so that
        // the list below can be compared whole.
        m_Log->Clear();
        c.set(*entry);
        EXPECT_EQ(Utf8(entry->GetField(u"v")), Utf8(c.expected));
        // Typed fields report like any other field.
        EXPECT_EQ(m_Log->Events(), std::vector{RecordingLog::Changed(entry.Get(), LogCallInterface::CHANGE_FIELD)});
    }
}

TEST_F(LogEntryTest, AddEntryAddsAndClosesOneEntry)
{
    m_Log->AddEntry(u"started", LogEntryCallInterface::WARNING);
    const auto events = m_Log->Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, RecordingLog::ADDED);
    EXPECT_EQ(events[1].kind, RecordingLog::CLOSED);
    // The recorded pointers are only compared, not followed, as the sink holds no reference that
    // would keep the entry alive.
    EXPECT_EQ(events[0].entry, events[1].entry);

    // The message form formats the message first.
    struct Keep : RecordingLog {
        // This reference keeps the entry alive after AddEntry returns; without it the checks below
        // would have nothing to read.
        Entry last;
        void EntryClosed(Entry entry) override { last = entry; }
    };
    SmartPtr<Keep> keep(new Keep);
    keep->AddEntry(VORSK_MESSAGE(CoreMessages::MODULE, CoreMessages::INVALID_DATE_TIME, "x"),
                   LogEntryCallInterface::ERROR);
    // Stops the test here on failure, because the lines below dereference the pointer.
    ASSERT_FALSE(keep->last.IsNull());
    EXPECT_EQ(Utf8(keep->last->GetField(u"comment")), "Invalid date time 'x'.");
    EXPECT_EQ(keep->last->GetSeverity(), LogEntryCallInterface::ERROR);
    EXPECT_TRUE(keep->last->IsClosed());
}

TEST_F(LogEntryTest, NewEntryIsAddedOpenAndMeasuresItsDuration)
{
    // A raw pointer is used so that the count can be read before any smart pointer of the test
    // adds to it. From the next Entry on, that smart pointer owns the object.
    LogEntry* raw = new LogEntry(SmartPtr<LogCallInterface>(m_Log), u"hello");
    // The sink kept no reference: the entry leaves its constructor unheld.
    EXPECT_EQ(raw->NbRef(), 0);
    const Entry entry(raw);
    EXPECT_EQ(m_Log->Events(), std::vector{RecordingLog::Added(raw)});

    // The vector starts with a name the entry does not have, which shows that EnumFields replaces
    // the content instead of appending to it.
    std::vector<std::u16string> names{u"stale"};
    entry->EnumFields(names);
    EXPECT_EQ(names, std::vector<std::u16string>{u"comment"});
    EXPECT_FALSE(entry->IsClosed());
    EXPECT_EQ(entry->GetLog().Get(), m_Log.Get());
    EXPECT_EQ(entry->GetSeverity(), LogEntryCallInterface::NORMAL);
    // One second of difference is allowed because the clock may tick between the construction and
    // this call.
    EXPECT_LE(std::abs(entry->GetDateTime() - DateTime::GetCurrentDateTime()), 1);

    const double before = entry->GetDuration();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Asks for 20 ms although the thread slept 30, which leaves room for coarse timers.
    EXPECT_GE(entry->GetDuration(), before + 0.02);
}

TEST_F(LogEntryTest, UnboundEntryIsClosedAndReportsNothing)
{
    // With no sink the entry counts as closed from the start. Setters still store their values,
    // and Close and Cancel must cope with the absent sink.
    const Entry entry(new LogEntry());
    EXPECT_TRUE(entry->IsClosed());
    entry->SetField(u"a", u"b");
    entry->SetProgress(0.5);
    entry->Close();
    entry->Cancel();
    EXPECT_TRUE(entry->GetLog().IsNull());
    EXPECT_EQ(Utf8(entry->GetField(u"a")), "b");
}

TEST_F(LogEntryTest, CloseFixesTheDurationOnce)
{
    const Entry entry = NewEntry();
    entry->Close();
    // Read after the first Close. The sleep that follows would make a duration that is still
    // running differ, so the exact comparison of doubles below is intended.
    const double fixed = entry->GetDuration();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    entry->Close();
    entry->Cancel();
    EXPECT_EQ(entry->GetDuration(), fixed);
    EXPECT_TRUE(entry->IsClosed());
    // The second Close and the Cancel leave no event: an entry ends once, and the way it ended
    // first stands.
    EXPECT_EQ(m_Log->Events(), (std::vector{RecordingLog::Added(entry.Get()), RecordingLog::Closed(entry.Get())}));

    // A duration set while open is kept by Close; a negative one measures again.
    const Entry other = NewEntry();
    other->SetDuration(12.5);
    other->Close();
    EXPECT_EQ(other->GetDuration(), 12.5);
    other->SetDuration(-1.0);
    // Measuring from the creation a moment ago gives far less than 5 seconds, while the fixed 12.5
    // would fail this check.
    EXPECT_LT(other->GetDuration(), 5.0);
}

TEST_F(LogEntryTest, SetLogCancelsAtTheOldSinkAndAddsAtTheNew)
{
    SmartPtr<RecordingLog> second(new RecordingLog);
    const Entry entry = NewEntry();
    m_Log->Clear();
    // Moving an entry ends it at the sink it leaves and adds it at the sink it joins, so neither
    // sink sees a half-finished entry.
    entry->SetLog(SmartPtr<LogCallInterface>(second));
    EXPECT_EQ(m_Log->Events(), std::vector{RecordingLog::Cancelled(entry.Get())});
    EXPECT_EQ(second->Events(), std::vector{RecordingLog::Added(entry.Get())});

    second->Clear();
    // Binding to the sink it already has is not skipped: that sink gets the cancellation first and
    // then the addition.
    entry->SetLog(SmartPtr<LogCallInterface>(second));
    EXPECT_EQ(second->Events(), (std::vector{RecordingLog::Cancelled(entry.Get()), RecordingLog::Added(entry.Get())}));

    // Null cancels; binding a closed entry opens it again.
    second->Clear();
    entry->SetLog(SmartPtr<LogCallInterface>());
    EXPECT_TRUE(entry->IsClosed());
    entry->SetLog(SmartPtr<LogCallInterface>(m_Log));
    EXPECT_FALSE(entry->IsClosed());
    // Only the unbinding reached this sink. The later binding to m_Log is not reported here, since
    // the entry no longer belonged to it.
    EXPECT_EQ(second->Events(), std::vector{RecordingLog::Cancelled(entry.Get())});
}

TEST_F(LogEntryTest, EverySetterReportsItsChange)
{
    const Entry entry = NewEntry();
    m_Log->Clear();
    entry->SetField(u"x", u"1");
    entry->SetField(u"x", u"1"); // reported although unchanged
    // The comment is stored as the field "comment", so this is reported as a field change and has
    // no kind of its own.
    entry->SetComment(u"c");
    entry->SetSeverity(LogEntryCallInterface::FATAL);
    entry->SetDateTime(DateTime(100));
    entry->SetDuration(3.0);
    const auto* e = entry.Get();
    EXPECT_EQ(m_Log->Events(), (std::vector{RecordingLog::Changed(e, LogCallInterface::CHANGE_FIELD),
                                            RecordingLog::Changed(e, LogCallInterface::CHANGE_FIELD),
                                            RecordingLog::Changed(e, LogCallInterface::CHANGE_FIELD),
                                            RecordingLog::Changed(e, LogCallInterface::CHANGE_SEVERITY),
                                            RecordingLog::Changed(e, LogCallInterface::CHANGE_DATETIME),
                                            RecordingLog::Changed(e, LogCallInterface::CHANGE_DURATION)}));
    EXPECT_EQ(entry->GetDateTime(), DateTime(100));
    EXPECT_EQ(entry->GetSeverity(), LogEntryCallInterface::FATAL);
    // Asking for a name that was not set gives empty text, not an error.
    EXPECT_EQ(Utf8(entry->GetField(u"missing")), "");
}

TEST_F(LogEntryTest, ProgressIsReportedOnlyWhenItMatters)
{
    const Entry entry = NewEntry();
    struct Step {
        double value;
        bool reported;
    };
    // The order matters, as each step is judged against the ones before. Steps are counted from
    // the last reported value, not from the last stored one: 0.05 is reported because it lies 0.05
    // above the reported 0.0, although it is only 0.04 above the stored 0.01. A move backwards is
    // reported whatever its size.
    const Step steps[] = {
        {0.0, true},      // below the start value 1.0
        {0.01, false},    // a small step
        {0.05, true},     // a step of exactly 0.05
        {0.04, true},     // went back
        {0.97, true},
        {0.98, false},
        {0.99995, true},  // within 0.0001 of 1
        {1.0, true},
        {1.0, false},     // no change
    };
    for (const Step& step : steps) {
        m_Log->Clear();
        entry->SetProgress(step.value);
        // The value is stored even when the sink is not told, so a reader of the entry sees finer
        // progress than the sink does.
        EXPECT_EQ(entry->GetProgress(), step.value);
        EXPECT_EQ(m_Log->Count(), step.reported ? 1u : 0u) << step.value;
        if (step.reported) {
            EXPECT_EQ(m_Log->Events()[0], RecordingLog::Changed(entry.Get(), LogCallInterface::CHANGE_PROGRESS));
        }
    }

    // A first value of exactly 1.0 is no change.
    const Entry other = NewEntry();
    m_Log->Clear();
    other->SetProgress(1.0);
    EXPECT_EQ(m_Log->Count(), 0u);
    EXPECT_EQ(other->GetProgress(), 1.0);
}

TEST_F(LogEntryTest, CommentExpandsFieldReferences)
{
    const Entry entry = NewEntry();
    entry->SetField(u"count", u"12");
    // This value looks like a reference itself. It is used below to show that the expansion makes
    // a single pass.
    entry->SetField(u"pct", u"%count%");
    // A percent sign without a matching partner stays as text. In "% x %count%" the text between
    // the first two signs is not taken for a name, so the first sign is kept and the later pair
    // still expands. An unknown name expands to nothing, and so does the empty name in "%%".
    const std::pair<const char16_t*, const char*> cases[] = {
        {u"Indexed %count% documents", "Indexed 12 documents"},
        {u"100% done", "100% done"},
        {u"50%", "50%"},
        {u"%missing%", ""},
        {u"%count%%count%", "1212"},
        {u"a %count", "a %count"},
        {u"% x %count%", "% x 12"},
        {u"%pct%", "%count%"}, // inserted values are not expanded again
        {u"%%", ""},
    };
    for (const auto& [comment, expected] : cases) {
        entry->SetComment(comment);
        EXPECT_EQ(Utf8(entry->GetComment()), expected) << Utf8(comment);
    }
    // Any field change computes the expansion again.
    entry->SetComment(u"n=%count%");
    EXPECT_EQ(Utf8(entry->GetComment()), "n=12");
    // The comment keeps its reference and is not frozen at the first reading: changing the field
    // from 12 to 13 is enough to change the result.
    entry->SetField(u"count", u"13");
    EXPECT_EQ(Utf8(entry->GetComment()), "n=13");
}

TEST_F(LogEntryTest, CommentFromAMessageKeepsTheTextOnly)
{
    const Entry entry = NewEntry();
    entry->SetComment(VORSK_MESSAGE(CoreMessages::MODULE, CoreMessages::INVALID_DATE_TIME, "x"));
    EXPECT_EQ(Utf8(entry->GetComment()), "Invalid date time 'x'.");

    // The constructor that takes a message must format it just as SetComment does. Only the text
    // is read here, so the sink can be null.
    const Entry built(new LogEntry(SmartPtr<LogCallInterface>(),
                                   VORSK_MESSAGE(CoreMessages::MODULE, CoreMessages::SECTION_NOT_FOUND, "Net"),
                                   LogEntryCallInterface::WARNING));
    EXPECT_EQ(Utf8(built->GetComment()), "The section Net does not exist.");
}

TEST_F(LogEntryTest, StreamFormIsTheMonitorRecord)
{
    const Entry entry(new LogEntry(SmartPtr<LogCallInterface>(), u"ok"));
    // Fixes the date, which would otherwise be the moment of creation and make the bytes differ on
    // each run.
    entry->SetDateTime(DateTime(100));
    const std::string expected = Bytes({0x01, 0x00, 0x00, 0x00, 0x07, 0x00, 0x63, 0x00, 0x6F, 0x00, 0x6D, 0x00,
                                        0x6D, 0x00, 0x65, 0x00, 0x6E, 0x00, 0x74, 0x00, 0x02, 0x00, 0x6F, 0x00,
                                        0x6B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00,
                                        0x00, 0x00, 0x00, 0x00, 0xF0, 0xBF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                        0x00, 0x00});
    // The cast gives Encode the concrete entry type, as the smart pointer only knows the
    // interface. Both sides are compared as hex so that a mismatch can be read in the output.
    EXPECT_EQ(Hex(Encode(static_cast<const LogEntry&>(*entry))), Hex(expected));
}

TEST_F(LogEntryTest, StreamRoundTripReplacesTheEntry)
{
    const Entry source(new LogEntry(SmartPtr<LogCallInterface>(), u"done %n%", LogEntryCallInterface::ERROR));
    source->SetField(u"n", u"7");
    source->SetDateTime(DateTime(1097847910));
    source->SetDuration(2.5);
    source->SetProgress(0.25);
    const std::string bytes = Encode(static_cast<const LogEntry&>(*source));

    SmartPtr<LogEntry> target(new LogEntry(SmartPtr<LogCallInterface>(m_Log), u"old"));
    // A field that the record lacks. It must be gone after the reading, which replaces the fields
    // and does not merge them.
    target->SetField(u"stale", u"x");
    m_Log->Clear();
    ByteStreamBuf buffer(bytes);
    BinaryStream stream(buffer);
    // The whole record counts as one change: the sink gets a single CHANGE_ALL, not one event for
    // each field read.
    stream >> *target;

    EXPECT_EQ(m_Log->Events(), std::vector{RecordingLog::Changed(target.Get(), LogCallInterface::CHANGE_ALL)});
    std::vector<std::u16string> names;
    target->EnumFields(names);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"comment", u"n"}));
    EXPECT_EQ(Utf8(target->GetComment()), "done 7");
    EXPECT_EQ(target->GetSeverity(), LogEntryCallInterface::ERROR);
    EXPECT_EQ(target->GetDateTime(), DateTime(1097847910));
    EXPECT_EQ(target->GetDuration(), 2.5);
    EXPECT_EQ(target->GetProgress(), 0.25);
}

TEST_F(LogEntryTest, StreamReaderKeepsTheFirstOfRepeatedNamesAndStopsAtTheEnd)
{
    ByteStreamBuf buffer;
    BinaryStream writer(buffer);
    // A record is the number of fields, then a name and a value for each, then severity, date,
    // duration and progress. The duration of -1.0 marks an entry that is still being measured.
    writer << std::uint32_t(2) << std::u16string(u"a") << std::u16string(u"first") << std::u16string(u"a")
           << std::u16string(u"second") << std::uint32_t(0) << DateTime(5) << -1.0 << 0.0;
    SmartPtr<LogEntry> entry(new LogEntry());
    BinaryStream reader(buffer);
    reader >> *entry;
    EXPECT_EQ(Utf8(entry->GetField(u"a")), "first");

    // An open entry received keeps measuring from its creation time.
    EXPECT_GT(entry->GetDuration(), 1000.0);

    // A cut record throws and reports nothing.
    const std::string cut = buffer.Bytes().substr(0, 20);
    SmartPtr<LogEntry> target(new LogEntry(SmartPtr<LogCallInterface>(m_Log)));
    // The binding above recorded an added event. Without this call the check for zero events would
    // fail for the wrong reason.
    m_Log->Clear();
    ByteStreamBuf shortBuffer(cut);
    BinaryStream shortReader(shortBuffer);
    EXPECT_THROW(shortReader >> *target, BinaryStreamGetEOFException);
    EXPECT_EQ(m_Log->Count(), 0u);
    EXPECT_FALSE(target->IsClosed()); // the lock was released: the entry still works
}

// An open entry read back measures its duration from its own date as a
// signed difference: an entry dated ahead of this clock (set back since)
// has been open no time, and one two months old reads two months.
TEST_F(LogEntryTest, StreamReaderMeasuresOpenEntriesFromTheirDateBothWays)
{
    // Sixty days are 5184000 seconds, which fits the 32-bit offset below. The same span in
    // milliseconds would not.
    constexpr std::int32_t DAY = 86400;
    struct Case {
        const char* name;
        std::int32_t offset; // seconds from now
        double low;
        double high;
    };
    // Entries dated ahead must give exactly zero, so both limits are 0. For old ones the upper
    // limit leaves ten minutes for a slow run. A 32-bit millisecond counter wraps after about 49.7
    // days, so fifty days would read as a few hours if the difference were taken that way.
    const Case cases[] = {
        {"an hour ahead", 3600, 0.0, 0.0},
        {"sixty days ahead", 60 * DAY, 0.0, 0.0},
        {"sixty days old", -60 * DAY, 60.0 * DAY, 60.0 * DAY + 600},
        {"fifty days old (past one 32-bit millisecond wrap)", -50 * DAY, 50.0 * DAY, 50.0 * DAY + 600},
        {"a year old", -365 * DAY, 365.0 * DAY, 365.0 * DAY + 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteStreamBuf buffer;
        BinaryStream writer(buffer);
        // No fields, and again -1.0 as the duration, so the reader has to work it out from the
        // date.
        writer << std::uint32_t(0) << std::uint32_t(LogEntryCallInterface::WARNING)
               << (DateTime::GetCurrentDateTime() + c.offset) << -1.0 << 0.5;
        SmartPtr<LogEntry> entry(new LogEntry());
        BinaryStream reader(buffer);
        reader >> *entry;
        EXPECT_GE(entry->GetDuration(), c.low);
        EXPECT_LE(entry->GetDuration(), c.high);
        // Closing fixes what was measured.
        entry->Close();
        EXPECT_GE(entry->GetDuration(), c.low);
        EXPECT_LE(entry->GetDuration(), c.high);
    }
}

// A severity beyond FATAL is no entry's: the record is refused as damaged
// and the entry keeps what it had, reporting nothing.
TEST_F(LogEntryTest, StreamReaderRefusesAnUnknownSeverity)
{
    // 5 is the first value refused. The two large ones turn negative when taken as signed 32-bit
    // numbers, so a check of the upper limit alone on a signed value would let them pass.
    for (const std::uint32_t severity : {5u, 6u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(severity);
        ByteStreamBuf buffer;
        BinaryStream writer(buffer);
        // The comment comes before the severity in the record, so "new" has been read by the time
        // the severity is refused. The checks for "old" below show that nothing is applied until
        // the whole record is accepted.
        writer << std::uint32_t(1) << std::u16string(u"comment") << std::u16string(u"new") << severity
               << DateTime(5) << 1.0 << 0.0;
        SmartPtr<LogEntry> target(new LogEntry(SmartPtr<LogCallInterface>(m_Log), u"old", LogEntryCallInterface::ERROR));
        m_Log->Clear();
        BinaryStream reader(buffer);
        // Written out instead of using EXPECT_THROW because the message is examined too: it must
        // name the damage and give the refused number in decimal.
        try {
            reader >> *target;
            ADD_FAILURE() << "the record was taken";
        } catch (const BinaryStreamException& error) {
            EXPECT_NE(Utf8(error.What()).find("damaged"), std::string::npos) << Utf8(error.What());
            EXPECT_NE(Utf8(error.What()).find(std::to_string(severity)), std::string::npos) << Utf8(error.What());
        }
        EXPECT_EQ(m_Log->Count(), 0u);
        EXPECT_EQ(Utf8(target->GetComment()), "old");
        EXPECT_EQ(target->GetSeverity(), LogEntryCallInterface::ERROR);
    }
    // Every known severity reads back.
    for (std::uint32_t severity = 0; severity <= LogEntryCallInterface::FATAL; ++severity) {
        ByteStreamBuf buffer;
        BinaryStream writer(buffer);
        writer << std::uint32_t(0) << severity << DateTime(5) << 1.0 << 0.0;
        SmartPtr<LogEntry> target(new LogEntry());
        BinaryStream reader(buffer);
        reader >> *target;
        EXPECT_EQ(static_cast<std::uint32_t>(target->GetSeverity()), severity);
    }
}

TEST_F(LogEntryTest, CloserEndsAnOpenEntry)
{
    const Entry cancelled = NewEntry();
    const Entry closed = NewEntry();
    const Entry released = NewEntry();
    {
        // The second argument chooses how the entry ends: true cancels it, and the default closes
        // it. This happens when the closer leaves its scope.
        LogEntryCloser cancel(cancelled, true);
        LogEntryCloser close(closed);
        LogEntryCloser keep(released);
        // Release hands the entry back and empties the closer, so the end of the scope leaves this
        // entry open.
        EXPECT_EQ(keep.Release().Get(), released.Get());
        EXPECT_TRUE(keep.Get().IsNull());
    }
    EXPECT_TRUE(cancelled->IsClosed());
    EXPECT_TRUE(closed->IsClosed());
    EXPECT_FALSE(released->IsClosed());
    const auto events = m_Log->Events();
    // The events are searched and not compared as a list, because they also hold three additions,
    // and the closers end in the reverse order of their construction.
    EXPECT_NE(std::find(events.begin(), events.end(), RecordingLog::Cancelled(cancelled.Get())), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), RecordingLog::Closed(closed.Get())), events.end());

    // Assignment ends the entry held before; an entry closed already is left alone.
    LogEntryCloser closer(NewEntry());
    // Holds a second reference, so that the entry can still be asked after the closer has let it
    // go.
    const Entry first = closer.Get();
    closer = released;
    EXPECT_TRUE(first->IsClosed());
    released->Close();
    m_Log->Clear();
    // The closer still holds the entry, which was closed by hand above. Dropping it must not
    // report a second end.
    closer.Drop();
    EXPECT_EQ(m_Log->Count(), 0u);
}

TEST_F(LogEntryTest, EntryWrapperForwardsEveryOperation)
{
    const Entry entry = NewEntry(u"x");
    const Entry wrapper(new BaseLogEntryWrapper(entry));
    wrapper->SetField(u"f", std::int32_t(3));
    EXPECT_EQ(Utf8(entry->GetField(u"f")), "3");
    wrapper->SetComment(VORSK_MESSAGE(CoreMessages::MODULE, CoreMessages::INVALID_DATE_TIME, "y"));
    EXPECT_EQ(Utf8(entry->GetComment()), "Invalid date time 'y'.");
    // Compares addresses: the wrapper passes on the reference to the wrapped entry's own date and
    // does not return a copy.
    EXPECT_EQ(&wrapper->GetDateTime(), &entry->GetDateTime());
    wrapper->Close();
    EXPECT_TRUE(entry->IsClosed());
    EXPECT_TRUE(wrapper->IsClosed());
    // Events carry the wrapped entry, not the wrapper.
    EXPECT_EQ(m_Log->Events().back(), RecordingLog::Closed(entry.Get()));
}

} // namespace

namespace {

using namespace Vorsk;

// A reader on another thread copies values whole while the entry is read
// again from records, each holding one consistent state.
TEST(LogEntryCopies, AreWholeWhileAnotherThreadRewritesTheEntry)
{
    const SmartPtr<LogEntry> entry(new LogEntry(SmartPtr<LogCallInterface>(), u"first", LogEntryCallInterface::NORMAL));
    // The lengths differ widely, so a copy mixed from two states would match neither text.
    const std::u16string texts[2] = {std::u16string(300, u'a'), std::u16string(5000, u'b')};
    std::string records[2];
    for (int i = 0; i < 2; ++i) {
        const SmartPtr<LogEntry> source(new LogEntry(SmartPtr<LogCallInterface>(), texts[i], LogEntryCallInterface::NORMAL));
        // The same text goes into the comment and the field, so each record holds one recognizable
        // state.
        source->SetField(u"uri", texts[i]);
        ByteStreamBuf buffer;
        BinaryStream stream(buffer);
        stream << *source;
        records[i] = buffer.Bytes();
    }
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // The records alternate, starting with the first. Round 1999 is odd, so the entry ends
        // with texts[1], which the checks after the join rely on.
        for (int round = 0; round < 2000; ++round) {
            ByteStreamBuf buffer(records[round % 2]);
            BinaryStream stream(buffer);
            stream >> *entry;
        }
        done = true;
    });
    int reads = 0;
    // The second condition forces at least one round of reading, even if the writer has finished
    // before this loop starts.
    while (!done.load() || reads == 0) {
        // The two copies are separate calls and may come from different records, so each is
        // checked by itself and they are not compared with each other. The field is empty until
        // the first record has been read.
        const std::u16string field = entry->CopyField(u"uri");
        const std::u16string comment = entry->CopyComment();
        EXPECT_TRUE(field == u"" || field == texts[0] || field == texts[1]);
        EXPECT_TRUE(comment == u"first" || comment == texts[0] || comment == texts[1]);
        static_cast<void>(entry->CopyDateTime());
        ++reads;
    }
    // The writer must have ended before the final state is checked, and destroying a thread that
    // was not joined would terminate the program.
    writer.join();
    EXPECT_EQ(entry->CopyField(u"uri"), texts[1]);
    EXPECT_EQ(entry->CopyComment(), texts[1]);
    EXPECT_EQ(entry->CopyField(u"missing"), u"");
}

} // namespace
