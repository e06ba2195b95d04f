#pragma once
// The header fields of HTTP/1.1 messages that the socket HTTP client reads
// or writes, in the standard's four groups: general, entity, request and
// response. A request header holds a general and an entity header, and so
// does a response header. Texts are the wire's 8-bit bytes; fields the
// client never uses are not kept.
//
// Writing a request header (operator<<) gives, in this order, each as
// "Name: value" CR LF: Accept (when set), Connection ("Close" when unset),
// Proxy-Connection (when set), Date (always, local time,
// "%Y/%m/%d %H:%M:%S"), then Authorization, Host, Proxy-Authorization and
// User-Agent (each when set), and the empty line. CR and LF inside a value
// go out as blanks, so no value can add a header line.
//
// Reading response header lines (operator>>) follows the lenient rules of
// ParseHeaderLines below; nothing in the text raises an exception.

#include <VorskNetworkProtocol/VorskNetworkProtocolExport.h>

#include <VorskCore/VorskDateTime.h>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace VorskNetwork {

class VORSKNETWORKPROTOCOL_EXPORT HTTPGeneralHeader {
public:
    // Date is the current time.
    HTTPGeneralHeader();
    virtual ~HTTPGeneralHeader();

    const std::string& Connection() const { return m_Connection; }
    void Connection(const std::string& value) { m_Connection = value; }
    const std::string& ProxyConnection() const { return m_ProxyConnection; }
    void ProxyConnection(const std::string& value) { m_ProxyConnection = value; }
    const Vorsk::DateTime& Date() const { return m_Date; }
    void Date(const Vorsk::DateTime& value) { m_Date = value; }
    const std::string& TransferEncoding() const { return m_TransferEncoding; }
    void TransferEncoding(const std::string& value) { m_TransferEncoding = value; }

private:
    std::string m_Connection;
    std::string m_ProxyConnection;
    Vorsk::DateTime m_Date;
    std::string m_TransferEncoding;
};

class VORSKNETWORKPROTOCOL_EXPORT HTTPEntityHeader {
public:
    // A length of -1 means that the message gave none.
    static constexpr std::int32_t NO_CONTENT_LENGTH = -1;

    HTTPEntityHeader();
    virtual ~HTTPEntityHeader();

    // Lengths from 2 GiB up are kept as their unsigned 32-bit value; read
    // them as unsigned.
    std::int32_t ContentLength() const { return m_ContentLength; }
    void ContentLength(std::int32_t value) { m_ContentLength = value; }
    const std::string& ContentLocation() const { return m_ContentLocation; }
    void ContentLocation(const std::string& value) { m_ContentLocation = value; }
    // The media type: Content-Type up to its first ";".
    const std::string& ContentType() const { return m_ContentType; }
    void ContentType(const std::string& value) { m_ContentType = value; }
    // The parameters: what follows that ";", leading blanks skipped.
    const std::string& ContentTypeInfo() const { return m_ContentTypeInfo; }
    void ContentTypeInfo(const std::string& value) { m_ContentTypeInfo = value; }
    const std::string& Expires() const { return m_Expires; }
    void Expires(const std::string& value) { m_Expires = value; }
    // 0 (the epoch) until a message sets it.
    const Vorsk::DateTime& LastModified() const { return m_LastModified; }
    void LastModified(const Vorsk::DateTime& value) { m_LastModified = value; }

private:
    std::int32_t m_ContentLength = NO_CONTENT_LENGTH;
    std::string m_ContentLocation;
    std::string m_ContentType;
    std::string m_ContentTypeInfo;
    std::string m_Expires;
    Vorsk::DateTime m_LastModified;
};

class VORSKNETWORKPROTOCOL_EXPORT HTTPRequestHeader {
public:
    // Accept is "*/*"; everything else is empty.
    HTTPRequestHeader();
    virtual ~HTTPRequestHeader();

    const std::string& Accept() const { return m_Accept; }
    void Accept(const std::string& value) { m_Accept = value; }
    const std::string& Authorization() const { return m_Authorization; }
    void Authorization(const std::string& value) { m_Authorization = value; }
    const std::string& Host() const { return m_Host; }
    void Host(const std::string& value) { m_Host = value; }
    const std::string& ProxyAuthorization() const { return m_ProxyAuthorization; }
    void ProxyAuthorization(const std::string& value) { m_ProxyAuthorization = value; }
    const std::string& UserAgent() const { return m_UserAgent; }
    void UserAgent(const std::string& value) { m_UserAgent = value; }
    // The validators of a copy the client holds (RFC 9110, 13.1): sent as
    // If-Modified-Since (an HTTP date) when not zero, If-None-Match when
    // not empty.
    const Vorsk::DateTime& IfModifiedSince() const { return m_IfModifiedSince; }
    void IfModifiedSince(const Vorsk::DateTime& value) { m_IfModifiedSince = value; }
    const std::string& IfNoneMatch() const { return m_IfNoneMatch; }
    void IfNoneMatch(const std::string& value) { m_IfNoneMatch = value; }

