// The object model of sources and schedules against a real stand-alone
// instance: what the objects record is what the instance takes, and what
// they load is what it keeps.

#include "AdminObjectModelTestSupport.h"
#include "StandaloneInstance.h"

#include "COMAdmin.h"

#include <KytoAdmin/KytoAdminModule.h>
#include <KytoAdmin/KytoAdminScheduleInterfaces.h>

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

} // namespace KytoAdmin::Testing::ObjectModelEndToEnd
