/*
 * Draws random bytes from the system's getrandom call and builds the TLS random value, a 32-bit
 * time followed by those bytes. A value is either drawn fresh or made from given parts, and
 * WireForm lays out both alike for the key derivations.
 */
#include <VorskNetworkProtocol/VorskTLSRandom.h>

#include <VorskNetworkHelper/VorskNetworkExceptions.h>

#include <VorskCore/VorskDateTime.h>

#include <sys/random.h>

#include <cerrno>

namespace VorskNetwork {

NonblockingRng::NonblockingRng()
{
    // A zero-length request tells whether the system has the call at all.
    if (::getrandom(nullptr, 0, GRND_NONBLOCK) < 0 && errno == ENOSYS)
        throw NetworkException(u"NonblockingRng: CryptAcquireContext failed");
}

void NonblockingRng::Fill(void* buffer, std::size_t size)
{
    auto* next = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        // With flags 0 the call may block until the kernel's generator is seeded. It may also
        // return fewer bytes than asked for, hence the loop.
        const ssize_t count = ::getrandom(next, size, 0);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw NetworkException(u"NonblockingRng: CryptGenRandom failed");
        }
        next += count;
        size -= static_cast<std::size_t>(count);
    }
}

TLSRandom::TLSRandom() : m_Time(static_cast<std::uint32_t>(Vorsk::DateTime::GetCurrentDateTime().UTCTime()))
{
    NonblockingRng().Fill(m_Bytes.data(), m_Bytes.size());
}

TLSRandom::TLSRandom(std::uint32_t time, const std::array<std::uint8_t, RANDOM_BYTES>& bytes)
    : m_Time(time), m_Bytes(bytes)
{
}

TLSRandom::~TLSRandom() = default;

std::string TLSRandom::WireForm() const
{
    std::string wire;
    wire.reserve(WIRE_SIZE);
    // Most significant byte first, whatever the host's order: 0x01020304 is written as 01 02 03
    // 04.
    for (int shift = 24; shift >= 0; shift -= 8)
        wire.push_back(static_cast<char>((m_Time >> shift) & 0xFF));
    wire.append(reinterpret_cast<const char*>(m_Bytes.data()), m_Bytes.size());
    return wire;
}

} // namespace VorskNetwork
