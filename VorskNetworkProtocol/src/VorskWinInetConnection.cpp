#include <VorskNetworkProtocol/VorskWinInetConnection.h>

#include "VorskCurlTransfer.h"
#include "VorskProtocolErrors.h"
#include "VorskProtocolText.h"

#include <VorskNetworkProtocol/VorskInternetConfig.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>

#include <algorithm>
#include <chrono>

namespace VorskNetwork {

WinInetConnection::WinInetConnection(InternetConfig* config) : Connection(config) {}

WinInetConnection::~WinInetConnection() { Detail::Wipe(m_Password); }

void WinInetConnection::SetTimeLimit(std::int32_t milliseconds) { m_TimeLimit = std::max(milliseconds, 1000); }

void WinInetConnection::Disconnect()
{
    vDisconnect();
    m_Session.reset();
}

void WinInetConnection::SetConnectionOptions(Detail::CurlTransfer& session) const
{
    CURL* handle = session.Easy();
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_TimeLimit));
    // A body that brings no byte for the time limit ends with a time-out;
    // curl's low-speed limit stays as a backstop for the waits that Read
    // does not time (an average below one byte a second over the limit).
    session.SetStallLimit(std::chrono::milliseconds(m_TimeLimit));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>((m_TimeLimit + 999) / 1000));
}

void WinInetConnection::vConnect(const URI& /*uri*/, const std::u16string& userName, const std::u16string& password)
{
    // A new connect starts from a closed connection and a new session.
    Disconnect();
    m_UserName = userName;
    Detail::Wipe(m_Password);
    m_Password = password;

    const std::string agent = Detail::As1252(GetInternetConfig()->GenericAgentName());
    auto session = std::make_unique<Detail::CurlTransfer>();
    if (!session->IsOpen())
        VORSK_PROTOCOL_THROW(NetworkInternetNotFoundException, ProtocolMessages::NO_INTERNET);
    curl_easy_setopt(session->Easy(), CURLOPT_USERAGENT, agent.c_str());
    SetConnectionOptions(*session);
    m_Session = std::move(session);
    vConnectURI();
}

} // namespace VorskNetwork
