// Property and table utilities against the in-memory provider.

#include "MailTestSupport.h"

#include <VorskMAPI/VorskMAPIUtils.h>

#include <algorithm>

namespace VorskMAPIUtilsTests {

using namespace VorskMAPITesting;
using VorskMAPI::MAPIUtils;

// A table that forwards to another and sets a flag when the second batch
// is asked for, as another thread might once the first batch was read. It
// lives on the stack.
class FlagSettingTable : public Platform::IMAPITable {
public:
    FlagSettingTable(Platform::IMAPITable* inner, std::atomic<bool>& flag) : m_Inner(inner), m_Flag(flag) {}
    Platform::HRESULT QueryInterface(Platform::REFIID, void**) override { return Platform::E_NOINTERFACE; }
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }
    Platform::HRESULT GetRowCount(std::uint32_t flags, std::uint32_t* count) override
    {
        return m_Inner->GetRowCount(flags, count);
    }
    Platform::HRESULT SetColumns(const Platform::SPropTagArray* columns, std::uint32_t flags) override
    {
        return m_Inner->SetColumns(columns, flags);
    }
    Platform::HRESULT QueryColumns(std::uint32_t flags, Platform::SPropTagArray** columns) override
    {
        return m_Inner->QueryColumns(flags, columns);
    }
    Platform::HRESULT SeekRow(Platform::BOOKMARK origin, std::int32_t count, std::int32_t* sought) override
    {
        return m_Inner->SeekRow(origin, count, sought);
    }
    Platform::HRESULT FindRow(const Platform::SRestriction* restriction, Platform::BOOKMARK origin,
                              std::uint32_t flags) override
    {
        return m_Inner->FindRow(restriction, origin, flags);
    }
    Platform::HRESULT Restrict(const Platform::SRestriction* restriction, std::uint32_t flags) override
    {
        return m_Inner->Restrict(restriction, flags);
    }
    Platform::HRESULT SortTable(const Platform::SSortOrderSet* order, std::uint32_t flags) override
    {
        return m_Inner->SortTable(order, flags);
    }
    Platform::HRESULT QueryRows(std::int32_t count, std::uint32_t flags, Platform::SRowSet** rows) override
    {
        if (m_Batches++ != 0)
            m_Flag = true;
        return m_Inner->QueryRows(count, flags, rows);
    }

private:
    Platform::IMAPITable* m_Inner;
    std::atomic<bool>& m_Flag;
    int m_Batches = 0;
};

class MAPIUtilsTest : public MailWorldTest {
protected:
    Vorsk::SmartPtr<Platform::IMessage> OpenMessage(Mail::Message& message)
    {
        return Open<Platform::IMessage>(message, Platform::IID_IMessage);
    }
    Vorsk::SmartPtr<Platform::IMAPITable> Contents(Mail::Folder& folder)
    {
        Platform::IMAPITable* table = nullptr;
        VorskMAPI::CheckMAPI(
            Open<Platform::IMAPIFolder>(folder, Platform::IID_IMAPIFolder)->GetContentsTable(0, &table));
        return Vorsk::SmartPtr<Platform::IMAPITable>(table, false);
    }
};

TEST_F(MAPIUtilsTest, StringPropertiesFallBackAndMissingOnesAreEmpty)
{
    Mail::Message& message = store->Root().AddMessage();
    message.Set(Platform::PR_SUBJECT_W, u"r\u00e9sum\u00e9");
    const auto object = OpenMessage(message);
    std::u16string text = u"old";
    MAPIUtils::GetStringProperty(object.Get(), Platform::PR_SUBJECT_A, Platform::PR_SUBJECT_W, text);
    EXPECT_EQ(text, u"r\u00e9sum\u00e9");
    text = u"old";
    MAPIUtils::GetStringProperty(object.Get(), Platform::PR_DISPLAY_TO_A, Platform::PR_DISPLAY_TO_W, text);
    EXPECT_TRUE(text.empty());

    // A provider that refuses Unicode: the 8-bit form, from Windows-1252.
    message.refuseUnicode = true;
    message.properties.Set(Platform::PR_SUBJECT_A, std::string("caf\xE9"));
    MAPIUtils::GetStringProperty(object.Get(), Platform::PR_SUBJECT_A, Platform::PR_SUBJECT_W, text);
    EXPECT_EQ(text, u"caf\u00e9");
    EXPECT_EQ(world->Calls("GetProps").back(), 0u);

    // Other failures leave the function.
    world->Fail({"GetProps", Platform::MAPI_E_NO_ACCESS, 0, 1});
    EXPECT_THROW(MAPIUtils::GetStringProperty(object.Get(), Platform::PR_SUBJECT_A, Platform::PR_SUBJECT_W, text),
                 VorskMAPI::MAPICOMException);
}

