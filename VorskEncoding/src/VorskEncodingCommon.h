#pragma once
// Helpers shared by the library's sources: block-wise reading of a source
// buffer, wiped byte blocks for secrets, and the library's errors.

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskMessageInfo.h>
#include <VorskEncoding/VorskEncodingExceptions.h>
#include <VorskEncoding/VorskEncodingMessageIds.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VorskEncoding::Detail {

// Bytes read from a source per step of a streaming codec.
inline constexpr std::uint32_t READ_BLOCK_SIZE = 4096;

// Calls `step(bytes, count)` for each block read from `source`, from its read
// position until Get delivers nothing.
template <class Step>
void ForEachBlock(Vorsk::BinaryStreamBuf& source, Step&& step)
{
    std::uint8_t block[READ_BLOCK_SIZE];
    for (;;) {
        const std::uint32_t count = source.Get(block, sizeof block);
        if (count == 0)
            return;
        step(static_cast<const std::uint8_t*>(block), count);
    }
}

// An output staging area: bytes gather here and go to the target with Write
// (so a short put raises the base library's error) whenever it fills.
class Output {
public:
    explicit Output(Vorsk::BinaryStreamBuf& target) : m_Target(target) {}
    ~Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void Put(std::uint8_t byte)
    {
        m_Bytes[m_Count++] = byte;
        if (m_Count == sizeof m_Bytes)
            Flush();
    }
    void Put(const char* text, std::uint32_t count)
    {
        for (std::uint32_t i = 0; i < count; ++i)
            Put(static_cast<std::uint8_t>(text[i]));
    }
    // Sends what has gathered; the owner calls it once at the end.
    void Flush()
    {
        if (m_Count != 0)
            m_Target.Write(m_Bytes, m_Count);
        m_Count = 0;
    }

private:
    Vorsk::BinaryStreamBuf& m_Target;
    std::uint8_t m_Bytes[READ_BLOCK_SIZE];
    std::uint32_t m_Count = 0;
};

// Bytes of a secret: wiped before the memory is given back.
class SecretBytes {
public:
    explicit SecretBytes(std::uint32_t size) : m_Bytes(size) {}
    ~SecretBytes();
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    std::uint8_t* Data() { return m_Bytes.data(); }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(m_Bytes.size()); }

private:
    std::vector<std::uint8_t> m_Bytes;
};

// Reads the `keyLength` bytes of a key; a short buffer raises
// EncodingException (SHORT_KEY).
void ReadKey(Vorsk::BinaryStreamBuf& key, SecretBytes& bytes);

// Raises EncodingException with the catalogue message and its parameters.
template <class... Params>
[[noreturn]] void Fail(std::int32_t messageId, const char* file, std::int32_t line, const Params&... params)
{
    throw EncodingException(Vorsk::MakeMessage(EncodingMessages::MODULE, messageId, file, line, params...));
}

// Raises EncodingException (CRYPTO_FAILURE) naming the libcrypto call that
// failed and the back end's first queued error, and clears its queue.
[[noreturn]] void FailCrypto(const char* call, const char* file, std::int32_t line);

} // namespace VorskEncoding::Detail

#define VORSK_ENCODING_FAIL(messageId, ...) \
    ::VorskEncoding::Detail::Fail((messageId), __FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define VORSK_ENCODING_CRYPTO_FAIL(call) ::VorskEncoding::Detail::FailCrypto((call), __FILE__, __LINE__)
