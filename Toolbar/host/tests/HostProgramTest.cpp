// The host program as the tests drive it: a host that ends fails the wait
// at once with how it ended, rather than after the whole wait for a state
// it can no longer write.

#include "HostProgram.h"

#include <VorskTestSupport.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>

namespace HostProgramTest {

TEST(HostProgram, AHostThatEndsFailsTheWaitAtOnce)
{
    Vorsk::Testing::ScratchDirectory folder;
    HostTesting::HostProgram host("/bin/sh", folder.File("state"), {"-c", "exit 3"});
    ASSERT_TRUE(host.Running());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_NONFATAL_FAILURE(host.WaitFor([](const QJsonObject&) { return true; }), "the host exited with status 3");
    EXPECT_LT(std::chrono::steady_clock::now() - started, HostTesting::HostProgram::WAIT / 2);
    EXPECT_FALSE(host.Running());
}

} // namespace HostProgramTest
