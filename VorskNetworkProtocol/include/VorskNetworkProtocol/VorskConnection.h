#pragma once
// Connection: the one download interface of the network protocol library.
//
// A caller asks CreateConnection for the connection that serves a URI's
// scheme, connects it to the URI with a user name and a password, reads the
// entity's description (content type, size, last-modified time, entity tag,
// content location, status code) and its body, and deletes it:
//
//     std::unique_ptr<Connection> connection(CreateConnection(uri.SchemeType(), &settings, false));
//     connection->Connect(uri, user, password);
//     connection->Read(stream);
//
// The getters are valid after a successful Connect. Connect may be called
// again on the same connection: it replaces the stored URI and opens afresh.
// One thread uses a connection at a time; only Abort may come from another
// thread, and only the connections that download in blocks (the socket HTTP
// client) look at it, between blocks.
//
// Which class serves which scheme:
//     ftp    FTPConnection   the library's FTP client
//     http   HTTPProtocol    the library's HTTP client over its own sockets
//     https  HTTPConnection  HTTP over the platform's Internet library
//     file   LocalConnection files and folders of the file system
// Each registers itself with the factory from its own source
// (VORSK_REGISTER_CONNECTION, "VorskConnectionRegistry.h"); every other
// scheme type raises NetworkSchemeNotSupported.

#include <VorskNetworkProtocol/VorskNetworkProtocolExport.h>

#include <VorskNetworkHelper/VorskURI.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <VorskCore/VorskDateTime.h>

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace VorskNetwork {

class InternetConfig;

// How the next Connect asks for the entity. A connection without such
// choices ignores them.
struct RequestChoices {
    // The body is wanted: the entity is asked for at once (one GET), not its
    // description first (a HEAD, then the GET at the first Read).
    bool BodyWanted = false;
    // The validators of a copy the caller holds (zero, empty: none). With
    // either, the request is conditional: a server that finds the entity
    // unchanged answers 304 (Not Modified), Connect succeeds with
    // GetLastStatusCode 304, and no body follows.
    Vorsk::DateTime IfModifiedSince;
    std::string IfNoneMatch;

    bool IsConditional() const { return IfModifiedSince != Vorsk::DateTime() || !IfNoneMatch.empty(); }
};

class VORSKNETWORKPROTOCOL_EXPORT Connection {
public:
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    // Never deletes the settings.
    virtual ~Connection();

    // Stores a copy of `uri` (unless it is the connection's own) and opens
    // it through vConnect, which fills the entity's description or throws.
    // A failed Connect keeps the new URI. Connections that need no
    // credentials ignore them.
    virtual void Connect(const URI& uri, const std::u16string& userName, const std::u16string& password);
    // Releases what Connect opened.
    virtual void Disconnect() = 0;
    // Kept for every later Connect.
    virtual void Choose(const RequestChoices& choices);

    // Where the entity was found: the target of the last redirect followed,
    // else the connected URI's unescaped text.
    virtual const std::u16string& GetContentLocation() const = 0;
    virtual const std::string& GetContentType() const = 0;
    virtual const std::string& GetETag() const = 0;
    virtual const Vorsk::DateTime& GetLastModified() const = 0;
    // Bytes; 0 when the server did not say.
    virtual std::uint32_t GetSize() const = 0;
    virtual bool IsConnected() const = 0;
    // The protocol's status of the last exchange; 0 for connections that
    // have none.
    virtual std::int32_t GetLastStatusCode() const;

    // Copies up to `size` bytes of the body into `buffer`; 0 at its end.
    virtual std::uint32_t Read(void* buffer, std::uint32_t size) = 0;
    // Writes the rest of the body to `stream`.
    virtual void Read(Vorsk::BinaryStream& stream) = 0;
    // Writes the rest of the body to a standard output stream, through the
    // binary-stream Read. A class that overrides Read brings this one back
    // with `using Connection::Read;`.
    void Read(std::ostream& stream);

    // Asks a running download to stop; safe from any thread.
    void Abort() { m_Aborted.store(true, std::memory_order_relaxed); }
    const URI& GetURI() const { return m_URI; }

protected:
    // Null settings stand for the process-wide ones
    // (InternetConfig::GetInstance), whose later changes the connection sees.
    explicit Connection(InternetConfig* config);

    // Opens `uri` (the caller's object, equal to GetURI()): checks the
    // scheme, opens the resource and fills the entity's description.
    virtual void vConnect(const URI& uri, const std::u16string& userName, const std::u16string& password) = 0;

    bool IsAborted() const { return m_Aborted.load(std::memory_order_relaxed); }
    // Writes the rest of the body to `stream` through the byte-area Read,
    // in 64 KiB pieces; an Abort between two pieces raises
    // NetworkAbortedException (message 0, the address).
    void CopyBody(Vorsk::BinaryStream& stream);
    InternetConfig* GetInternetConfig() const { return m_Config; }

private:
    std::atomic<bool> m_Aborted{false};
    InternetConfig* m_Config;
    URI m_URI;
};

// A new connection for the scheme type, which the caller deletes; null,
// with nothing made, when `noConnection` is true. A scheme type the
// library does not serve raises NetworkSchemeNotSupported, with an empty
// text. Null settings stand for the process-wide ones.
VORSKNETWORKPROTOCOL_EXPORT Connection* CreateConnection(URI::SCHEME_TYPE schemeType, InternetConfig* config, bool noConnection);

} // namespace VorskNetwork
