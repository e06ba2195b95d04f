// The TLS 1.0 pseudo-random function (RFC 2246 section 5) and the
// derivations built on it, over the encoding library's HMAC and hashes.

#include <VorskNetworkProtocol/VorskTLSRandom.h>
#include <VorskNetworkProtocol/VorskTLSSocket.h>

#include "VorskProtocolText.h"

#include <VorskEncoding/VorskHMAC.h>
#include <VorskEncoding/VorskHashing.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <cstring>

namespace VorskNetwork {

namespace TLSPseudoRandomDetail {

// HMAC(key, data) with a new HMAC object, as the function prescribes.
std::string HMAC(TLSSocket::MACAlgorithm hash, const std::string& key, const std::string& data)
{
    Vorsk::ByteStreamBuf keyBuffer(key);
    // Any value other than MAC_MD5 selects SHA-1.
    const auto mac = VorskEncoding::CreateHMAC(
        hash == TLSSocket::MAC_MD5 ? VorskEncoding::HMAC_MD5 : VorskEncoding::HMAC_SHA1, keyBuffer,
        static_cast<std::uint32_t>(key.size()));
    Vorsk::ByteStreamBuf input(data);
    Vorsk::ByteStreamBuf output;
    mac->Hash(input, output);
    return output.Bytes();
}

std::string Digest(VorskEncoding::HashAlgo algorithm, const std::string& data)
{
    Vorsk::ByteStreamBuf input(data);
    Vorsk::ByteStreamBuf output;
    VorskEncoding::CreateHasher(algorithm)->Hash(input, output);
    return output.Bytes();
}

// The first `size` bytes of P_MD5(S1, label + seed) XOR P_SHA-1(S2, label + seed).
std::string PseudoRandom(const std::string& secret, const std::string& label, const std::string& seed,
                         std::uint32_t size)
{
    // Rounded up, so the halves of an odd secret share the middle byte: 5 bytes give half = 3,
    // bytes 0 to 2 for MD5 and 2 to 4 for SHA-1. A 48-byte secret splits into 24 and 24.
    const std::size_t half = (secret.size() + 1) / 2;
    const std::string labelSeed = label + seed;
    std::string md5;
    std::string sha1;
    TLSSocket::ComputePHash(TLSSocket::MAC_MD5, secret.substr(0, half), labelSeed, size, md5);
    TLSSocket::ComputePHash(TLSSocket::MAC_SHA1, secret.substr(secret.size() - half), labelSeed, size, sha1);
    std::string output;
    TLSSocket::XOR(md5, sha1, output);
    // Both streams come in whole digests and may overshoot. For size 50, MD5 gives 4 x 16 = 64
    // bytes and SHA-1 3 x 20 = 60; XOR stops at the shorter, 60, and the rest is cut here.
    output.resize(size);
    Detail::Wipe(md5);
    Detail::Wipe(sha1);
    return output;
}

} // namespace TLSPseudoRandomDetail

// Appends whole digests to `output` until at least `size` bytes were added, without cutting the
// last one, so callers trim the result. What `output` held before is kept and not counted; a size
// of 0 adds nothing.
void TLSSocket::ComputePHash(MACAlgorithm hash, const std::string& secret, const std::string& seed,
                             std::uint32_t size, std::string& output)
{
    // A(0) = seed, A(i) = HMAC(secret, A(i-1)); each step appends
    // HMAC(secret, A(i) + seed).
    std::string a = seed;
    for (std::uint32_t written = 0; written < size;) {
        a = TLSPseudoRandomDetail::HMAC(hash, secret, a);
        const std::string piece = TLSPseudoRandomDetail::HMAC(hash, secret, a + seed);
        output += piece;
        written += static_cast<std::uint32_t>(piece.size());
    }
}

// Appends the XOR of the two strings to `output`, over the length of the shorter one; the longer
// one's tail is ignored.
void TLSSocket::XOR(const std::string& a, const std::string& b, std::string& output)
{
    const std::size_t count = std::min(a.size(), b.size());
    const std::size_t start = output.size();
    output.resize(start + count);
    std::size_t i = 0;
    // Whole groups of four bytes, then the rest one at a time.
    for (; i + 4 <= count; i += 4) {
        // Copied through memcpy because string data need not be aligned for 32-bit access. The
        // machine's byte order does not matter, as both values are loaded and stored the same way.
        // With 10 bytes, two groups are done here and 2 bytes remain for the loop below.
        std::uint32_t left;
        std::uint32_t right;
        std::memcpy(&left, a.data() + i, 4);
        std::memcpy(&right, b.data() + i, 4);
        left ^= right;
        std::memcpy(output.data() + start + i, &left, 4);
    }
    for (; i < count; ++i)
        output[start + i] = static_cast<char>(a[i] ^ b[i]);
}

// Appends PRF_SIZE bytes to `output`, keeping what is already there.
void TLSSocket::PRF(const std::string& secret, const std::string& label, const std::string& seed,
                    std::string& output)
{
    output += TLSPseudoRandomDetail::PseudoRandom(secret, label, seed, PRF_SIZE);
}

std::string TLSSocket::MasterSecret(const std::string& preMasterSecret, const TLSRandom& clientRandom,
                                    const TLSRandom& serverRandom)
{
    return TLSPseudoRandomDetail::PseudoRandom(preMasterSecret, "master_secret",
                                               clientRandom.WireForm() + serverRandom.WireForm(), PRF_SIZE);
}

std::string TLSSocket::KeyBlock(const std::string& masterSecret, const TLSRandom& clientRandom,
                                const TLSRandom& serverRandom, std::uint16_t cipherSuite)
{
    // 2 x MAC size + 2 x key size: RC4 with 16-byte keys and an MD5 (16)
    // or SHA-1 (20) MAC.
    std::uint32_t size = 0;
    // The first suite needs 32 + 32 = 64 bytes, the second 40 + 32 = 72. No initialisation vectors
    // are counted, since RC4 is a stream cipher.
    if (cipherSuite == 0x0004)
        size = 2 * 16 + 2 * 16;
    else if (cipherSuite == 0x0005)
        size = 2 * 20 + 2 * 16;
    // An unknown suite gives an empty string, not an exception, so the caller has to check for it
    // before cutting keys from the block.
    if (size == 0)
        return {};
    // The server's random comes first here, the reverse of the order in MasterSecret. Both ends
    // must use the same order or they derive different keys.
    return TLSPseudoRandomDetail::PseudoRandom(masterSecret, "key expansion",
                                               serverRandom.WireForm() + clientRandom.WireForm(), size);
}

std::string TLSSocket::VerifyData(const std::string& masterSecret, const std::string& label,
                                  const std::string& transcript)
{
    // The seed is the 16-byte MD5 digest followed by the 20-byte SHA-1 digest, 36 bytes in all,
    // taken over the same transcript. A single differing handshake byte changes the result.
    const std::string seed = TLSPseudoRandomDetail::Digest(VorskEncoding::HASH_MD5, transcript) +
                             TLSPseudoRandomDetail::Digest(VorskEncoding::HASH_SHA1, transcript);
    std::string data = TLSPseudoRandomDetail::PseudoRandom(masterSecret, label, seed, PRF_SIZE);
    // Cutting gives the same bytes as asking for fewer, because a longer output only extends a
    // shorter one. This needs VERIFY_DATA_SIZE to be no larger than PRF_SIZE; otherwise resize
    // would pad with zero bytes.
    data.resize(VERIFY_DATA_SIZE);
    return data;
}

} // namespace VorskNetwork
