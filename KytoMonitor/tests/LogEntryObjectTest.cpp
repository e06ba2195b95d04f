// The log-entry object (ILogEntry) over a local entry: every property reads
// the entry as it is at the call, directly and by name through IDispatch.

#include "COMLogEntry.h"

#include "MonitorTestSupport.h"

#include <VorskCOMHelper/VorskDispatchDriver.h>

#include <VorskCore/VorskLogEntry.h>
#include <VorskCore/VorskLogToVoid.h>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace KytoMonitor::Testing {
namespace {

using Vorsk::LogEntryCallInterface;

// Binds a fresh COM object to a real local entry for each test, so a test can change the entry
// directly and check what the object answers.
class LogEntryObject : public testing::Test {
protected:
    void SetUp() override
    {
        // The text holds a placeholder that the uri field fills, so the comment read back shows
        // whether fields are put in.
        m_Entry = new Vorsk::LogEntry(Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()), u"Crawling %uri%",
                                      LogEntryCallInterface::NORMAL);
        m_Entry->SetField(u"uri", u"file:///share/");
        ASSERT_EQ(COMLogEntry::CreateInstance(&m_Object), Platform::S_OK);
        m_Object->SetEntry(Vorsk::SmartPtr<LogEntryCallInterface>(m_Entry.Get()));
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped at a failed assertion, and the pointer is then
        // still null.
        if (m_Object != nullptr)
            m_Object->Release();
    }
    // Calls go through the interface, as a client's would, not through the class.
    ILogEntry& Face() { return *m_Object; }

    Vorsk::SmartPtr<Vorsk::LogToVoid> m_Log{new Vorsk::LogToVoid()};
    Vorsk::SmartPtr<Vorsk::LogEntry> m_Entry;
    COMLogEntry* m_Object = nullptr;
};

// The log's own codes for IMPORTANT and WARNING change places in the answer, giving 2 and 1.
// Values outside the known set, here 7 and -1, come back unchanged.
TEST_F(LogEntryObject, SeveritiesAreMappedWithWarningBeforeImportant)
{
    const struct {
        std::int32_t log;
        std::int32_t answered;
    } cases[] = {{LogEntryCallInterface::NORMAL, 0}, {LogEntryCallInterface::IMPORTANT, 2},
                 {LogEntryCallInterface::WARNING, 1}, {LogEntryCallInterface::ERROR, 3},
                 {LogEntryCallInterface::FATAL, 4},  {7, 7},
                 {-1, -1}};
    for (const auto& c : cases) {
        m_Entry->SetSeverity(static_cast<LogEntryCallInterface::EntrySeverities>(c.log));
        // 99 is none of the expected answers, so a call that succeeds without writing the result
        // fails the test.
        std::int32_t severity = 99;
        ASSERT_EQ(Face().get_Severity(&severity), Platform::S_OK);
        EXPECT_EQ(severity, c.answered) << c.log;
    }
}

TEST_F(LogEntryObject, TextsAreNewStringsOfTheEntryAsItIsNow)
{
    Platform::BSTR text = nullptr;
    ASSERT_EQ(Face().get_Comment(&text), Platform::S_OK);
    EXPECT_EQ(Take(text), u"Crawling file:///share/");
    ASSERT_EQ(Face().get_Field(Text(u"uri"), &text), Platform::S_OK);
    EXPECT_EQ(Take(text), u"file:///share/");
    // A field the entry does not have, and the empty name.
    text = nullptr;
    // The pointer was set to null just before, so a non-null result must come from this call: a
    // missing field gives an allocated empty string, not a null one.
    ASSERT_EQ(Face().get_Field(Text(u"missing"), &text), Platform::S_OK);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Take(text), u"");
    // In COM a null BSTR stands for the empty string, so this asks for the field with the empty
    // name.
    ASSERT_EQ(Face().get_Field(nullptr, &text), Platform::S_OK);
    EXPECT_EQ(Take(text), u"");

    // The object was bound before these changes; seeing them shows that it keeps no copy of the
    // texts or the progress.
    m_Entry->SetField(u"uri", u"file:///other/");
    m_Entry->SetProgress(0.5);
    ASSERT_EQ(Face().get_Comment(&text), Platform::S_OK);
    EXPECT_EQ(Take(text), u"Crawling file:///other/");
    double progress = 0;
    ASSERT_EQ(Face().get_Progress(&progress), Platform::S_OK);
    EXPECT_EQ(progress, 0.5);
}

TEST_F(LogEntryObject, TheDateIsTheEntrysInLocalTime)
{
    // Compares exactly, without a tolerance, since both sides should come from the same conversion
    // of the same time.
    Platform::DATE date = 0;
    ASSERT_EQ(Face().get_DateTime(&date), Platform::S_OK);
    EXPECT_EQ(date, m_Entry->GetDateTime().AsVariantTimeLocal());
}

