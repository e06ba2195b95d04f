// The root's children against the fake instance: the four collections it
// keeps until a discard, the query-highlighter settings made anew on
// every request, and the two statistics snapshots with their requests.

#include "AdminObjectModelTestSupport.h"

#include "COMQueryHighlighterConfig.h"
#include "COMQueryStatistics.h"
#include "COMStatistics.h"

#include <KytoAdmin/KytoAdminConversionInterfaces.h>
#include <KytoAdmin/KytoAdminIndexInterfaces.h>
#include <KytoAdmin/KytoAdminScheduleInterfaces.h>

#include <InstanceHelper/InstanceInformationRecords.h>
#include <InstanceHelper/QueryStatisticsRecords.h>

#include <gtest/gtest.h>

#include <functional>

namespace KytoAdmin::Testing {
namespace {

using namespace Platform;
using Tolvan::InstanceMessages;
using Tolvan::Testing::FakeInstance;

class RootChildren : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearErrorInfo();
        m_Fake.WithConfig([](VorskConfig::XMLConfig& config) {
            const SectionPtr global = config.GetSection(u"/Kyto/Global");
            Ensure(global, u"Schedules");
            const SectionPtr detailed = Ensure(global, u"DetailedTasks");
            for (const char16_t* group : {u"SourceTasks", u"CrawlerTasks", u"IndexTasks"})
                Ensure(detailed, group);
            Ensure(config.Root(), u"QueryHighlighter");
            config.CommitModifications();
        });
        ASSERT_EQ(ConnectRoot(*m_Admin, m_Fake.Name()), S_OK);
        m_Fake.ClearRequests();
    }

    FakeInstance m_Fake;
    Vorsk::SmartPtr<IAdmin> m_Admin = MakeRoot();
};

struct CollectionGetter {
    const char* name;
    std::function<HRESULT(IAdmin&, IDispatch**)> get;
    IID iid;
};

const std::vector<CollectionGetter>& Getters()
{
    static const std::vector<CollectionGetter> getters{
        {"physical indexes", [](IAdmin& admin, IDispatch** out) { return admin.get_PhysicalIndexes(out); },
         IPhysicalIndexes::uuid},
        {"converters", [](IAdmin& admin, IDispatch** out) { return admin.get_Converters(out); }, IConverters::uuid},
        {"schedules", [](IAdmin& admin, IDispatch** out) { return admin.get_Schedules(out); }, ISchedules::uuid},
        {"custom converters", [](IAdmin& admin, IDispatch** out) { return admin.get_CustomConverters(out); },
         ICustomConverters::uuid},
    };
    return getters;
}

Vorsk::SmartPtr<IDispatch> Get(const CollectionGetter& getter, IAdmin& admin)
{
    IDispatch* out = nullptr;
    EXPECT_EQ(getter.get(admin, &out), S_OK);
    return Vorsk::SmartPtr<IDispatch>(out, false);
}

