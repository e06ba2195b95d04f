// The converter pool: the local converter that runs whenever no configured
// channel runs, the channels kept per converter id, the fatal run of
// unavailable local converters, and stopping and starting again.

#include "PoolTestSupport.h"

#include <VorskThread/VorskThisThread.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ConverterPoolTesting {

using namespace Tolvan;
using namespace Tolvan::Testing;
using Priority = VorskThread::ThreadPriority;

using ConverterPool = PoolFixture;

TEST_F(ConverterPool, ANewPoolRunsOnlyTheLocalConverterBelowNormal)
{
    Pool().Start();
    EXPECT_EQ(Pool().RunningCount(), 1u);
    const CommandConverterPtr local = Pool().LocalConverter();
    ASSERT_TRUE(local);
    EXPECT_TRUE(local->IsLocal());
    EXPECT_EQ(local->GetHostName(), u"localhost");
    EXPECT_EQ(local->Priority(), Priority::BELOW_NORMAL);
    ASSERT_TRUE(WaitFor([&] { return local->IsRunning(); }));
    ASSERT_EQ(factory->Made().size(), 1u);
    EXPECT_TRUE(factory->Made()[0]->local);
    EXPECT_EQ(factory->Made()[0]->lastPriority, Priority::BELOW_NORMAL);
    if (Vorsk::Testing::RunsAtNormalPriority()) {
        const VorskThread::ThreadId thread(local->ThreadKey(), 0);
        EXPECT_EQ(VorskThread::ThisThread::Priority(&thread), Priority::BELOW_NORMAL);
    }
    // Starting again changes nothing.
    Pool().Start();
    EXPECT_EQ(Pool().LocalConverter(), local);
    EXPECT_EQ(Pool().RunningCount(), 1u);
}

TEST_F(ConverterPool, ConfiguredChannelsRetireTheLocalConverter)
{
    // With 2 channels the count is 2; with 1 it reaches 2 with the local
    // converter, which then stops as well.
    for (const std::uint32_t threads : {2u, 1u}) {
        SCOPED_TRACE(threads);
        Open();
        Pool().Start();
        const CommandConverterPtr local = Pool().LocalConverter();
        ASSERT_TRUE(local);
        Pool().AddConverter(7, u"LocalHost", "", threads, Priority::NORMAL);
        EXPECT_EQ(Pool().RunningCount(), threads);
        EXPECT_FALSE(Pool().HasLocalConverter());
        EXPECT_FALSE(local->IsRunning());
        EXPECT_EQ(Pool().Channels(7).size(), threads);
        for (const CommandConverterPtr& channel : Pool().Channels(7))
            EXPECT_TRUE(channel->IsRunning());
    }
}

TEST_F(ConverterPool, ConvertersAddedBeforeStartKeepTheLocalConverterOff)
{
    Pool().AddConverter(1, u"localhost", "", 1, Priority::NORMAL);
    Pool().Start();
    EXPECT_FALSE(Pool().HasLocalConverter());
    EXPECT_EQ(Pool().RunningCount(), 1u);

    // Before Start nothing but Start brings the local converter.
    Open();
    Pool().AddConverter(1, u"localhost", "", 1, Priority::NORMAL);
    Pool().RemoveConverter(1);
    EXPECT_FALSE(Pool().HasLocalConverter());
    Pool().Start();
    EXPECT_TRUE(Pool().HasLocalConverter());
    EXPECT_EQ(Pool().RunningCount(), 1u);
}

TEST_F(ConverterPool, RemovingTheLastIdStartsTheLocalConverterAgain)
{
    Pool().Start();
    Pool().AddConverter(1, u"localhost", "", 2, Priority::NORMAL);
    Pool().AddConverter(2, u"localhost", "", 1, Priority::NORMAL);
    const std::vector<CommandConverterPtr> first = Pool().Channels(1);
    Pool().RemoveConverter(1);
    for (const CommandConverterPtr& channel : first)
        EXPECT_FALSE(channel->IsRunning());
    EXPECT_TRUE(Pool().Channels(1).empty());
    EXPECT_FALSE(Pool().HasLocalConverter());
    EXPECT_EQ(Pool().RunningCount(), 1u);

    Pool().RemoveConverter(9); // unknown: nothing
    EXPECT_EQ(Pool().RunningCount(), 1u);

    Pool().RemoveConverter(2);
    EXPECT_TRUE(Pool().HasLocalConverter());
    EXPECT_EQ(Pool().RunningCount(), 1u);
}