TEST_F(MAPIUtilsTest, MissingTagsGiveTheWarningAndPlainProperties)
{
    Mail::Message& message = store->Root().AddMessage();
    message.Set(Platform::PR_MESSAGE_CODEPAGE, std::int64_t{1252});
    const auto object = OpenMessage(message);
    std::vector<VorskMAPI::PropertyPtr> properties;
    const MAPIUtils::PropTagArray tags(2, Platform::PR_MESSAGE_CODEPAGE, Platform::PR_SUBJECT_W);
    EXPECT_EQ(MAPIUtils::GetProps(object.Get(), tags, 0, properties), Platform::MAPI_W_ERRORS_RETURNED);
    ASSERT_EQ(properties.size(), 2u);
    EXPECT_EQ(properties[0]->Type(), VorskMAPI::Property::TypeLong);
    EXPECT_EQ(dynamic_cast<const VorskMAPI::PropertyLong&>(*properties[0]).Value(0), 1252);
    EXPECT_EQ(properties[1]->Type(), VorskMAPI::Property::TypeNone);
    EXPECT_EQ(typeid(*properties[1]), typeid(VorskMAPI::Property));

    MAPIUtils::PropValue values;
    EXPECT_EQ(MAPIUtils::GetProps(object.Get(), MAPIUtils::PropTagArray(1, Platform::PR_MESSAGE_CODEPAGE), 0, values),
              Platform::S_OK);
    EXPECT_EQ(values[0].Value.l, 1252);

    Vorsk::FastVector<std::uint32_t> list;
    list.push_back(7);
    MAPIUtils::GetPropList(object.Get(), list);
    EXPECT_NE(std::find(list.begin(), list.end(), Platform::PR_MESSAGE_CODEPAGE), list.end());
    EXPECT_EQ(std::find(list.begin(), list.end(), 7u), list.end());
}

TEST_F(MAPIUtilsTest, TablesAreReadInBatchesAndStopBetweenThem)
{
    for (int index = 0; index < 250; ++index)
        store->Root().AddMessage();
    world->queryRowsBatch = 100;
    VorskMAPI::EntryIDVector ids;
    ids.push_back(VorskMAPI::EntryIDPtr(new VorskMAPI::EntryID()));
    const std::atomic<bool> running{false};
    MAPIUtils::GetEntryIDsFromTable(Contents(store->Root()), Platform::PR_ENTRYID, running, ids);
    ASSERT_EQ(ids.size(), 251u);
    EXPECT_EQ(ids[0]->Size(), 0u);
    EXPECT_EQ(world->CallCount("QueryRows"), 3u);
    std::u16string first;
    ids[1]->AsString(first);
    std::u16string expected;
    VorskMAPI::EntryID(IdSize(store->Root().Messages()[0]->EntryID()), IdBytes(store->Root().Messages()[0]->EntryID()))
        .AsString(expected);
    EXPECT_EQ(first, expected);

    // A flag set once the first batch was read.
    std::atomic<bool> stop{false};
    const auto table = Contents(store->Root());
    FlagSettingTable stopping(table.Get(), stop);
    VorskMAPI::EntryIDVector some;
    MAPIUtils::GetEntryIDsFromTable(VorskMAPI::TablePtr(&stopping), Platform::PR_ENTRYID, stop, some);
    EXPECT_EQ(some.size(), 100u);

    // A flag already set reads nothing, not even the row count's columns.
    world->ClearCalls();
    MAPIUtils::GetEntryIDsFromTable(table, Platform::PR_ENTRYID, stop, some);
    EXPECT_EQ(some.size(), 100u);
    EXPECT_EQ(world->CallCount("SetColumns"), 0u);
}

