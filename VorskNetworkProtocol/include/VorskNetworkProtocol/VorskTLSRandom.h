#pragma once
// Random values of the TLS client: NonblockingRng, the system's random
// source (getrandom), and TLSRandom, the 32-byte random of a hello
// message: the time in seconds since 1970 UTC and 28 random bytes.

#include <array>
#include <cstdint>
#include <string>

namespace VorskNetwork {

class NonblockingRng {
public:
    // Raises NetworkException "NonblockingRng: CryptAcquireContext failed"
    // when the system has no random source.
    NonblockingRng();
    NonblockingRng(const NonblockingRng&) = delete;
    NonblockingRng& operator=(const NonblockingRng&) = delete;

    // Fills `size` bytes; raises NetworkException "NonblockingRng:
    // CryptGenRandom failed" when the source cannot give them.
    void Fill(void* buffer, std::size_t size);
};

class TLSRandom {
public:
    static constexpr std::size_t RANDOM_BYTES = 28;
    static constexpr std::size_t WIRE_SIZE = 4 + RANDOM_BYTES;

    // The time now and 28 bytes of a fresh NonblockingRng.
    TLSRandom();
    TLSRandom(std::uint32_t time, const std::array<std::uint8_t, RANDOM_BYTES>& bytes);
    virtual ~TLSRandom();
    TLSRandom(const TLSRandom&) = default;
    TLSRandom& operator=(const TLSRandom&) = default;

    std::uint32_t GetTime() const { return m_Time; }
    const std::array<std::uint8_t, RANDOM_BYTES>& GetRandomBytes() const { return m_Bytes; }
    // The time as 4 bytes big-endian, then the 28 bytes.
    std::string WireForm() const;

private:
    std::uint32_t m_Time = 0;
    std::array<std::uint8_t, RANDOM_BYTES> m_Bytes{};
};

} // namespace VorskNetwork
