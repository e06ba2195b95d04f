// What every scheduler object shares: the owner's data, the run state, the
// saved keys of a named object and the scheduler's message catalogue.

#include "SchedulerTestSupport.h"

#include <VorskScheduler/VorskBasicObject.h>
#include <VorskScheduler/VorskRunnableObject.h>
#include <VorskScheduler/VorskSchedulerMessageIds.h>

#include <VorskBase/VorskMessages.h>
#include <VorskConfig/VorskXMLConfig.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VorskSchedulerNS {
namespace {

using Testing::ClockScope;
using Testing::CreatedValues;
using Testing::SetClock;

class Named : public BasicObject {
public:
    Named() : BasicObject(true) {}
};

class Runnable : public RunnableObject {
public:
    using RunnableObject::PutRunning;
};

TEST(DataTest, BytesTravelAsTwoHexDigitsEach)
{
    Data data;
    Vorsk::ArrayAutoPtr<char> bytes(new char[1]);
    std::uint32_t size = 7;
    data.Get(bytes, size);
    EXPECT_EQ(bytes.Get(), nullptr);
    EXPECT_EQ(size, 0u);

    data.Put("abc", 3);
    std::string text;
    data.GetAsString(text);
    EXPECT_EQ(text.size(), 6u);
    EXPECT_EQ(text, "616263");
    data.Get(bytes, size);
    ASSERT_EQ(size, 3u);
    EXPECT_EQ(std::string(bytes.Get(), size), "abc");

    // A lone last digit is no byte; one character is no byte at all.
    data.PutAsString("6162F");
    data.Get(bytes, size);
    ASSERT_EQ(size, 2u);
    EXPECT_EQ(std::string(bytes.Get(), size), "ab");
    data.PutAsString("6");
    data.Get(bytes, size);
    EXPECT_EQ(bytes.Get(), nullptr);
    EXPECT_EQ(size, 0u);

    data.Put("x", 0);
    data.GetAsString(text);
    EXPECT_TRUE(text.empty());
    data.Get(bytes, size);
    EXPECT_EQ(bytes.Get(), nullptr);

    const char binary[] = {'\0', '\x7f', '\xff'};
    data.Put(binary, 3);
    data.Get(bytes, size);
    ASSERT_EQ(size, 3u);
    EXPECT_EQ(std::string(bytes.Get(), 3), std::string(binary, 3));
}

TEST(RunnableObjectTest, RunStateFollowsTheClock)
{
    Vorsk::SmartPtr<SetClock> clock(new SetClock(1000));
    const ClockScope scope(clock);
    Runnable run;
    EXPECT_FALSE(run.IsRunning());
    EXPECT_EQ(run.GetExecutionDuration(), 0);

    run.PutRunning(true);
    EXPECT_TRUE(run.IsRunning());
    EXPECT_EQ(run.GetExecutionStartDate(), Vorsk::DateTime(1000));
    EXPECT_EQ(run.GetExecutionEndDate(), Vorsk::DateTime(0));
    clock->Put(1010);
    EXPECT_EQ(run.GetExecutionDuration(), 10);
    run.PutRunning(true); // already running: the first start stays
    EXPECT_EQ(run.GetExecutionStartDate(), Vorsk::DateTime(1000));
    clock->Put(1025);
    EXPECT_EQ(run.GetExecutionDuration(), 25);

    run.PutRunning(false);
    EXPECT_FALSE(run.IsRunning());
    EXPECT_EQ(run.GetExecutionEndDate(), Vorsk::DateTime(1025));
    clock->Put(5000);
    EXPECT_EQ(run.GetExecutionDuration(), 25);
    run.PutRunning(false);
    EXPECT_EQ(run.GetExecutionEndDate(), Vorsk::DateTime(1025));

    run.PutRunning(true);
    EXPECT_EQ(run.GetExecutionStartDate(), Vorsk::DateTime(5000));
    EXPECT_EQ(run.GetExecutionEndDate(), Vorsk::DateTime(0));
}

TEST(BasicObjectTest, SavesItsKeysInOrderAndKeepsItsIdentifierOnLoad)
{
    Named first;
    Named second;
    std::u16string firstId;
    std::u16string secondId;
    first.GetObjectId(firstId);
    second.GetObjectId(secondId);
    EXPECT_EQ(firstId.size(), 36u);
    EXPECT_NE(firstId, secondId);
    EXPECT_TRUE(first.GetEnabled());
    EXPECT_EQ(first.GetTag(), 0);

    first.PutName(u"Nightly refresh");
    first.PutTag(-7);
    first.PutEnabled(false);
    first.GetData().PutAsString("opaque");

    Vorsk::SmartPtr<VorskConfig::XMLConfig> config(new VorskConfig::XMLConfig);
    const auto section = config->GetSection(u"/")->CreateSection(u"Object", u"");
    config->CommitModifications(); // from here the section records its new values in order
    first.Save(*section);
    EXPECT_EQ(CreatedValues(*section),
              (std::vector<std::u16string>{u"ObjectId", u"Name", u"Tag", u"Enabled", u"Data"}));
    EXPECT_EQ(section->GetValue(u"ObjectId")->AsWString(), firstId);

    second.Load(*section);
    std::u16string name;
    second.GetName(name);
    EXPECT_EQ(name, u"Nightly refresh");
    EXPECT_EQ(second.GetTag(), -7);
    EXPECT_FALSE(second.GetEnabled());
    std::string data;
    second.GetData().GetAsString(data);
    EXPECT_EQ(data, "opaque");
    std::u16string id;
    second.GetObjectId(id);
    EXPECT_EQ(id, secondId);

    const auto again = config->GetSection(u"/")->CreateSection(u"Again", u"");
    second.Save(*again);
    EXPECT_EQ(again->GetValue(u"ObjectId")->AsWString(), secondId);

    const auto partial = config->GetSection(u"/")->CreateSection(u"Partial", u"");
    partial->CreateValue(u"Name", std::u16string(u"only a name"));
    EXPECT_THROW(second.Load(*partial), VorskConfig::XMLConfig::CannotFindValueException);
    second.GetName(name);
    EXPECT_EQ(name, u"only a name");
}

TEST(SchedulerMessagesTest, TextsAreVerbatim)
{
    EXPECT_TRUE(Vorsk::VorskMessages::IsLoaded("VorskSchedulerMsg-I"));
    const std::pair<std::int32_t, std::u16string> texts[] = {
        {3, u"An exception occurred in the Job (%1). "},
        {4, u"An unexpected exception occured in the Job."},
        {5, u"Task %1 execution failed. Duration (seconds) = %2."},
        {6, u"Task %1 execution succeeded. Duration (seconds) = %2."},
        {7, u"Begin execution of the task %1."},
        {8, u"An exception occured in the Scheduler: %1."},
    };
    for (const auto& [id, text] : texts)
        EXPECT_EQ(Vorsk::VorskMessages::ReadMessage("VorskScheduler", id, Vorsk::VorskMessages::ENGLISH), text) << id;
    EXPECT_EQ(std::string(SchedulerMessages::MODULE), "VorskScheduler");
    EXPECT_EQ(SchedulerMessages::TASK_BEGIN, 7);
}

} // namespace
} // namespace VorskSchedulerNS
