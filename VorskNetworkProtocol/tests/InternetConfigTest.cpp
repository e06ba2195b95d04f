// The Internet settings: values, the process-wide instance, the proxy
// exclusions and the stream form.

#include "VorskTestSupport.h"

#include <VorskNetworkProtocol/VorskInternetConfig.h>

#include <VorskNetworkHelper/VorskURI.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace VorskNetwork;
using Vorsk::Testing::Bytes;
using Vorsk::Testing::Hex;
using Vorsk::Testing::Utf8;

std::string Written(const InternetConfig& config)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << config;
    return buffer.Bytes();
}

void ReadInto(const std::string& bytes, InternetConfig& config)
{
    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream stream(buffer);
    stream >> config;
}

// Restores the process-wide settings a test changes.
class ProcessSettings {
public:
    ProcessSettings() : m_Saved(*InternetConfig::GetInstance()) {}
    ~ProcessSettings() { InternetConfig::SetInstance(m_Saved); }

private:
    InternetConfig m_Saved;
};

TEST(InternetConfig, ConstructionAndProcessDefaults)
{
    const InternetConfig config(u"Kyto", u"proxy.lan", 3128, u"crawler", u"secret", 30);
    EXPECT_EQ(Utf8(config.AgentName()), "Kyto");
    EXPECT_EQ(Utf8(config.ProxyServer()), "proxy.lan");
    EXPECT_EQ(config.ProxyPort(), 3128);
    EXPECT_EQ(Utf8(config.ProxyUserName()), "crawler");
    EXPECT_EQ(Utf8(config.ProxyPassword()), "secret");
    EXPECT_EQ(config.ConnectionTimeout(), 30);
    EXPECT_TRUE(config.CookiesPath().empty());
    EXPECT_FALSE(config.HasFormAuthentication());
    EXPECT_TRUE(config.ProxyExclusions().empty());
    EXPECT_EQ(config.FTPConnectionMode(), FTP_CONNECTION_ACTIVE);
    EXPECT_EQ(FTP_CONNECTION_ACTIVE, 0);

    const InternetConfig* process = InternetConfig::GetInstance();
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(process, InternetConfig::GetInstance());
    EXPECT_EQ(Utf8(process->AgentName()), "VorskAgent");
    EXPECT_EQ(process->ConnectionTimeout(), 10);
    EXPECT_EQ(Written(*process), Written(InternetConfig(u"VorskAgent", u"", 0, u"", u"", 10)));
    EXPECT_EQ(Utf8(process->GenericAgentName()), "Mozilla/4.0 (compatible; MSIE 5.0; Windows 95) VorskAgent");
}

TEST(InternetConfig, GenericAgentNameOfAnEmptyAgentIsThePrefix)
{
    const InternetConfig config(u"", u"", 0, u"", u"", 10);
    EXPECT_EQ(Utf8(config.GenericAgentName()), "Mozilla/4.0 (compatible; MSIE 5.0; Windows 95) ");
}

TEST(InternetConfig, SettersAndFormAuthentication)
{
    InternetConfig config(u"a", u"", 0, u"", u"", 10);
    config.AgentName(u"b");
    config.ConnectionTimeout(5);
    config.CookiesPath("/var/lib/kyto/cookies");
    config.FormAuthentication(u"http://intranet/login", u"user=a");
    config.ProxyServer(u"p");
    config.ProxyPort(8080);
    config.ProxyUserName(u"u");
    config.ProxyPassword(u"w");
    config.ProxyExclusions({u"*.lan"});
    config.FTPConnectionMode(FTP_CONNECTION_PASSIVE);
    EXPECT_EQ(Utf8(config.AgentName()), "b");
    EXPECT_EQ(config.ConnectionTimeout(), 5);
    EXPECT_EQ(config.CookiesPath(), "/var/lib/kyto/cookies");
    EXPECT_TRUE(config.HasFormAuthentication());
    EXPECT_EQ(Utf8(config.FormAuthenticationURI()), "http://intranet/login");
    EXPECT_EQ(Utf8(config.FormAuthenticationData()), "user=a");
    EXPECT_EQ(config.ProxyPort(), 8080);
    EXPECT_EQ(config.ProxyExclusions(), std::vector<std::u16string>{u"*.lan"});
    EXPECT_EQ(config.FTPConnectionMode(), FTP_CONNECTION_PASSIVE);

    const InternetConfig copy(config);
    EXPECT_EQ(Written(copy), Written(config));
    InternetConfig assigned(u"", u"", 0, u"", u"", 0);
    assigned = config;
    EXPECT_EQ(Written(assigned), Written(config));
}

TEST(InternetConfig, SetInstanceCopiesEveryField)
{
    const ProcessSettings restore;
    InternetConfig config(u"Crawler", u"proxy", 3128, u"u", u"p", 20);
    config.CookiesPath("c");
    config.FormAuthentication(u"f", u"d");
    config.ProxyExclusions({u"x", u"y"});
    config.FTPConnectionMode(FTP_CONNECTION_PASSIVE);
    InternetConfig* process = InternetConfig::GetInstance();
    InternetConfig::SetInstance(config);
    EXPECT_EQ(InternetConfig::GetInstance(), process);
    EXPECT_EQ(Written(*process), Written(config));
    InternetConfig::SetInstance(*process);
    EXPECT_EQ(Written(*process), Written(config));
}

// ---- Proxy exclusions --------------------------------------------------------

struct ExclusionCase {
    const char16_t* exclusion;
    const char16_t* address;
    bool excluded;
};

