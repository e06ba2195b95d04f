#include <VorskCOM/VorskCOMLog.h>

#include <VorskCore/VorskLogEntry.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Platform;

// A library log that records what it is told.
class RecordingLog : public Vorsk::LogCallInterface {
public:
    std::vector<std::string> events;
    std::vector<Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>> entries;
    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override { Record("added", entry); }
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override { Record("closed", entry); }
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override { Record("cancelled", entry); }
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry, EntryChanges change) override
    {
        Record("changed " + std::to_string(change), entry);
    }

private:
    void Record(const std::string& event, const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry)
    {
        events.push_back(event);
        entries.push_back(entry);
    }
};

TEST(COMLogFields, JoinedAndSplit)
{
    EXPECT_EQ(VorskCOM::JoinFieldNames({u"url", u"size"}), u"url|size");
    EXPECT_EQ(VorskCOM::JoinFieldNames({}), u"");
    std::vector<std::u16string> names = {u"stale"};
    VorskCOM::SplitFieldNames(u"url|size", names);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"url", u"size"}));
    VorskCOM::SplitFieldNames(u"", names);
    EXPECT_TRUE(names.empty());
    // A name holding "|" comes back as two; an empty name is lost.
    VorskCOM::SplitFieldNames(VorskCOM::JoinFieldNames({u"a|b", u"", u"c"}), names);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"a", u"b", u"c"}));
}

TEST(COMLogEntries, ValuesCrossBothWaysUnchanged)
{
    Vorsk::SmartPtr<Vorsk::LogEntry> entry(new Vorsk::LogEntry(Vorsk::SmartPtr<Vorsk::LogCallInterface>(), u"start"));
    // Library entry -> COM entry -> library entry.
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> across(
        new VorskCOM::LogEntryCallInterface(VorskCOM::MakeCOMLogEntry(entry)));
    across->SetField(u"url", u"http://x/");
    across->SetField(u"size", 42);
    across->SetSeverity(static_cast<Vorsk::LogEntryCallInterface::EntrySeverities>(7));
    across->SetDateTime(Vorsk::DateTime(-5));
    across->SetDuration(1.5);
    across->SetProgress(0.25);
    across->SetComment(u"a comment");
    EXPECT_EQ(entry->GetField(u"url"), u"http://x/");
    EXPECT_EQ(across->GetField(u"size"), u"42");
    EXPECT_EQ(across->GetField(u"missing"), entry->GetField(u"missing"));
    EXPECT_EQ(static_cast<int>(across->GetSeverity()), 7);
    EXPECT_EQ(across->GetDateTime().UTCTime(), -5);
    across->SetDateTime(Vorsk::DateTime(0));
    EXPECT_EQ(entry->GetDateTime().UTCTime(), 0);
    EXPECT_EQ(across->GetDuration(), 1.5);
    EXPECT_EQ(across->GetProgress(), 0.25);
    EXPECT_EQ(across->GetComment(), u"a comment");
    std::vector<std::u16string> names;
    across->EnumFields(names);
    std::vector<std::u16string> direct;
    entry->EnumFields(direct);
    EXPECT_EQ(names, direct);
    EXPECT_EQ(across->IsClosed(), entry->IsClosed());
    EXPECT_TRUE(across->GetLog().IsNull() == entry->GetLog().IsNull());
}

TEST(COMLogEntries, NullPointersAndMissingEntries)
{
    Vorsk::SmartPtr<Vorsk::LogEntry> entry(new Vorsk::LogEntry());
    Vorsk::SmartPtr<VorskCOM::IVorskLogEntryCallInterface> object = VorskCOM::MakeCOMLogEntry(entry);
    BSTR name = SysAllocString(u"f");
    EXPECT_EQ(object->IsClosed(nullptr), E_POINTER);
    EXPECT_EQ(object->GetField(name, nullptr), E_POINTER);
    EXPECT_EQ(object->GetField(nullptr, &name), E_POINTER);
    EXPECT_EQ(object->SetField(name, nullptr), E_POINTER);
    EXPECT_EQ(object->SetField(nullptr, name), E_POINTER);
    EXPECT_EQ(object->SetComment(nullptr), E_POINTER);
    EXPECT_EQ(object->GetLog(nullptr), E_POINTER);
    EXPECT_EQ(object->SetLog(nullptr), E_POINTER);
    BSTR value = nullptr;
    EXPECT_EQ(object->GetField(name, &value), S_OK);
    ASSERT_NE(value, nullptr); // an empty answer is an empty BSTR
    EXPECT_EQ(SysStringLen(value), 0u);
    SysFreeString(value);
    SysFreeString(name);

    Vorsk::SmartPtr<VorskCOM::IVorskLogEntryCallInterface> orphan =
        VorskCOM::MakeCOMLogEntry(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>());
    EXPECT_EQ(orphan->Close(), E_UNEXPECTED);
    // Every GetLog is a new object; an entry without a log gives none.
    VorskCOM::IVorskLogCallInterface* none = reinterpret_cast<VorskCOM::IVorskLogCallInterface*>(1);
    EXPECT_EQ(object->GetLog(&none), S_OK);
    EXPECT_EQ(none, nullptr);
    Vorsk::SmartPtr<Vorsk::LogCallInterface> sink(new VorskCOM::LogCallInterface(VorskCOM::MakeCOMLog({})));
    entry->SetLog(sink);
    VorskCOM::IVorskLogCallInterface* first = nullptr;
    VorskCOM::IVorskLogCallInterface* second = nullptr;
    EXPECT_EQ(object->GetLog(&first), S_OK);
    EXPECT_EQ(object->GetLog(&second), S_OK);
    EXPECT_NE(first, second);
    first->Release();
    second->Release();
    entry->Close(); // the log's row holds the entry until then
}

