#include "VorskEncodingCommon.h"

#include <openssl/crypto.h>
#include <openssl/err.h>

namespace VorskEncoding {

VORSK_DEFINE_EXCEPTION(EncodingException)

namespace Detail {

SecretBytes::~SecretBytes()
{
    if (!m_Bytes.empty())
        OPENSSL_cleanse(m_Bytes.data(), m_Bytes.size());
}

void ReadKey(Vorsk::BinaryStreamBuf& key, SecretBytes& bytes)
{
    std::uint32_t read = 0;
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
    if (const unsigned long error = ERR_get_error(); error != 0)
        ERR_error_string_n(error, text, sizeof text);
    ERR_clear_error();
    Fail(EncodingMessages::CRYPTO_FAILURE, file, line, call, text);
}

} // namespace Detail
} // namespace VorskEncoding