TEST(InternetConfig, ProxyExclusionPatterns)
{
    const ExclusionCase cases[] = {
        // Blanks and one final "/" go; case is ignored.
        {u"  intranet/  ", u"http://INTRANET/", true},
        {u"  intranet/  ", u"http://intranet2/", false},
        {u"intranet", u"http://intranet:8080/a/b?q", true},
        // Wildcards.
        {u"*.lan", u"http://build.lan/", true},
        {u"*.lan", u"http://b.lan2/", false},
        {u"*.verylongsuffix", u"http://a.b/", false},
        {u"build*", u"http://Build7/", true},
        {u"build*", u"http://rebuild7/", false},
        {u"a*c*e", u"http://abcde/", true},
        {u"a*c*e", u"http://aecb/", false},
        {u"a**e", u"http://ae/", true},
        {u"*", u"http://anything.example/", true},
        {u"*intra*", u"http://my.intranet.lan/", true},
        // Segments follow one another: no overlap.
        {u"ab*bc", u"http://abc/", false},
        {u"ab*bc", u"http://abbc/", true},
        {u"a*b*b", u"http://ab/", false},
        // A scheme before "//" must be the address's.
        {u"http://intra*", u"http://intranet/", true},
        {u"http://intra*", u"ftp://intranet/", false},
        {u"HTTP://intra*", u"http://intranet/", true},
        {u"https://intra*", u"http://intranet/", false},
        {u"http://intra*", u"https://intranet/", false},
        {u"ftp://", u"ftp://any.host/", true},
        {u"ftp://", u"http://any.host/", false},
        // Nothing to match with.
        {u"   ", u"http://intranet/", false},
        {u"", u"http://intranet/", false},
    };
    for (const ExclusionCase& test : cases) {
        InternetConfig config(u"", u"proxy.lan", 3128, u"", u"", 10);
        config.ProxyExclusions({test.exclusion});
        EXPECT_EQ(config.IsURIExcludedFromProxy(URI(std::u16string(test.address))), test.excluded)
            << "'" << Utf8(test.exclusion) << "' against " << Utf8(test.address);
    }
}

TEST(InternetConfig, ProxyExclusionsInListOrderAndWithoutAProxy)
{
    const URI intranet(std::u16string(u"http://intranet/"));
    InternetConfig config(u"", u"", 0, u"", u"", 10);
    // No proxy server: every address goes direct.
    EXPECT_TRUE(config.IsURIExcludedFromProxy(intranet));
    config.ProxyExclusions({u"other"});
    EXPECT_TRUE(config.IsURIExcludedFromProxy(intranet));

    config.ProxyServer(u"proxy.lan");
    EXPECT_FALSE(config.IsURIExcludedFromProxy(intranet));
    config.ProxyExclusions({u"  ", u"*.lan", u"intra*"});
    EXPECT_TRUE(config.IsURIExcludedFromProxy(intranet));
    config.ProxyExclusions({});
    EXPECT_FALSE(config.IsURIExcludedFromProxy(intranet));
}

// ---- Stream form --------------------------------------------------------------

TEST(InternetConfig, StreamFormByteForByte)
{
    InternetConfig config(u"A", u"p", 0x0102, u"u", u"", -1);
    config.CookiesPath("c");
    config.ProxyExclusions({u"x"});
    config.FTPConnectionMode(FTP_CONNECTION_PASSIVE);
    EXPECT_EQ(Hex(Written(config)),
              Hex(Bytes({0x01, 0x00, 'A', 0x00,                         // agent name
                         0xFF, 0xFF, 0xFF, 0xFF,                        // time-out
                         0x01, 0x00, 'c',                               // cookies path
                         0x00, 0x00,                                    // form URI
                         0x00, 0x00,                                    // form data
                         0x01, 0x00, 'p', 0x00,                         // proxy server
                         0x02, 0x01, 0x00, 0x00,                        // proxy port
                         0x01, 0x00, 'u', 0x00,                         // proxy user
                         0x00, 0x00,                                    // proxy password
                         0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 'x', 0x00, // exclusions
                         0x01, 0x00, 0x00, 0x00})));                    // FTP mode
}

TEST(InternetConfig, StreamRoundTripWithALongAgentName)
{
    InternetConfig config(std::u16string(70000, u'a'), u"proxy", 8080, u"user", u"password", 25);
    config.CookiesPath("cookies");
    config.FormAuthentication(u"http://intranet/login", u"name=x");
    config.ProxyExclusions({u"*.lan", u"intranet"});
    config.FTPConnectionMode(FTP_CONNECTION_PASSIVE);
    const std::string bytes = Written(config);
    // The agent name's length does not fit 16 bits: 0xFFFF, then 32 bits.
    EXPECT_EQ(Hex(bytes.substr(0, 6)), Hex(Bytes({0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})));

    InternetConfig read(u"", u"", 0, u"", u"", 0);
    ReadInto(bytes, read);
    EXPECT_EQ(read.AgentName().size(), 70000u);
    EXPECT_EQ(read.ProxyExclusions().size(), 2u);
    EXPECT_EQ(Written(read), bytes);
}

TEST(InternetConfig, AStreamCutShortLeavesTheTargetUnchanged)
{
    InternetConfig config(u"Crawler", u"proxy", 8080, u"user", u"password", 25);
    config.ProxyExclusions({u"*.lan", u"intranet", u"build*"});
    const std::string bytes = Written(config);
    const InternetConfig original(u"Original", u"", 0, u"", u"", 10);
    const std::string before = Written(original);
    // Every cut, those inside the exclusion list among them.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        InternetConfig target(original);
        EXPECT_THROW(ReadInto(bytes.substr(0, cut), target), Vorsk::BinaryStreamGetEOFException) << "cut at " << cut;
        EXPECT_EQ(Written(target), before) << "cut at " << cut;
    }
}

} // namespace
