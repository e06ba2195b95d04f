#include <VorskNetworkProtocol/VorskInternetConfig.h>

#include <VorskBase/VorskBinaryStream.h>

namespace VorskNetwork {

const std::u16string InternetConfig::GENERIC_AGENT_PREFIX = u"Mozilla/4.0 (compatible; MSIE 5.0; Windows 95) ";

namespace {

// The process-wide settings, made when the library loads.
InternetConfig g_ProcessSettings(u"VorskAgent", u"", 0, u"", u"", 10);

} // namespace

InternetConfig::InternetConfig(const std::u16string& agentName, const std::u16string& proxyServer,
                               std::int32_t proxyPort, const std::u16string& proxyUserName,
                               const std::u16string& proxyPassword, std::int32_t connectionTimeout)
    : m_AgentName(agentName),
      m_ConnectionTimeout(connectionTimeout),
      m_ProxyServer(proxyServer),
      m_ProxyPort(proxyPort),
      m_ProxyUserName(proxyUserName),
      m_ProxyPassword(proxyPassword)
{
}

InternetConfig::~InternetConfig() = default;

InternetConfig* InternetConfig::GetInstance() { return &g_ProcessSettings; }

void InternetConfig::SetInstance(const InternetConfig& config)
{
    if (&config != &g_ProcessSettings)
        g_ProcessSettings = config;
}

std::u16string InternetConfig::GenericAgentName() const { return GENERIC_AGENT_PREFIX + m_AgentName; }

void InternetConfig::FormAuthentication(const std::u16string& uri, const std::u16string& data)
{
    m_FormAuthenticationURI = uri;
    m_FormAuthenticationData = data;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const InternetConfig& config)
{
    return stream << config.m_AgentName << config.m_ConnectionTimeout << config.m_CookiesPath
                  << config.m_FormAuthenticationURI << config.m_FormAuthenticationData << config.m_ProxyServer
                  << config.m_ProxyPort << config.m_ProxyUserName << config.m_ProxyPassword
                  << config.m_ProxyExclusions << config.m_FTPConnectionMode;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, InternetConfig& config)
{
    // Read into a copy, so that a stream that ends early changes nothing.
    InternetConfig read(config);
    stream >> read.m_AgentName >> read.m_ConnectionTimeout >> read.m_CookiesPath >> read.m_FormAuthenticationURI >>
        read.m_FormAuthenticationData >> read.m_ProxyServer >> read.m_ProxyPort >> read.m_ProxyUserName >>
        read.m_ProxyPassword >> read.m_ProxyExclusions >> read.m_FTPConnectionMode;
    config = std::move(read);
    return stream;
}

} // namespace VorskNetwork
