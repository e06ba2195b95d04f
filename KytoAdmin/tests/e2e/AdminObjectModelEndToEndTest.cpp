// The object model of sources and schedules against a real stand-alone
// instance: what the objects record is what the instance takes, and what
// they load is what it keeps.

#include "AdminObjectModelTestSupport.h"
#include "StandaloneInstance.h"

#include "COMAddressPatterns.h"
#include "COMAdmin.h"
#include "COMSources.h"

#include <KytoAdmin/KytoAdminModule.h>
#include <KytoAdmin/KytoAdminScheduleInterfaces.h>
#include <KytoAdmin/KytoAdminSourceInterfaces.h>

#include <InstanceHelper/SourceControlRecords.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

namespace KytoAdmin::Testing::ObjectModelEndToEnd {

using namespace Platform;
using Tolvan::Testing::StandaloneInstance;

// A root connected to the stand-alone instance.
Vorsk::SmartPtr<IAdmin> ConnectedRoot(const StandaloneInstance& instance)
{
    const auto admin = MakeRoot();
    EXPECT_EQ(ConnectTo(*admin, instance.Instance()), S_OK) << Utf8(TakeErrorInfo().description);
    return admin;
}

template <class I>
Vorsk::SmartPtr<I> As(IDispatch* object)
{
    Vorsk::SmartPtr<IDispatch> held(object, false);
    I* face = nullptr;
    if (!held.IsNull())
        held->QueryInterface(I::uuid, reinterpret_cast<void**>(&face));
    return Vorsk::SmartPtr<I>(face, false);
}

Vorsk::SmartPtr<ISchedules> SchedulesOf(IAdmin& admin)
{
    IDispatch* schedules = nullptr;
    EXPECT_EQ(admin.get_Schedules(&schedules), S_OK) << Utf8(TakeErrorInfo().description);
    return As<ISchedules>(schedules);
}

// A schedule added, applied, and read back by a new collection; the
// statistics answer.
TEST(SchedulesEndToEnd, AnAddedScheduleIsKeptByTheInstance)
{
    StandaloneInstance instance;
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    const auto admin = ConnectedRoot(instance);
    const auto schedules = SchedulesOf(*admin);
    ASSERT_FALSE(schedules.IsNull());
    ISchedule* added = nullptr;
    ASSERT_EQ(schedules->Add(Text(u"Nightly"), &added), S_OK) << Utf8(TakeErrorInfo().description);
    const Vorsk::SmartPtr<ISchedule> nightly(added, false);
    ASSERT_EQ(nightly->put_Hour(3), S_OK);
    VariantArray monday(std::vector<std::u16string>{u"monday"});
    ASSERT_EQ(nightly->put_WeekDays(monday.AsVariant()), S_OK);
    BSTR word = nullptr;
    ASSERT_EQ(admin->ApplyChanges(&word), S_OK) << Utf8(TakeErrorInfo().description) << instance.Errors();
    Take(word);

    ASSERT_EQ(admin->DiscardChanges(), S_OK);
    const auto reloaded = SchedulesOf(*admin);
    ASSERT_FALSE(reloaded.IsNull());
    EXPECT_NE(reloaded.Get(), schedules.Get());
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(reloaded->get_ItemByName(Text(u"Nightly"), &item), S_OK);
    const auto kept = Held<ISchedule>(item);
    std::int32_t hour = -1;
    EXPECT_EQ(kept->get_Hour(&hour), S_OK);
    EXPECT_EQ(hour, 3);
    SAFEARRAY* days = nullptr;
    ASSERT_EQ(kept->get_WeekDays(&days), S_OK);
    EXPECT_EQ(TakeTexts(days), (std::vector<std::u16string>{u"monday"}));

    IDispatch* statistics = nullptr;
    EXPECT_EQ(admin->get_Statistics(VARIANT_TRUE, &statistics), S_OK) << Utf8(TakeErrorInfo().description);
    if (statistics != nullptr)
        statistics->Release();
    instance.Kill();
}

// A section of the instance, fetched through the root's connection.
SectionPtr FetchSection(COMAdmin& root, const std::u16string& path)
{
    InstanceConnectionLock lock(*root.Connection());
    Tolvan::ResultRetrieveConfigSection result;
    SendRequestRetrieveConfigSection(path, *root.Connection()->GetPipe(), result);
    std::u16string error;
    EXPECT_FALSE(result.GetError(error)) << Utf8(error);
    return result.Section();
}

// The sources of a collection, loaded over its real "Sources" section with
// the root as their owner.
Vorsk::SmartPtr<COMSources> LoadSources(COMAdmin& root, const std::u16string& collection)
{
    const SectionPtr container = FetchSection(root, collection + u"/Sources");
    COMSources* created = nullptr;
    EXPECT_EQ(COMSources::CreateInstance(&created), S_OK);
    Vorsk::SmartPtr<COMSources> sources(created, false);
    if (!container.IsNull()) {
        EXPECT_EQ(CodeOf([&] {
                      sources->Load(container, false, u"Source", &root, root.Connection(), root.PendingChanges());
                  }),
                  S_OK);
    }
    return sources;
}

// A source's address patterns over its container, the source's scheme
// mirrored into it as the source does when it hands them out.
Vorsk::SmartPtr<COMAddressPatterns> LoadPatterns(COMAdmin& root, const SectionPtr& source)
{
    const SectionPtr container = source->GetSection(u"AddressPatterns");
    container->CreateValue(u"SchemeType", source->GetConstValue(u"SchemeType")->WSValue())
        ->ValidationRule(source->GetConstValue(u"SchemeType")->ValidationRule());
    COMAddressPatterns* created = nullptr;
    EXPECT_EQ(COMAddressPatterns::CreateInstance(&created), S_OK);
    Vorsk::SmartPtr<COMAddressPatterns> patterns(created, false);
    EXPECT_EQ(CodeOf([&] {
                  patterns->Load(container, false, u"AddressPattern", &root, root.Connection(), root.PendingChanges());
              }),
              S_OK);
    return patterns;
}

// A file source made by code 5: found by name, given a pattern that the
// instance takes and keeps normalised, then removed for good.
TEST(SourcesEndToEnd, APatternIsKeptAndARemovedSourceIsGone)
{
    StandaloneInstance instance;
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    const std::string share = instance.Folder().File("share");
    Vorsk::Testing::WriteFile(share + "/page.html", "<html><title>Page</title></html>");
    ASSERT_EQ(instance.AddPhysicalIndex(3, u"Documentation", share), "no error") << instance.Errors();
    const std::u16string collection = u"/Kyto/PhysicalIndexes/3/Collections/1";
    const auto admin = ConnectedRoot(instance);
    COMAdmin& root = RootOf(admin);

    auto sources = LoadSources(root, collection);
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(sources->get_ItemByName(Text(u"pages"), &item), S_OK);
    const auto source = Held<ISource>(item);
    std::int32_t id = -1;
    ASSERT_EQ(source->get_ID(&id), S_OK);
    EXPECT_EQ(id, 1);
    {
        const auto patterns = LoadPatterns(root, sources->Section()->GetSection(u"1"));
        std::int32_t count = 0;
        EXPECT_EQ(patterns->get_Count(&count), S_OK);
        EXPECT_EQ(count, 1);
        IAddressPattern* added = nullptr;
        ASSERT_EQ(patterns->Add(Text(Platform::WidenUtf8(share) + u"/sub/*"), &added), S_OK)
            << Utf8(TakeErrorInfo().description);
        added->Release();
        BSTR word = nullptr;
        ASSERT_EQ(admin->ApplyChanges(&word), S_OK) << Utf8(TakeErrorInfo().description) << instance.Errors();
        Take(word);
    }
    {
        // A new load reads the pattern back as it was stored.
        const auto reloaded = LoadSources(root, collection);
        const auto patterns = LoadPatterns(root, reloaded->Section()->GetSection(u"1"));
        std::int32_t count = 0;
        EXPECT_EQ(patterns->get_Count(&count), S_OK);
        EXPECT_EQ(count, 2);
        VARIANT pattern;
        VariantInit(&pattern);
        ASSERT_EQ(patterns->get_Item(2, &pattern), S_OK);
        BSTR expression = nullptr;
        ASSERT_EQ(Held<IAddressPattern>(pattern)->get_Expression(&expression), S_OK);
        EXPECT_EQ(Take(expression), u"file://" + Platform::WidenUtf8(share) + u"/sub/*");
    }

    ASSERT_EQ(sources->Remove(1), S_OK) << Utf8(TakeErrorInfo().description);
    BSTR word = nullptr;
    ASSERT_EQ(admin->ApplyChanges(&word), S_OK) << Utf8(TakeErrorInfo().description) << instance.Errors();
    Take(word);
    auto client = instance.Client();
    Tolvan::RequestGetSourceInfo request;
    const std::u16string path = collection + u"/Sources/1";
    request.SourceID(path);
    const auto answer = client->Ask<Tolvan::ResultDefaultCommand>(Tolvan::InstanceMessages::GetSourceInfo, request);
    std::u16string error;
    EXPECT_TRUE(answer.GetError(error));
    EXPECT_EQ(error, u"The section " + path + u" does not exist.");
    client->End();
    instance.Kill();
}

} // namespace KytoAdmin::Testing::ObjectModelEndToEnd
