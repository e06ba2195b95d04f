#include <VorskNetworkProtocol/VorskConnection.h>
#include <VorskNetworkProtocol/VorskInternetConfig.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>

#include "VorskProtocolErrors.h"

#include <VorskFile/VorskStreamBuffer.h>

#include <VorskBase/VorskBinaryStream.h>

#include <memory>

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

void Connection::Choose(const RequestChoices&) {}

void Connection::Read(std::ostream& stream)
{
    VorskFile::OStreamBuffer buffer(stream);
    Vorsk::BinaryStream binaryStream(buffer);
    Read(binaryStream);
}

void Connection::CopyBody(Vorsk::BinaryStream& stream)
{
    constexpr std::uint32_t PIECE_SIZE = 64 * 1024;
    const std::unique_ptr<char[]> piece(new char[PIECE_SIZE]);
    while (const std::uint32_t count = Read(piece.get(), PIECE_SIZE)) {
        if (IsAborted())
            VORSK_PROTOCOL_THROW(NetworkAbortedException, ProtocolMessages::DOWNLOAD_ABORTED, m_URI.GetUnescapedURI());
        stream.Write(piece.get(), count);
    }
}

} // namespace VorskNetwork
