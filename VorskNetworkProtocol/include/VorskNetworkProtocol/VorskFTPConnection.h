#pragma once
// FTPConnection: ftp addresses through the connection interface;
// CreateConnection makes it for them.
//
// Connect logs in to the address's server with the given credentials
// (anonymously without them; credentials in the address are not used)
// and takes the file's last-modification time (MDTM, UTC; the time of the
// connect when the server gives none). The first Read downloads the whole
// file named by the address's path (in Windows-1252) into a buffer that
// spills to a temporary file of the private temporary directory past
// 8 KiB; every read is then served from it. GetSize is 0 until then.
// Failures are the session's (VorskFTPSession.h): a 550 to the download
// raises NetworkFileNotFoundException (message 1).

#include <VorskNetworkProtocol/VorskConnection.h>
#include <VorskNetworkProtocol/VorskFTPSession.h>

#include <VorskCore/VorskDateTime.h>

#include <cstdint>
#include <memory>
#include <string>

namespace VorskFile {
class DiskBuffer;
}

namespace VorskNetwork {

class FTPConnection : public Connection {
public:
    // Content up to this size stays in memory.
    static constexpr std::uint32_t MEMORY_LIMIT = 8192;

    explicit FTPConnection(InternetConfig* config);
    ~FTPConnection() override;

    void Disconnect() override { m_Session.Disconnect(); }

    const std::u16string& GetContentLocation() const override { return GetURI().GetUnescapedURI(); }
    // Always empty.
    const std::string& GetContentType() const override { return m_NoText; }
    const std::string& GetETag() const override { return m_NoText; }
    const Vorsk::DateTime& GetLastModified() const override { return m_LastModified; }
    // The bytes downloaded: 0 before the first Read.
    std::uint32_t GetSize() const override;
    bool IsConnected() const override { return m_Session.IsConnected(); }
    // The session's time-out (VorskFTPSession.h).
    void SetTimeOut(std::int32_t milliseconds) { m_Session.SetTimeOut(milliseconds); }

    std::uint32_t Read(void* buffer, std::uint32_t size) override;
    // Downloads the whole file into the stream.
    void Read(Vorsk::BinaryStream& stream) override;
    using Connection::Read;

protected:
    void vConnect(const URI& uri, const std::u16string& userName, const std::u16string& password) override;

private:
    FTPSession m_Session;
    std::unique_ptr<VorskFile::DiskBuffer> m_Content;
    Vorsk::DateTime m_LastModified;
    const std::string m_NoText;
};

} // namespace VorskNetwork
