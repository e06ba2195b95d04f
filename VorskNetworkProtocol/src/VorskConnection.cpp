/*
 * Records a connection's address, hands the opening to vConnect, and copies a body in pieces
 * through the sized Read. An abort travels two ways: as a flag that the checks poll, and as an
 * event descriptor that can wake a waiting thread. Failed checks raise exceptions that carry the
 * address concerned.
 */
#include <VorskNetworkProtocol/VorskConnection.h>
#include <VorskNetworkProtocol/VorskInternetConfig.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>

#include "VorskProtocolErrors.h"

#include <VorskFile/VorskStreamBuffer.h>

#include <VorskBase/VorskBinaryStream.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <memory>

namespace VorskNetwork {

namespace {

// Returned by reference, so it has to outlive the call.
const std::u16string NO_LOCATION;

} // namespace

// Non-blocking, so that the write in Abort cannot hang on a full counter.
Connection::Connection(InternetConfig* config)
    : m_AbortHandle(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_Config(config != nullptr ? config : InternetConfig::GetInstance())
{
}

Connection::~Connection()
{
    if (m_AbortHandle >= 0)
        ::close(m_AbortHandle);
}

void Connection::Abort()
{
    // Set even when no descriptor could be made: polling still sees the abort, only the wake is
    // lost.
    m_Aborted.store(true, std::memory_order_relaxed);
    if (m_AbortHandle >= 0) {
        const std::uint64_t one = 1;
        // The counter only grows: the descriptor stays readable.
        [[maybe_unused]] const ssize_t written = ::write(m_AbortHandle, &one, sizeof one);
    }
}

const std::u16string& Connection::GetDeclaredLocation() const { return NO_LOCATION; }

void Connection::CheckAbortAndDeadline(const std::u16string& address) const
{
    // Tested first, so a connection both aborted and late reports the abort.
    if (IsAborted())
        VORSK_PROTOCOL_THROW(NetworkAbortedException, ProtocolMessages::DOWNLOAD_ABORTED, address);
    if (IsPastDeadline())
        VORSK_PROTOCOL_THROW(NetworkTimeOutException, ProtocolMessages::DOWNLOAD_TIMEOUT, address);
}

void Connection::CheckRedirect(const URI& target) const
{
    // With no check set, a redirect passes.
    if (m_RedirectCheck && !m_RedirectCheck(target))
        VORSK_PROTOCOL_THROW(NetworkRedirectRefusedException, ProtocolMessages::REDIRECT_REFUSED,
                             target.GetUnescapedURI());
}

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
    // A count of 0 ends the copy: with full reads, 150000 bytes go as 65536, 65536 and 18928.
    while (const std::uint32_t count = Read(piece.get(), PIECE_SIZE)) {
        // Checked after the read, so a piece that arrives during an abort is dropped, not written.
        if (IsAborted())
            VORSK_PROTOCOL_THROW(NetworkAbortedException, ProtocolMessages::DOWNLOAD_ABORTED, m_URI.GetUnescapedURI());
        stream.Write(piece.get(), count);
    }
}

} // namespace VorskNetwork
