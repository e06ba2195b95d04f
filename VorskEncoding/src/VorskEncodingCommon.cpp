/*
 * Holds the out-of-line parts of the shared helpers: wiping secrets, filling a key block from a
 * buffer, and turning a libcrypto failure into an exception.
 */
#include "VorskEncodingCommon.h"

#include "VorskCryptoLibrary.h"

#include <cstring>

namespace VorskEncoding {

VORSK_DEFINE_EXCEPTION(EncodingException)

namespace Detail {

SecretBytes::~SecretBytes()
{
    if (!m_Bytes.empty())
        ::explicit_bzero(m_Bytes.data(), m_Bytes.size());
}

void ReadKey(Vorsk::BinaryStreamBuf& key, SecretBytes& bytes)
{
    std::uint32_t read = 0;
    // Get may deliver fewer bytes than asked for, so reading goes on until the block is full; a
    // block of size 0 reads nothing.
    while (read < bytes.Size()) {
        const std::uint32_t count = key.Get(bytes.Data() + read, bytes.Size() - read);
        if (count == 0)
            VORSK_ENCODING_FAIL(EncodingMessages::SHORT_KEY, read, bytes.Size());
        read += count;
    }
}

void FailCrypto(const char* call, const char* file, std::int32_t line)
{
    // The queued error names the failing routine and reason, never data.
    char text[256] = "no reason given";
    if (const unsigned long error = Crypto().ERR_get_error(); error != 0)
        Crypto().ERR_error_string_n(error, text, sizeof text);
    // Entries left queued would be reported as the reason for a later, unrelated failure.
    Crypto().ERR_clear_error();
    Fail(EncodingMessages::CRYPTO_FAILURE, file, line, call, text);
}

} // namespace Detail
} // namespace VorskEncoding