TEST_F(MAPIUtilsTest, EmptyTablesSetNoColumnsAndNamesAreFound)
{
    Mail::Folder& empty = store->Root().AddFolder(u"Empty");
    std::vector<std::u16string> texts{u"kept"};
    const std::atomic<bool> running{false};
    world->ClearCalls();
    MAPIUtils::GetStringsFromTable(Contents(empty), Platform::PR_DISPLAY_NAME_W, true, running, texts);
    EXPECT_EQ(texts, std::vector<std::u16string>{u"kept"});
    EXPECT_EQ(world->CallCount("SetColumns"), 0u);

    Mail::Folder& second = store->Root().AddFolder(u"Second");
    Platform::IMAPITable* opened = nullptr;
    VorskMAPI::CheckMAPI(Open<Platform::IMAPIFolder>(store->Root(), Platform::IID_IMAPIFolder)
                             ->GetHierarchyTable(Platform::MAPI_UNICODE, &opened));
    const VorskMAPI::TablePtr hierarchy(opened, false);
    VorskMAPI::EntryID found;
    MAPIUtils::GetEntryIDFromName(hierarchy, u"second", true, found);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(found.GetEntryID()), found.Size()), second.EntryID());
    try {
        MAPIUtils::GetEntryIDFromName(hierarchy, u"Absent", false, found);
        ADD_FAILURE();
    } catch (const VorskMAPI::MAPICOMException& error) {
        EXPECT_EQ(error.Error(), static_cast<Platform::HRESULT>(0x8004010F));
    }
    VorskMAPI::EntryIDAndStringVector pairs;
    MAPIUtils::GetEntryIDsAndStringsFromTable(hierarchy, Platform::PR_ENTRYID, Platform::PR_DISPLAY_NAME_W, true,
                                              running, pairs);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[1]->second, u"Second");
    EXPECT_TRUE(MAPIUtils::TableColumnSupported(hierarchy, Platform::PR_DISPLAY_NAME_W));
    EXPECT_FALSE(MAPIUtils::TableColumnSupported(hierarchy, Platform::PR_LONGTERM_ENTRYID_FROM_TABLE));
}

TEST_F(MAPIUtilsTest, NamedPropertiesAndDates)
{
    EXPECT_FALSE(MAPIUtils::IsNamedProperty(0x7FFF0003));
    EXPECT_FALSE(MAPIUtils::IsNamedProperty(0xFFFF0003));
    EXPECT_TRUE(MAPIUtils::IsNamedProperty(0x80000000));
    EXPECT_TRUE(MAPIUtils::IsNamedProperty(0xFFFE001F));
    EXPECT_EQ(MAPIUtils::FirstNamedProperty(), 0x80000000u);

    Platform::SPropValue error{};
    error.ulPropTag = Platform::PROP_TAG(Platform::PT_ERROR, 0x0E06);
    error.Value.err = Platform::MAPI_E_NOT_FOUND;
    EXPECT_EQ(MAPIUtils::MakeDateFromSPropValue(error), Vorsk::DateTime::minimum);
    Platform::SPropValue time{};
    time.ulPropTag = Platform::PR_MESSAGE_DELIVERY_TIME;
    time.Value.ft = Platform::FileTimeOfUnixSeconds(1000000000);
    EXPECT_EQ(MAPIUtils::MakeDateFromSPropValue(time), Vorsk::DateTime(1000000000));

    Mail::Message& message = store->Root().AddMessage();
    const std::uint16_t id = world->MapName(Platform::PSETID_Task, 0x8105);
    const auto object = OpenMessage(message);
    std::uint32_t tag = 0;
    EXPECT_EQ(MAPIUtils::GetIDFromNamedProp(object.Get(), Platform::PSETID_Task, 0x8105, 0, tag), Platform::S_OK);
    EXPECT_EQ(tag, Platform::PROP_TAG(Platform::PT_UNSPECIFIED, id));
    EXPECT_EQ(MAPIUtils::GetIDFromNamedProp(object.Get(), Platform::PSETID_Log, 0x8706, 0, tag),
              Platform::MAPI_W_ERRORS_RETURNED);
    EXPECT_EQ(Platform::PROP_TYPE(tag), Platform::PT_ERROR);

    std::vector<VorskMAPI::NamedPropertyPtr> names;
    EXPECT_EQ(MAPIUtils::GetNamedPropsFromIDs(
                  object.Get(), MAPIUtils::PropTagArray(2, Platform::PROP_TAG(Platform::PT_SYSTIME, id), 0x80FF0040),
                  nullptr, 0, names),
              Platform::MAPI_W_ERRORS_RETURNED);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0]->GetPropertyType(), VorskMAPI::NamedProperty::NameInteger);
    EXPECT_EQ(dynamic_cast<const VorskMAPI::NamedPropertyInteger&>(*names[0]).GetPropertyName(), 0x8105u);
    EXPECT_EQ(names[1]->GetPropertyType(), VorskMAPI::NamedProperty::NameNone);
}

} // namespace VorskMAPIUtilsTests