// Item(0) of any of the collections, through its dispatch table.
HRESULT ItemZero(IDispatch& collection)
{
    OLECHAR* name = const_cast<OLECHAR*>(u"Item");
    DISPID id = 0;
    EXPECT_EQ(collection.GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_I4;
    argument.lVal = 0;
    DISPPARAMS parameters{&argument, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO exception{};
    const HRESULT invoked =
        collection.Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &parameters, &result, &exception, nullptr);
    VariantClear(&result);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return invoked == DISP_E_EXCEPTION ? exception.scode : invoked;
}

TEST_F(RootChildren, CollectionsAreKeptUntilADiscard)
{
    for (const CollectionGetter& getter : Getters()) {
        SCOPED_TRACE(getter.name);
        const auto first = Get(getter, *m_Admin);
        ASSERT_FALSE(first.IsNull());
        void* face = nullptr;
        ASSERT_EQ(first->QueryInterface(getter.iid, &face), S_OK);
        static_cast<IUnknown*>(face)->Release();
        EXPECT_EQ(Get(getter, *m_Admin).Get(), first.Get());
        EXPECT_EQ(getter.get(*m_Admin, nullptr), E_POINTER);

        ASSERT_EQ(m_Admin->DiscardChanges(), S_OK);
        const auto second = Get(getter, *m_Admin);
        EXPECT_NE(second.Get(), first.Get());
        ClearErrorInfo();
        EXPECT_EQ(ItemZero(*first), KYTOADMIN_E_OBJECT_INVALID);
    }
    // Without a connection, nothing is made.
    const auto unconnected = MakeRoot();
    for (const CollectionGetter& getter : Getters()) {
        SCOPED_TRACE(getter.name);
        IDispatch* out = nullptr;
        EXPECT_EQ(getter.get(*unconnected, &out), KYTOADMIN_E_NOT_CONNECTED);
        EXPECT_EQ(out, nullptr);
    }
}

// Each collection is loaded from its own section: the root's for the
// physical indexes and converters, the Global section's for the others.
TEST_F(RootChildren, CollectionsLoadFromTheirSections)
{
    const std::vector<std::u16string> containers{u"/Kyto/PhysicalIndexes/", u"/Kyto/Converters/",
                                                 u"/Kyto/Global/Schedules", u"/Kyto/Global/CustomConverters/"};
    for (std::size_t i = 0; i < Getters().size(); ++i) {
        SCOPED_TRACE(Getters()[i].name);
        m_Fake.ClearRequests();
        Get(Getters()[i], *m_Admin);
        const auto fetches = Fetches(m_Fake);
        EXPECT_NE(std::find(fetches.begin(), fetches.end(), std::make_pair(3u, containers[i])), fetches.end());
    }
}

TEST_F(RootChildren, TheQueryHighlighterSettingsAreNewOnEveryCall)
{
    IDispatch* first = nullptr;
    IDispatch* second = nullptr;
    ASSERT_EQ(m_Admin->get_QueryHighlighterConfig(&first), S_OK);
    ASSERT_EQ(m_Admin->get_QueryHighlighterConfig(&second), S_OK);
    EXPECT_NE(first, second);
    // Both record into the root's one pending change request.
    for (IDispatch* config : {first, second}) {
        auto* element = static_cast<COMQueryHighlighterConfig*>(static_cast<IQueryHighlighterConfig*>(config));
        EXPECT_EQ(element->PendingChanges().Get(), RootOf(m_Admin).PendingChanges().Get());
        EXPECT_EQ(element->Section()->UniqueID(), u"QueryHighlighter");
    }
    EXPECT_EQ(Fetches(m_Fake), (std::vector<std::pair<std::uint32_t, std::u16string>>{
                                   {3, u"/Kyto/QueryHighlighter"}, {3, u"/Kyto/QueryHighlighter"}}));
    first->Release();
    second->Release();
    EXPECT_EQ(m_Admin->get_QueryHighlighterConfig(nullptr), E_POINTER);
    IDispatch* out = nullptr;
    EXPECT_EQ(MakeRoot()->get_QueryHighlighterConfig(&out), KYTOADMIN_E_NOT_CONNECTED);
}

TEST_F(RootChildren, StatisticsAskTheInstanceEveryTime)
{
    for (const VARIANT_BOOL force : {VARIANT_TRUE, VARIANT_FALSE}) {
        SCOPED_TRACE(force);
        m_Fake.ClearRequests();
        Tolvan::ResultRetrieveInformations answer;
        answer.SetAdditionalDiskSpaceUsed(force != 0 ? 12345u : 678u);
        m_Fake.AnswerOnce(InstanceMessages::RetrieveInformation, FakeInstance::Result(answer));
        IDispatch* statistics = nullptr;
        ASSERT_EQ(m_Admin->get_Statistics(force, &statistics), S_OK);
        const auto requests = m_Fake.Requests(InstanceMessages::RetrieveInformation);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].Record<Tolvan::RequestRetrieveInformations>().GetForceRefresh(), force != 0);
        // The snapshot holds the answer.
        auto* snapshot = static_cast<COMStatistics*>(static_cast<IStatistics*>(statistics));
        EXPECT_EQ(snapshot->Result().GetAdditionalDiskSpaceUsed(), force != 0 ? 12345u : 678u);
        statistics->Release();
    }
    m_Fake.AnswerOnce(InstanceMessages::RetrieveInformation, FakeInstance::Error(u"No statistics yet.", 0x80040216));
    IDispatch* statistics = nullptr;
    EXPECT_EQ(m_Admin->get_Statistics(VARIANT_TRUE, &statistics), E_FAIL);
    EXPECT_EQ(statistics, nullptr);
    EXPECT_EQ(TakeErrorInfo().description, u"No statistics yet.");
    EXPECT_EQ(MakeRoot()->get_Statistics(VARIANT_TRUE, &statistics), KYTOADMIN_E_NOT_CONNECTED);
}

