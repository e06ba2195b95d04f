#pragma once
// LocalConnection: files and folders of this machine through the
// connection interface, for file addresses ("file:///path" and
// "file://localhost/path"); CreateConnection makes it for them.
//
// A file is read as it is. A folder becomes a small HTML page with one
// link per entry (sub-folders and files alike, hidden ones included, in
// byte order of their names), which the crawler follows:
//     <HTML>
//     <BODY>
//     <A HREF="file:///docs/a.txt">file:///docs/a.txt</A><BR>
//     <A HREF="file:///docs/sub">file:///docs/sub</A><BR>
//     </BODY>
//     </HTML>
// each line ended by a line feed, names as the file system holds them
// (UTF-8), except that in the link "%" and '"' are escaped ("%25",
// "%22"), and "&", "<" and ">" are written as entities in link and text,
// so every link reads back to its entry. (A name that ends in "?" does
// not: an address drops an empty query.)
//
// Failures name the local path: a missing path, an address on another
// machine (no network paths) or an entry that is neither file nor folder
// raise NetworkFileNotFoundException (message 1); a file another opener of
// the file library holds exclusively, NetworkFileSharingViolation; a file
// or folder this process may not read, NetworkAccessDenied (both with the
// path as their text). A non-file address raises
// NetworkInvalidURIException (message 7). No failure leaves a file open.
//
// The description: no content type, no entity tag, the last write time,
// and the file's size (4294967295 for a file of 4 GiB or more) or the
// listing's length. The settings and credentials are not used.

#include <VorskNetworkProtocol/VorskConnection.h>

#include <VorskCore/VorskDateTime.h>

#include <cstdint>
#include <memory>
#include <string>

namespace VorskFile {
template <class T>
class CFileT;
}

namespace VorskNetwork {

class LocalConnection : public Connection {
public:
    explicit LocalConnection(InternetConfig* config);
    ~LocalConnection() override;

    void Disconnect() override;

    const std::u16string& GetContentLocation() const override { return GetURI().GetUnescapedURI(); }
    // Always empty.
    const std::string& GetContentType() const override { return m_NoText; }
    const std::string& GetETag() const override { return m_NoText; }
    const Vorsk::DateTime& GetLastModified() const override { return m_LastModified; }
    std::uint32_t GetSize() const override { return m_Size; }
    bool IsConnected() const override { return m_Connected; }

    // 0 at the end, and when not connected.
    std::uint32_t Read(void* buffer, std::uint32_t size) override;
    void Read(Vorsk::BinaryStream& stream) override;
    using Connection::Read;

protected:
    void vConnect(const URI& uri, const std::u16string& userName, const std::u16string& password) override;

private:
    // Writes the listing of `folder` (a UTF-8 path).
    void ReadDirectory(const std::string& folder);

    bool m_Connected = false;
    std::string m_Listing;
    std::size_t m_ListingRead = 0;
    std::uint32_t m_Size = 0;
    bool m_Folder = false;
    Vorsk::DateTime m_LastModified;
    std::unique_ptr<VorskFile::CFileT<std::uint64_t>> m_File;
    const std::string m_NoText;
};

} // namespace VorskNetwork
