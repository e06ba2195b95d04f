// The administration server against a real stand-alone instance: the
// service program run over a test hive, set up by first-time setup.

#include "StandaloneInstance.h"

#include <InstanceHelper/ConfigSectionRecords.h>

#include <gtest/gtest.h>

namespace KytoAdmin::Testing {
namespace {

using Tolvan::Testing::StandaloneInstance;

// The fixture itself: a run set up with its folders, which takes a
// physical index.
TEST(StandaloneFixture, RunsASetUpInstance)
{
    StandaloneInstance instance;
    ASSERT_TRUE(instance.Start());
    ASSERT_TRUE(instance.WaitForSetupPipe()) << instance.Errors();
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    {
        auto client = instance.Client();
        Tolvan::RequestRetrieveConfigSection request;
        request.SetSection(u"/Kyto/Global");
        const auto result =
            client->Ask<Tolvan::ResultRetrieveConfigSection>(Tolvan::InstanceMessages::RetrieveConfigSection, request);
        ASSERT_EQ(KytoServiceNS::Testing::AnswerError(result), "no error");
        EXPECT_EQ(result.Section()->GetConstValue(u"LogFilesPath")->WSValue() + u"/",
                  Platform::WidenUtf8(instance.LogFilesPath()));
        client->End();
    }
    EXPECT_EQ(instance.AddPhysicalIndex(3, u"Documentation"), "no error") << instance.Errors();
    instance.Kill();
}

} // namespace
} // namespace KytoAdmin::Testing