    HTTPGeneralHeader& General() { return m_General; }
    const HTTPGeneralHeader& General() const { return m_General; }
    HTTPEntityHeader& Entity() { return m_Entity; }
    const HTTPEntityHeader& Entity() const { return m_Entity; }

    // Appends the header lines and the empty line that ends them (the text
    // operator<< writes).
    void AppendTo(std::string& text) const;

private:
    std::string m_Accept;
    std::string m_Authorization;
    std::string m_Host;
    std::string m_ProxyAuthorization;
    std::string m_UserAgent;
    Vorsk::DateTime m_IfModifiedSince;
    std::string m_IfNoneMatch;
    HTTPGeneralHeader m_General;
    HTTPEntityHeader m_Entity;
};

class VORSKNETWORKPROTOCOL_EXPORT HTTPResponseHeader {
public:
    HTTPResponseHeader();
    virtual ~HTTPResponseHeader();

    const std::string& ETag() const { return m_ETag; }
    void ETag(const std::string& value) { m_ETag = value; }
    const std::string& Location() const { return m_Location; }
    void Location(const std::string& value) { m_Location = value; }
    // Every Proxy-Authenticate line of the response, joined with ",".
    const std::string& ProxyAuthenticate() const { return m_ProxyAuthenticate; }
    void ProxyAuthenticate(const std::string& value) { m_ProxyAuthenticate = value; }
    const std::string& Server() const { return m_Server; }
    void Server(const std::string& value) { m_Server = value; }
    // Every WWW-Authenticate line of the response, joined with ",".
    const std::string& WWWAuthenticate() const { return m_WWWAuthenticate; }
    void WWWAuthenticate(const std::string& value) { m_WWWAuthenticate = value; }

    HTTPGeneralHeader& General() { return m_General; }
    const HTTPGeneralHeader& General() const { return m_General; }
    HTTPEntityHeader& Entity() { return m_Entity; }
    const HTTPEntityHeader& Entity() const { return m_Entity; }

private:
    std::string m_ETag;
    std::string m_Location;
    std::string m_ProxyAuthenticate;
    std::string m_Server;
    std::string m_WWWAuthenticate;
    HTTPGeneralHeader m_General;
    HTTPEntityHeader m_Entity;
};

// Writes the request header (see the top of this file).
VORSKNETWORKPROTOCOL_EXPORT std::ostream& operator<<(std::ostream& stream, const HTTPRequestHeader& header);

// Reads header lines, without the status line and the final empty line,
// into `header`:
// - A line ends at CR or LF; runs of line ends separate lines. A line
//   without ":" is ignored, and so are folded continuation lines.
// - The name is everything before the first ":", untrimmed, compared
//   without case: "Content-Length " matches nothing. The value starts at
//   the first character after the colon that is not a blank and runs to
//   the line end; it may be empty. A last line with nothing but blanks
//   after its colon changes nothing.
// - Known names: Content-Length (the leading decimal number, blanks and a
//   sign allowed; 0 without digits; a value outside 0..4294967294 is no
//   length), Content-Location, Content-Type (split into the media type and
//   its parameters), Expires, Last-Modified, Connection, Proxy-Connection,
//   Date, Transfer-Encoding, Location, Proxy-Authenticate, Server,
//   WWW-Authenticate, ETag. A later line replaces the value, except that
//   the authentication challenges are joined with ",". A date the date
//   grammar rejects leaves the field as it was.
VORSKNETWORKPROTOCOL_EXPORT void ParseHeaderLines(std::string_view text, HTTPResponseHeader& header);

// The HTTP date of a moment (RFC 9110, 5.6.7: "Sun, 06 Nov 1994 08:49:37
// GMT"), whatever the process's locale.
VORSKNETWORKPROTOCOL_EXPORT std::string FormatHTTPDate(const Vorsk::DateTime& date);
VORSKNETWORKPROTOCOL_EXPORT const std::string& operator>>(const std::string& text, HTTPResponseHeader& header);

} // namespace VorskNetwork