// Closed turns true at the close, and the duration stops growing then.
TEST_F(LogEntryObject, DurationGrowsWhileOpenAndStopsWhenClosed)
{
    // Starts at the opposite of the expected answer, so an unwritten result is noticed.
    Platform::VARIANT_BOOL closed = Platform::VARIANT_TRUE;
    ASSERT_EQ(Face().get_Closed(&closed), Platform::S_OK);
    EXPECT_EQ(closed, Platform::VARIANT_FALSE);
    double first = -1, later = -1;
    ASSERT_EQ(Face().get_Duration(&first), Platform::S_OK);
    EXPECT_GE(first, 0.0);
    // Waits for the clock to move, not for a time.
    do {
        std::this_thread::yield();
        // The assertion leaves the test on a failed call, so the loop cannot spin on a duration
        // that is never written.
        ASSERT_EQ(Face().get_Duration(&later), Platform::S_OK);
    } while (later <= first);
    EXPECT_GT(later, first);

    m_Entry->Close();
    ASSERT_EQ(Face().get_Closed(&closed), Platform::S_OK);
    EXPECT_EQ(closed, Platform::VARIANT_TRUE);
    double fixed = -1, again = -1;
    ASSERT_EQ(Face().get_Duration(&fixed), Platform::S_OK);
    // Equality is allowed, as the close may come within the same clock step as the last reading.
    EXPECT_GE(fixed, later);
    // Gives the clock a chance to move, so that a duration still growing would differ from the
    // fixed one below.
    for (int i = 0; i < 1000; ++i)
        std::this_thread::yield();
    ASSERT_EQ(Face().get_Duration(&again), Platform::S_OK);
    EXPECT_EQ(again, fixed);
}

// The object is bound here, so the error comes from the missing out pointer and not from a missing
// entry.
TEST_F(LogEntryObject, NullOutPointersAnswerEPointer)
{
    EXPECT_EQ(Face().get_Closed(nullptr), Platform::E_POINTER);
    EXPECT_EQ(Face().get_Field(Text(u"uri"), nullptr), Platform::E_POINTER);
    EXPECT_EQ(Face().get_Severity(nullptr), Platform::E_POINTER);
    EXPECT_EQ(Face().get_DateTime(nullptr), Platform::E_POINTER);
    EXPECT_EQ(Face().get_Duration(nullptr), Platform::E_POINTER);
    EXPECT_EQ(Face().get_Progress(nullptr), Platform::E_POINTER);
    EXPECT_EQ(Face().get_Comment(nullptr), Platform::E_POINTER);
}

// No SetEntry follows the creation, and the out pointer is valid, so the missing entry alone
// causes the error. Without the fixture the test has to release the object itself.
TEST(LogEntryObjectUnbound, AnswersEUnexpected)
{
    COMLogEntry* object = nullptr;
    ASSERT_EQ(COMLogEntry::CreateInstance(&object), Platform::S_OK);
    double duration = 0;
    EXPECT_EQ(object->get_Duration(&duration), Platform::E_UNEXPECTED);
    object->Release();
}

// Scripts reach the properties by name.
TEST_F(LogEntryObject, PropertiesByNameThroughIDispatch)
{
    m_Entry->SetSeverity(LogEntryCallInterface::WARNING);
    Platform::IDispatch* dispatch = nullptr;
    ASSERT_EQ(m_Object->QueryInterface(Platform::IID_IDispatch, reinterpret_cast<void**>(&dispatch)), Platform::S_OK);
    // The smart pointer takes over the reference that QueryInterface added, so no Release of it
    // follows.
    VorskCOM::DispatchDriver driver{Vorsk::SmartPtr<Platform::IDispatch>(dispatch, false)};
    // The lower-case name is deliberate input: names through IDispatch are matched without regard
    // to letter case.
    driver.GetProperty(u"comment");
    EXPECT_EQ(driver.RetVal().AsWString(), u"Crawling file:///share/");
    driver.GetProperty(u"Severity");
    // The mapped value is expected by name too: WARNING answers 1.
    EXPECT_EQ(driver.RetVal().AsLong(), 1);
    driver.GetProperty(u"Closed");
    EXPECT_EQ(driver.RetVal().GetType(), Vorsk::DataType::BOOL);
    // Field is a property with a parameter, so its argument is pushed before the property is read.
    driver.PushByVal(Vorsk::Variant(u"uri"));
    driver.GetProperty(u"Field");
    EXPECT_EQ(driver.RetVal().AsWString(), u"file:///share/");
    Platform::ISupportErrorInfo* support = nullptr;
    ASSERT_EQ(m_Object->QueryInterface(Platform::IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)),
              Platform::S_OK);
    // Lets a script host know that it may ask for error details after a failed call on this
    // interface.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ILogEntry), Platform::S_OK);
    support->Release();
}

} // namespace
} // namespace KytoMonitor::Testing
