// The settings download against a loopback web server: the file's bytes
// with the agent name, redirects between web addresses only, and every
// answer that is no file (errors, refused schemes, too large, a server
// that is not there) as an empty text.

#include "SettingsDownload.h"

#include "support/InstallerTestSupport.h"
#include "support/LoopbackWebServer.h"

#include <ZorvoSearchInstaller/CompanionProgram.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

namespace {

using namespace ZorvoSearchInstaller;
using ZorvoSearchInstaller::Testing::InstallerEnvironment;
using ZorvoSearchInstaller::Testing::LoopbackWebServer;

std::u16string Wide(const std::string& text)
{
    return Platform::WidenUtf8(text);
}

class SettingsDownload : public testing::Test {
protected:
    InstallerEnvironment m_Environment;
    LoopbackWebServer m_Server;
};

TEST_F(SettingsDownload, TheFilesBytesWithTheAgentName)
{
    // More than one piece, with bytes of every value.
    std::string body;
    for (int i = 0; i < 5000; ++i)
        body += static_cast<char>(i % 256);
    m_Server.Serve("/settings.ini", LoopbackWebServer::File(body));
    EXPECT_EQ(DownloadText(Wide(m_Server.Url("/settings.ini"))), body);
    m_Server.Serve("/open-ended.ini", LoopbackWebServer::OpenEnded("[a]\nb=c\n"));
    EXPECT_EQ(DownloadText(Wide(m_Server.Url("/open-ended.ini"))), "[a]\nb=c\n");

    const std::vector<LoopbackWebServer::Request> requests = m_Server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/settings.ini");
    EXPECT_EQ(requests[0].userAgent, "ZorvoSearchInstaller");
}

TEST_F(SettingsDownload, RedirectsAreFollowedBetweenWebAddressesOnly)
{
    m_Server.Serve("/moved", LoopbackWebServer::Redirect(302, m_Server.Url("/settings.ini")));
    m_Server.Serve("/settings.ini", LoopbackWebServer::File("moved here"));
    EXPECT_EQ(DownloadText(Wide(m_Server.Url("/moved"))), "moved here");

    const Vorsk::Testing::ScratchDirectory folder;
    const std::string local = folder.Create("secret.txt", "local secret");
    m_Server.Serve("/to-file", LoopbackWebServer::Redirect(302, "file://" + local));
    EXPECT_EQ(DownloadText(Wide(m_Server.Url("/to-file"))), "");
    m_Server.Serve("/to-ftp", LoopbackWebServer::Redirect(302, "ftp://127.0.0.1/settings.ini"));
    EXPECT_EQ(DownloadText(Wide(m_Server.Url("/to-ftp"))), "");
}

TEST_F(SettingsDownload, WhatIsNoFileGivesNothing)
{
    const Vorsk::Testing::ScratchDirectory folder;
    const std::string local = folder.Create("secret.txt", "local secret");
    EXPECT_EQ(DownloadText(Wide("file://" + local)), "");
    EXPECT_EQ(DownloadText(Wide("FILE://" + local)), "");
    EXPECT_EQ(DownloadText(u"ftp://127.0.0.1/settings.ini"), "");
    EXPECT_EQ(DownloadText(u""), "");

    // An error status, with a body of its own.
    m_Server.Serve("/gone", LoopbackWebServer::Status(404, "<html>not found</html>"));
    EXPECT_EQ(DownloadText(Wide(m_Server.Url("/gone"))), "");
    m_Server.Serve("/broken", LoopbackWebServer::Status(500, "broken"));
    EXPECT_EQ(DownloadText(Wide(m_Server.Url("/broken"))), "");
    // An empty file.
    m_Server.Serve("/empty.ini", LoopbackWebServer::File(""));
    EXPECT_EQ(DownloadText(Wide(m_Server.Url("/empty.ini"))), "");

    // No server on the port: a port this test holds without listening.
    const int held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(held, reinterpret_cast<sockaddr*>(&address), &length), 0);
    EXPECT_EQ(DownloadText(Wide("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/settings.ini")), "");
    ::close(held);
}

TEST_F(SettingsDownload, AFileLargerThanTheCapIsRefusedWithOrWithoutItsLength)
{
    const std::string largest(MAX_SETTINGS_BYTES, 'a');
    m_Server.Serve("/largest.ini", LoopbackWebServer::File(largest));
    EXPECT_EQ(DownloadText(Wide(m_Server.Url("/largest.ini"))).size(), MAX_SETTINGS_BYTES);
    m_Server.Serve("/largest-open.ini", LoopbackWebServer::OpenEnded(largest));
    EXPECT_EQ(DownloadText(Wide(m_Server.Url("/largest-open.ini"))).size(), MAX_SETTINGS_BYTES);

    const std::string larger(MAX_SETTINGS_BYTES + 1, 'a');
    m_Server.Serve("/larger.ini", LoopbackWebServer::File(larger));
    EXPECT_EQ(DownloadText(Wide(m_Server.Url("/larger.ini"))), "");
    const std::string twice(2 * MAX_SETTINGS_BYTES, 'a');
    m_Server.Serve("/twice-open.ini", LoopbackWebServer::OpenEnded(twice));
    EXPECT_EQ(DownloadText(Wide(m_Server.Url("/twice-open.ini"))), "");
}

} // namespace