TEST_F(ConverterPool, AddingAgainKeepsTheSameChannelsOrStopsTheNewestFirst)
{
    Pool().Start();
    Pool().AddConverter(3, u"localhost", "", 3, Priority::NORMAL);
    const std::vector<CommandConverterPtr> three = Pool().Channels(3);
    ASSERT_EQ(three.size(), 3u);

    Pool().AddConverter(3, u"localhost", "", 3, Priority::NORMAL);
    EXPECT_EQ(Pool().Channels(3), three);
    EXPECT_EQ(Pool().RunningCount(), 3u);
    EXPECT_EQ(factory->Made().size(), 4u); // the local converter and three

    Pool().AddConverter(3, u"localhost", "", 1, Priority::NORMAL);
    EXPECT_EQ(Pool().Channels(3), std::vector<CommandConverterPtr>{three[0]});
    EXPECT_TRUE(three[0]->IsRunning());
    EXPECT_FALSE(three[1]->IsRunning());
    EXPECT_FALSE(three[2]->IsRunning());
    EXPECT_EQ(Pool().RunningCount(), 1u);

    // Down to none: AddConverter never starts the local converter; the id
    // stays, empty, until it is removed.
    Pool().AddConverter(3, u"localhost", "", 0, Priority::NORMAL);
    EXPECT_EQ(Pool().RunningCount(), 0u);
    EXPECT_FALSE(Pool().HasLocalConverter());
    Pool().RemoveConverter(3);
    EXPECT_TRUE(Pool().HasLocalConverter());
}

TEST_F(ConverterPool, FiveUnavailableLocalReportsInARowShutTheServerDown)
{
    Pool().Start();
    Pool().AddConverter(4, u"buildhost", "", 1, Priority::NORMAL);
    Pool().AddConverter(5, u"localhost", "", 1, Priority::NORMAL);
    const CommandConverterPtr remote = Pool().Channels(4)[0];
    const CommandConverterPtr local = Pool().Channels(5)[0];

    for (int report = 0; report < 4; ++report)
        EXPECT_FALSE(Pool().ReportConverterUnavailable(*local, u"no module"));
    // Other hosts never count.
    for (int report = 0; report < 10; ++report)
        EXPECT_FALSE(Pool().ReportConverterUnavailable(*remote, u"no module"));
    EXPECT_EQ(Pool().LocalFailures(), 4);
    EXPECT_TRUE(SystemLines(Vorsk::LogEntryCallInterface::ERROR).empty());
    const std::vector<LineLog::Line> warnings = SystemLines(Vorsk::LogEntryCallInterface::WARNING);
    ASSERT_EQ(warnings.size(), 14u);
    EXPECT_EQ(warnings[0].text, u"The converter on localhost is unavailable (no module).");
    EXPECT_EQ(warnings[13].text, u"The converter on buildhost is unavailable (no module).");

    EXPECT_TRUE(Pool().ReportConverterUnavailable(*local, u"no module"));
    EXPECT_TRUE(Pool().HasFailed());
    EXPECT_TRUE(Spool().IsStopped());
    const std::u16string fatal =
        u"Unable to start the local converter (no module). At least one converter must be running.";
    EXPECT_EQ(shutdowns->Reasons(), std::vector<std::u16string>{fatal});
    // A sixth report repeats nothing.
    EXPECT_TRUE(Pool().ReportConverterUnavailable(*local, u"still none"));
    const std::vector<LineLog::Line> errors = SystemLines(Vorsk::LogEntryCallInterface::ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, fatal);
    EXPECT_EQ(shutdowns->Reasons().size(), 1u);

    // Once failed, a lost channel is told so and the count stays.
    const std::uint32_t count = Pool().RunningCount();
    EXPECT_TRUE(Pool().ConverterStopped(*remote));
    EXPECT_EQ(Pool().RunningCount(), count);
    Pool().ConverterRestarted(*remote);
    EXPECT_EQ(Pool().RunningCount(), count);
}

