#include <VorskNetworkProtocol/VorskConnection.h>
#include <VorskNetworkProtocol/VorskInternetConfig.h>

#include <VorskFile/VorskStreamBuffer.h>

#include <VorskBase/VorskBinaryStream.h>

namespace VorskNetwork {

Connection::Connection(InternetConfig* config)
    : m_Config(config != nullptr ? config : InternetConfig::GetInstance())
{
}

Connection::~Connection() = default;

void Connection::Connect(const URI& uri, const std::u16string& userName, const std::u16string& password)
{
    if (&uri != &m_URI)
        m_URI = uri;
    vConnect(uri, userName, password);
}

std::int32_t Connection::GetLastStatusCode() const { return 0; }

void Connection::Read(std::ostream& stream)
{
    VorskFile::OStreamBuffer buffer(stream);
    Vorsk::BinaryStream binaryStream(buffer);
    Read(binaryStream);
}

} // namespace VorskNetwork
