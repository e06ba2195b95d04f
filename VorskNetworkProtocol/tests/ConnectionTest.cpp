// The connection interface and its factory.

#include "VorskTestSupport.h"

#include <VorskNetworkProtocol/VorskConnection.h>
#include <VorskNetworkProtocol/VorskInternetConfig.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>

#include <VorskCore/VorskDateTime.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <thread>

namespace {

using namespace VorskNetwork;
using Vorsk::Testing::Utf8;

// A connection over a fixed body that records what vConnect was given.
class BodyConnection : public Connection {
public:
    // A null config is allowed, and several tests use it to see the fallback to the process-wide
    // settings. The body is fixed here; connecting does not change it.
    explicit BodyConnection(InternetConfig* config, std::string body = {})
        : Connection(config), m_Body(std::move(body))
    {
    }

    using Connection::GetInternetConfig;
    using Connection::IsAborted;
    using Connection::Read;

    void Disconnect() override { m_Connected = false; }
    const std::u16string& GetContentLocation() const override { return m_Location; }
    const std::string& GetContentType() const override { return m_Empty; }
    const std::string& GetETag() const override { return m_Empty; }
    const Vorsk::DateTime& GetLastModified() const override { return m_Modified; }
    // Gives the length of the whole body, whatever has been read so far.
    std::uint32_t GetSize() const override { return static_cast<std::uint32_t>(m_Body.size()); }
    bool IsConnected() const override { return m_Connected; }

    std::uint32_t Read(void* buffer, std::uint32_t size) override
    {
        // The count is cut to what is left, so the copy stays inside the body. m_Position never
        // passes the body's size, which keeps the subtraction from wrapping; at the end the count
        // is 0, the sign callers take as end of data.
        const std::size_t count = std::min<std::size_t>(size, m_Body.size() - m_Position);
        std::memcpy(buffer, m_Body.data() + m_Position, count);
        m_Position += count;
        return static_cast<std::uint32_t>(count);
    }
    void Read(Vorsk::BinaryStream& stream) override
    {
        // A block this small makes a body take several rounds: the 14-byte body used below goes
        // out as four blocks of 3 and one of 2, and the next read returns 0 and ends the loop.
        char block[3];
        while (const std::uint32_t count = Read(block, sizeof block))
            stream.Write(block, count);
    }