TEST_F(RootChildren, QueryStatisticsTakeAnArrayOfTexts)
{
    // 1970-01-02 00:00 and 1970-01-03 12:00 UTC.
    DATE begin = 25570.0;
    DATE end = 25571.5;
    std::int16_t index = 7;
    IDispatch* statistics = nullptr;

    VARIANT single;
    VariantInit(&single);
    single.vt = VT_BSTR;
    single.bstrVal = SysAllocString(u"Docs");
    EXPECT_EQ(m_Admin->GetQueryStatistics(&begin, &end, single, &index, &statistics), E_INVALIDARG);
    VariantClear(&single);
    EXPECT_EQ(m_Fake.RequestCount(), 0u);

    // An array whose elements cannot be read as texts is refused.
    {
        VariantArray objects(1);
        objects[0].vt = VT_UNKNOWN;
        objects[0].punkVal = nullptr;
        EXPECT_EQ(m_Admin->GetQueryStatistics(&begin, &end, objects.AsVariant(), &index, &statistics), E_INVALIDARG);
    }

    const auto sent = [&](const VARIANT& collections) {
        m_Fake.ClearRequests();
        EXPECT_EQ(m_Admin->GetQueryStatistics(&begin, &end, collections, &index, &statistics), S_OK);
        if (statistics != nullptr)
            statistics->Release();
        statistics = nullptr;
        const auto requests = m_Fake.Requests(InstanceMessages::QueryStatistics);
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? Tolvan::RequestQueryStatistics() : requests[0].Record<Tolvan::RequestQueryStatistics>();
    };
    {
        VariantArray empty(std::vector<std::u16string>{});
        const auto request = sent(empty.AsVariant());
        EXPECT_TRUE(request.GetCollections().empty());
        // Read as UTC, whatever the zone of the machine.
        EXPECT_EQ(request.GetBeginDate().UTCTime(), 86400);
        EXPECT_EQ(request.GetEndDate().UTCTime(), 2 * 86400 + 43200);
        EXPECT_EQ(request.GetPhysicalIndexID(), 7u);
    }
    {
        // A reference to a VARIANT holding the array.
        VariantArray names(std::vector<std::u16string>{u"Docs", u"Mail"});
        VARIANT held = names.AsVariant();
        VARIANT reference;
        VariantInit(&reference);
        reference.vt = VT_BYREF | VT_VARIANT;
        reference.pvarVal = &held;
        EXPECT_EQ(sent(reference).GetCollections(), (std::vector<std::u16string>{u"Docs", u"Mail"}));
    }
    // The answer is kept whole; an error answer gives its text with E_FAIL.
    Tolvan::ResultQueryStatistics answer;
    answer.SetNumberOfQueries(42);
    m_Fake.AnswerOnce(InstanceMessages::QueryStatistics, FakeInstance::Result(answer));
    VariantArray names(std::vector<std::u16string>{u"Docs"});
    ASSERT_EQ(m_Admin->GetQueryStatistics(&begin, &end, names.AsVariant(), &index, &statistics), S_OK);
    EXPECT_EQ(static_cast<COMQueryStatistics*>(static_cast<IQueryStatistics*>(statistics))->Result().GetNumberOfQueries(),
              42u);
    statistics->Release();
    statistics = nullptr;
    m_Fake.AnswerOnce(InstanceMessages::QueryStatistics, FakeInstance::Error(u"Query logging is off."));
    EXPECT_EQ(m_Admin->GetQueryStatistics(&begin, &end, names.AsVariant(), &index, &statistics), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"Query logging is off.");
    EXPECT_EQ(statistics, nullptr);

    // Null pointers come before the connection.
    const auto unconnected = MakeRoot();
    EXPECT_EQ(unconnected->GetQueryStatistics(nullptr, &end, names.AsVariant(), &index, &statistics), E_POINTER);
    EXPECT_EQ(unconnected->GetQueryStatistics(&begin, nullptr, names.AsVariant(), &index, &statistics), E_POINTER);
    EXPECT_EQ(unconnected->GetQueryStatistics(&begin, &end, names.AsVariant(), nullptr, &statistics), E_POINTER);
    EXPECT_EQ(unconnected->GetQueryStatistics(&begin, &end, names.AsVariant(), &index, nullptr), E_POINTER);
    EXPECT_EQ(unconnected->GetQueryStatistics(&begin, &end, names.AsVariant(), &index, &statistics),
              KYTOADMIN_E_NOT_CONNECTED);
}

} // namespace
} // namespace KytoAdmin::Testing
