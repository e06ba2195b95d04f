// The window tests' virtual display: a client that leaves does not reset the
// server, so the next one finds it as the last left it (a reset drops the
// clients that connect while it runs, and a program started beside a
// short-lived xdotool could then find no display).

#include "VorskVirtualDisplay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Output(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    ::pclose(pipe);
    return output;
}

TEST(VirtualDisplay, AClientThatLeavesLeavesTheServerAsItWas)
{
    if (std::system("command -v xdotool >/dev/null") != 0)
        GTEST_SKIP() << "no xdotool";
    Vorsk::Testing::VirtualDisplay display("640x480x24");
    if (!display.Running())
        GTEST_SKIP() << "no virtual X server (Xvfb)";
    // Each xdotool is a client of its own that is the only one: it leaves
    // the server without clients. A reset would put the pointer back in the
    // middle of the screen (or drop the next client).
    for (const char* const place : {"10 20", "300 400", "5 6"}) {
        ASSERT_EQ(std::system((std::string("xdotool mousemove ") + place + " 2>&1").c_str()), 0);
        const std::string expected = "x:" + std::string(place).replace(std::string(place).find(' '), 1, " y:") + " ";
        EXPECT_EQ(Output("xdotool getmouselocation 2>&1").rfind(expected, 0), 0u)
            << Output("xdotool getmouselocation 2>&1");
    }
}

} // namespace