TEST(COMLogs, LibraryLogOverCOMLog)
{
    Vorsk::SmartPtr<RecordingLog> recorder(new RecordingLog);
    Vorsk::SmartPtr<VorskCOM::IVorskLogCallInterface> comLog = VorskCOM::MakeCOMLog(recorder);
    Vorsk::SmartPtr<VorskCOM::LogCallInterface> log(new VorskCOM::LogCallInterface(comLog));
    Vorsk::SmartPtr<Vorsk::LogEntry> entry(new Vorsk::LogEntry());

    log->EntryClosed(entry); // never added: nothing
    EXPECT_TRUE(recorder->events.empty());
    log->EntryAdded(entry);
    log->EntryAdded(entry); // the COM log receives two different objects
    ASSERT_EQ(recorder->events.size(), 2u);
    auto* first = static_cast<VorskCOM::LogEntryCallInterface*>(recorder->entries[0].Get());
    auto* second = static_cast<VorskCOM::LogEntryCallInterface*>(recorder->entries[1].Get());
    EXPECT_NE(first->COMEntry(), second->COMEntry());
    log->EntryChanged(entry, Vorsk::LogCallInterface::CHANGE_FIELD);
    EXPECT_EQ(recorder->events.back(), "changed 1");
    log->EntryClosed(entry);
    EXPECT_EQ(recorder->events.back(), "closed");
    auto* closed = static_cast<VorskCOM::LogEntryCallInterface*>(recorder->entries.back().Get());
    EXPECT_EQ(closed->COMEntry(), first->COMEntry()); // the first row's object
    log->EntryClosed(entry); // the row is gone
    EXPECT_EQ(recorder->events.size(), 4u);
}

TEST(COMLogs, COMLogOverLibraryLog)
{
    Vorsk::SmartPtr<RecordingLog> recorder(new RecordingLog);
    Vorsk::SmartPtr<VorskCOM::IVorskLogCallInterface> comLog = VorskCOM::MakeCOMLog(recorder);
    Vorsk::SmartPtr<Vorsk::LogEntry> entry(new Vorsk::LogEntry());
    Vorsk::SmartPtr<VorskCOM::IVorskLogEntryCallInterface> comEntry = VorskCOM::MakeCOMLogEntry(entry);

    EXPECT_EQ(comLog->EntryAdded(nullptr), E_POINTER);
    EXPECT_EQ(comLog->EntryClosed(comEntry.Get()), E_INVALIDARG);
    EXPECT_EQ(comLog->EntryChanged(comEntry.Get(), 2), E_INVALIDARG);
    EXPECT_EQ(comLog->EntryAdded(comEntry.Get()), S_OK);
    EXPECT_EQ(comLog->EntryChanged(comEntry.Get(), 2), S_OK);
    EXPECT_EQ(recorder->events.back(), "changed 2");
    EXPECT_EQ(comLog->EntryCancelled(comEntry.Get()), S_OK);
    EXPECT_EQ(recorder->events.back(), "cancelled");
    EXPECT_EQ(comLog->EntryCancelled(comEntry.Get()), E_INVALIDARG);

    // A log object made by class id has no library log.
    Vorsk::SmartPtr<VorskCOM::IVorskLogCallInterface> bare = VorskCOM::MakeCOMLog({});
    EXPECT_EQ(bare->EntryAdded(comEntry.Get()), E_UNEXPECTED);

    // An entry's log set across COM, then closed: the recorder hears it.
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> across(new VorskCOM::LogEntryCallInterface(comEntry));
    across->SetLog(recorder);
    EXPECT_EQ(recorder->events.back(), "added");
    EXPECT_FALSE(across->IsClosed());
    across->Close();
    EXPECT_TRUE(across->IsClosed());
    EXPECT_EQ(recorder->events.back(), "closed");
}

} // namespace