    // Kept for comparing addresses only. Some tests pass a temporary URI, so the pointer may
    // dangle after Connect returns and must not be dereferenced.
    const URI* m_GivenURI = nullptr;
    std::u16string m_GivenUser;
    std::u16string m_GivenPassword;
    bool m_Fail = false;

protected:
    void vConnect(const URI& uri, const std::u16string& userName, const std::u16string& password) override
    {
        m_GivenURI = &uri;
        m_GivenUser = userName;
        m_GivenPassword = password;
        // The failure comes after the arguments are recorded but before the location and the
        // connected flag change, like a server that refuses the request.
        if (m_Fail)
            throw NetworkFileNotFoundException(u"gone");
        m_Location = uri.GetUnescapedURI();
        m_Connected = true;
        // Rewinds the body, so that a second connect reads it from the start again.
        m_Position = 0;
    }

private:
    std::string m_Body;
    std::size_t m_Position = 0;
    std::u16string m_Location;
    std::string m_Empty;
    Vorsk::DateTime m_Modified;
    bool m_Connected = false;
};

TEST(ConnectionFactory, TheFlagMakesNothingForAnyScheme)
{
    InternetConfig config(u"a", u"", 0, u"", u"", 10);
    // The range runs past the valid schemes on both sides, and a null config is tried too: with
    // the flag set the factory must return null before it looks at either argument.
    for (int scheme = -2; scheme <= 8; ++scheme) {
        EXPECT_EQ(CreateConnection(static_cast<URI::SCHEME_TYPE>(scheme), &config, true), nullptr) << scheme;
        EXPECT_EQ(CreateConnection(static_cast<URI::SCHEME_TYPE>(scheme), nullptr, true), nullptr) << scheme;
    }
}

TEST(ConnectionFactory, SchemesWithoutAConnectionAreRefusedWithoutText)
{
    for (int scheme : {-2, -1, 4, 5, 6, 7, 8, 9, 1000}) {
        try {
            // The unique_ptr frees the connection if the factory wrongly makes one, before the
            // failure is recorded on the next line.
            std::unique_ptr<Connection>(CreateConnection(static_cast<URI::SCHEME_TYPE>(scheme), nullptr, false));
            ADD_FAILURE() << "scheme type " << scheme << " was served";
        } catch (const NetworkSchemeNotSupported& error) {
            EXPECT_TRUE(error.What().empty()) << scheme;
            EXPECT_EQ(error.GetMessageInfo().Get(), nullptr);
        }
    }
}

TEST(Connection, ConnectStoresTheAddressThenOpensIt)
{
    InternetConfig config(u"a", u"", 0, u"", u"", 10);
    BodyConnection connection(&config);
    EXPECT_EQ(connection.GetInternetConfig(), &config);
    EXPECT_EQ(connection.GetURI().SchemeType(), URI::SCHEME_NONE);
    EXPECT_EQ(connection.GetLastStatusCode(), 0);

    const URI address(std::u16string(u"http://intranet/a%20b.html"));
    connection.Connect(address, u"user", u"password");
    // Comparing pointers shows that vConnect gets the caller's own object, not the copy that
    // GetURI returns.
    EXPECT_EQ(connection.m_GivenURI, &address);
    EXPECT_EQ(Utf8(connection.m_GivenUser), "user");
    EXPECT_EQ(Utf8(connection.m_GivenPassword), "password");
    EXPECT_EQ(connection.GetURI(), address);
    EXPECT_EQ(Utf8(connection.GetContentLocation()), "http://intranet/a b.html");
    EXPECT_TRUE(connection.IsConnected());

    // Its own URI object is passed on as it is.
    connection.Connect(connection.GetURI(), u"", u"");
    // Here source and target of the stored address are the same object, so storing it must survive
    // self-assignment.
    EXPECT_EQ(connection.m_GivenURI, &connection.GetURI());
    EXPECT_EQ(connection.GetURI(), address);
}

TEST(Connection, AFailedConnectKeepsTheNewAddress)
{
    BodyConnection connection(nullptr);
    connection.Connect(URI(std::u16string(u"http://first/")), u"", u"");
    connection.m_Fail = true;
    const URI second(std::u16string(u"http://second/x"));
    // The address is stored before vConnect runs, so the exception leaves the second address in
    // place, not the first.
    EXPECT_THROW(connection.Connect(second, u"", u""), NetworkFileNotFoundException);
    EXPECT_EQ(connection.GetURI(), second);
}

TEST(Connection, WithoutSettingsItFollowsTheProcessWideOnes)
{
    // SetInstance changes settings that the whole process shares. This copy puts them back at the
    // end, so that later tests find the old values.
    const InternetConfig saved(*InternetConfig::GetInstance());
    BodyConnection connection(nullptr);
    ASSERT_EQ(connection.GetInternetConfig(), InternetConfig::GetInstance());
    InternetConfig::SetInstance(InternetConfig(u"Later", u"proxy", 1, u"", u"", 3));
    // The connection was made before the change and still sees it, so it must look the settings up
    // at each call instead of keeping those it found at construction.
    EXPECT_EQ(Utf8(connection.GetInternetConfig()->AgentName()), "Later");
    EXPECT_EQ(connection.GetInternetConfig()->ConnectionTimeout(), 3);
    InternetConfig::SetInstance(saved);
    EXPECT_EQ(Utf8(connection.GetInternetConfig()->AgentName()), "VorskAgent");
}

TEST(Connection, ReadsTheWholeBodyIntoAStandardStream)
{
    // The zero byte in the middle would cut the text short if any step treated the body as a C
    // string.
    BodyConnection connection(nullptr, std::string("0123456789") + std::string(1, '\0') + "end");
    connection.Connect(URI(std::u16string(u"http://a/")), u"", u"");
    std::ostringstream output;
    connection.Read(output);
    EXPECT_EQ(output.str(), std::string("0123456789") + std::string(1, '\0') + "end");
    char rest[4];
    EXPECT_EQ(connection.Read(rest, sizeof rest), 0u);
}

TEST(Connection, AbortComesFromAnotherThread)
{
    BodyConnection connection(nullptr);
    EXPECT_FALSE(connection.IsAborted());
    // The join makes sure that Abort has finished before the flag is checked.
    std::thread([&connection] { connection.Abort(); }).join();
    EXPECT_TRUE(connection.IsAborted());
}

} // namespace