TEST_F(ConverterPool, AConversionThatReturnsInBetweenStartsTheCountAgain)
{
    // The local converter is unavailable for its first four conversions,
    // then converts: the count goes back to 0 and nothing shuts down.
    std::atomic<int> attempts{0};
    factory->Conversion([&](Document& document, FakeConverter&) {
        if (++attempts <= 4)
            throw ConverterUnavailableException(u"no module yet");
        document.State(Document::CONVERTED);
    });
    Pool().Start();
    const AddCommandPtr add = AddDocument(u"file:///docs/late");
    ASSERT_TRUE(WaitFor([&] { return Converted(add.Get()); }));
    EXPECT_EQ(attempts, 5);
    EXPECT_EQ(Pool().LocalFailures(), 0);
    EXPECT_FALSE(Pool().HasFailed());
    EXPECT_TRUE(shutdowns->Reasons().empty());
    // Each report made the local channel a new converter.
    EXPECT_EQ(Made(true).size(), 5u);
    EXPECT_EQ(SystemLines(Vorsk::LogEntryCallInterface::WARNING).size(), 4u);
    // The failed attempts were not logged as the document's fate.
    EXPECT_EQ(documentsLog->Closed(), 0);

    // Five in a row are fatal; the command waits for conversion again.
    attempts = -1000;
    const AddCommandPtr never = AddDocument(u"file:///docs/never");
    ASSERT_TRUE(WaitFor([&] { return Pool().HasFailed(); }));
    ASSERT_TRUE(WaitFor([&] { return !Pool().IsRunning(); }));
    EXPECT_EQ(shutdowns->Reasons().size(), 1u);
    EXPECT_EQ(SystemLines(Vorsk::LogEntryCallInterface::ERROR).size(), 1u);
    EXPECT_TRUE(WaitsForConversion(never.Get()));
}

TEST_F(ConverterPool, PriorityAndConfigurationReachEveryChannel)
{
    ConvertersConfig config;
    config.SetTemporaryPath("/first");
    Open(config);
    // Without configured ids and without a local converter, only the
    // pool's copy changes.
    config.SetTemporaryPath("/second");
    Pool().UpdateConvertersConfig(config);
    EXPECT_EQ(Pool().GetConvertersConfig().GetTemporaryPath(), "/second");
    EXPECT_TRUE(factory->Made().empty());

    Pool().Start();
    EXPECT_EQ(factory->TemporaryPaths(), std::vector<std::string>{"/second"});
    Pool().AddConverter(2, u"localhost", "", 2, Priority::NORMAL);
    Pool().SetConverterPriority(2, Priority::LOWEST);
    Pool().SetConverterPriority(8, Priority::IDLE); // unknown: nothing
    for (const CommandConverterPtr& channel : Pool().Channels(2))
        EXPECT_EQ(channel->Priority(), Priority::LOWEST);
    config.SetTemporaryPath("/third");
    Pool().UpdateConvertersConfig(config);
    const std::vector<FakeConverterPtr> made = factory->Made();
    ASSERT_EQ(made.size(), 3u);
    for (std::size_t channel = 1; channel < made.size(); ++channel) {
        EXPECT_EQ(made[channel]->lastPriority, Priority::LOWEST);
        EXPECT_EQ(made[channel]->configs, std::vector<std::string>{"/third"});
    }
    // The retired local converter was not told.
    EXPECT_TRUE(made[0]->configs.empty());
}

TEST_F(ConverterPool, StopStopsEveryChannelAndStartRunsThemAgain)
{
    Pool().Start();
    Pool().AddConverter(1, u"localhost", "", 2, Priority::NORMAL);
    Pool().Stop();
    EXPECT_FALSE(Pool().IsRunning());
    EXPECT_FALSE(Pool().HasLocalConverter());
    // Stopped channels stay configured and counted...
    EXPECT_EQ(Pool().Channels(1).size(), 2u);
    EXPECT_EQ(Pool().RunningCount(), 2u);
    // ...and convert again after Start.
    Pool().Start();
    EXPECT_FALSE(Pool().HasLocalConverter());
    for (const CommandConverterPtr& channel : Pool().Channels(1))
        EXPECT_TRUE(channel->IsRunning());
    const AddCommandPtr add = AddDocument(u"file:///docs/after");
    EXPECT_TRUE(WaitFor([&] { return Converted(add.Get()); }));

    // The local converter alone: stopped, then started again.
    Open();
    Pool().Start();
    Pool().Stop();
    EXPECT_EQ(Pool().RunningCount(), 0u);
    Pool().Start();
    EXPECT_TRUE(Pool().HasLocalConverter());
    EXPECT_EQ(Pool().RunningCount(), 1u);
}

} // namespace ConverterPoolTesting
