#include <VorskNetworkProtocol/VorskFTPConnection.h>

#include "VorskConnectionRegistry.h"
#include "VorskProtocolText.h"

#include <VorskFile/VorskDiskBuffer.h>

#include <VorskBase/VorskBinaryStream.h>

#include <algorithm>

namespace VorskNetwork {

VORSK_REGISTER_CONNECTION(URI::SCHEME_FTP, FTPConnection)

namespace FTPConnectionDetail {

constexpr std::uint32_t CHUNK_SIZE = 1024;

} // namespace FTPConnectionDetail

FTPConnection::FTPConnection(InternetConfig* config)
    : Connection(config),
      m_Content(std::make_unique<VorskFile::DiskBuffer>(std::string(), FTPConnectionDetail::CHUNK_SIZE, MEMORY_LIMIT))
{
}

FTPConnection::~FTPConnection() = default;

std::uint32_t FTPConnection::GetSize() const { return m_Content->Size(); }

void FTPConnection::vConnect(const URI& uri, const std::u16string& userName, const std::u16string& password)
{
    m_Session.Connect(uri, userName, password);
    m_LastModified = m_Session.GetLastModified(Detail::As1252(GetURI().Path()));
}

void FTPConnection::Read(Vorsk::BinaryStream& stream)
{
    m_Session.Download(Detail::As1252(GetURI().Path()), stream.GetBuffer());
}

std::uint32_t FTPConnection::Read(void* buffer, std::uint32_t size)
{
    if (m_Content->Size() == 0) {
        Vorsk::BinaryStream stream(*m_Content);
        Read(stream);
    }
    return m_Content->Get(buffer, size);
}

} // namespace VorskNetwork
