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
// thread. The web connections (http, https) see an Abort at once, even in
// the middle of a wait for the server; the others between blocks, if at
// all.
//
// Bounds and checks a caller may give a web connection before Connect:
// - SetDeadline: everything the connection does from then on (connects,
//   requests, redirects, authentication steps, retries, the body's reads)
//   ends by that time; past it the transfer fails with
//   NetworkTimeOutException (message 24), and a Read that was cut by it
//   raises rather than ending the body early;
// - SetRedirectCheck: each redirect's target is shown to the check before
//   a request goes to it; a target it refuses ends the transfer with
//   NetworkRedirectRefusedException (message 37, the target), and nothing
//   is sent there.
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
#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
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
    using Clock = std::chrono::steady_clock;
    // Whether a redirect to the target may be followed.
    using RedirectCheck = std::function<bool(const URI& target)>;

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

    // Where the entity was found: the address of the last request sent (the
    // target of the last redirect followed, else the connected URI), as
    // unescaped text. What the server says of the entity's address
    // (Content-Location) never changes it: see GetDeclaredLocation.
    virtual const std::u16string& GetContentLocation() const = 0;
    // The address the server declared for the entity (its Content-Location,
    // resolved against the request's address), unescaped; empty when it
    // declared none or the connection does not read it. A server may
    // declare anything: a caller compares it with addresses it trusts, and
    // never fetches it on the server's word.
    virtual const std::u16string& GetDeclaredLocation() const;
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

    // Asks a running download to stop; safe from any thread. A wait of a
    // web connection for the server ends at once.
    void Abort();
    const URI& GetURI() const { return m_URI; }

    // The time by which every later step must end (see above); none by
    // default.
    void SetDeadline(Clock::time_point deadline) { m_Deadline = deadline; }
    const std::optional<Clock::time_point>& GetDeadline() const { return m_Deadline; }
    // The check of each redirect's target (see above); none by default:
    // every redirect the protocol follows is followed.
    void SetRedirectCheck(RedirectCheck check) { m_RedirectCheck = std::move(check); }

protected:
    // Null settings stand for the process-wide ones
    // (InternetConfig::GetInstance), whose later changes the connection sees.
    explicit Connection(InternetConfig* config);

    // Opens `uri` (the caller's object, equal to GetURI()): checks the
    // scheme, opens the resource and fills the entity's description.
    virtual void vConnect(const URI& uri, const std::u16string& userName, const std::u16string& password) = 0;

    bool IsAborted() const { return m_Aborted.load(std::memory_order_relaxed); }
    // A descriptor that turns readable at Abort (and stays so), for the
    // waits that watch the server; -1 when the system gave none (an Abort
    // is then seen between waits only).
    int AbortHandle() const { return m_AbortHandle; }
    bool IsPastDeadline() const { return m_Deadline && Clock::now() >= *m_Deadline; }
    // Raises NetworkAbortedException (message 0) after an Abort, and
    // NetworkTimeOutException (message 24) past the deadline, naming
    // `address`.
    void CheckAbortAndDeadline(const std::u16string& address) const;
    // Asks the redirect check about `target`: raises
    // NetworkRedirectRefusedException (message 37) when it refuses.
    void CheckRedirect(const URI& target) const;
    // Writes the rest of the body to `stream` through the byte-area Read,
    // in 64 KiB pieces; an Abort between two pieces raises
    // NetworkAbortedException (message 0, the address).
    void CopyBody(Vorsk::BinaryStream& stream);
    InternetConfig* GetInternetConfig() const { return m_Config; }

private:
    std::atomic<bool> m_Aborted{false};
    // An eventfd, written once by Abort; owned, closed with the connection.
    int m_AbortHandle = -1;
    InternetConfig* m_Config;
    URI m_URI;
    std::optional<Clock::time_point> m_Deadline;
    RedirectCheck m_RedirectCheck;
};

// A new connection for the scheme type, which the caller deletes; null,
// with nothing made, when `noConnection` is true. A scheme type the
// library does not serve raises NetworkSchemeNotSupported, with an empty
// text. Null settings stand for the process-wide ones.
VORSKNETWORKPROTOCOL_EXPORT Connection* CreateConnection(URI::SCHEME_TYPE schemeType, InternetConfig* config, bool noConnection);

} // namespace VorskNetwork
