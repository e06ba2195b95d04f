// Hashes, HMAC and RC4 against the published test vectors.

#include <VorskEncoding/VorskEncodingExceptions.h>
#include <VorskEncoding/VorskEncryptedBuffer.h>
#include <VorskEncoding/VorskEncryption.h>
#include <VorskEncoding/VorskHMAC.h>
#include <VorskEncoding/VorskHashing.h>
#include <VorskEncoding/VorskHexEncoding.h>

#include "VorskTestSupport.h"

#include <string>

namespace {

// The expected strings of these tests are in lower case, so the comparisons rely on a default
// HexEncoding writing lower-case digits.
std::string HexOf(const std::string& bytes)
{
    Vorsk::ByteStreamBuf source(bytes);
    Vorsk::ByteStreamBuf target;
    VorskEncoding::HexEncoding hex;
    hex.Encode(source, target);
    return target.Bytes();
}

// Takes a new hasher for each call, so no digest depends on an earlier one. The size is checked on
// the raw bytes, because HexOf doubles the length.
std::string Digest(VorskEncoding::HashAlgo algorithm, const std::string& data)
{
    const auto hasher = VorskEncoding::CreateHasher(algorithm);
    Vorsk::ByteStreamBuf input(data);
    Vorsk::ByteStreamBuf output;
    hasher->Hash(input, output);
    EXPECT_EQ(output.Bytes().size(), hasher->GetHashSize());
    return HexOf(output.Bytes());
}

// The key length handed over is that of the whole key string, so zero bytes in a key count like
// others. As in Digest, the size check comes before the conversion to hex.
std::string Mac(VorskEncoding::HMACAlgo algorithm, const std::string& key, const std::string& data)
{
    Vorsk::ByteStreamBuf keyBuffer(key);
    const auto hmac = VorskEncoding::CreateHMAC(algorithm, keyBuffer, static_cast<std::uint32_t>(key.size()));
    Vorsk::ByteStreamBuf input(data);
    Vorsk::ByteStreamBuf output;
    hmac->Hash(input, output);
    EXPECT_EQ(output.Bytes().size(), hmac->GetHashSize());
    return HexOf(output.Bytes());
}

TEST(Hashing, PublishedDigests)
{
    EXPECT_EQ(Digest(VorskEncoding::HASH_MD5, ""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Digest(VorskEncoding::HASH_MD5, "abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Digest(VorskEncoding::HASH_SHA1, "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // A million bytes pass in many read blocks.
    EXPECT_EQ(Digest(VorskEncoding::HASH_SHA1, std::string(1000000, 'a')),
              "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    // MD4's published vectors (RFC 1320), and many read blocks.
    EXPECT_EQ(Digest(VorskEncoding::HASH_MD4, ""), "31d6cfe0d16ae931b73c59d7e0c089c0");
    EXPECT_EQ(Digest(VorskEncoding::HASH_MD4, "abc"), "a448017aaf21d8525fc10ae87aa6729d");
    // Eighty characters exceed MD4's block of 64 bytes, so the digest has to carry its state from
    // a first block into a second.
    EXPECT_EQ(Digest(VorskEncoding::HASH_MD4, "12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
              "e33b4ddc9c38f2199c3e7b164fcc0536");
    // Only the length is compared: a digest of 16 bytes gives 32 hex digits.
    EXPECT_EQ(Digest(VorskEncoding::HASH_MD4, std::string(100000, 'a')).size(), 32u);
}

TEST(Hashing, EveryCallStartsANewDigest)
{
    const auto hasher = VorskEncoding::CreateHasher(VorskEncoding::HASH_MD5);
    Vorsk::ByteStreamBuf first(std::string("abc"));
    Vorsk::ByteStreamBuf second(std::string("abc"));
    Vorsk::ByteStreamBuf output;
    hasher->Hash(first, output);
    hasher->Hash(second, output);
    // Both calls append to the same output, 16 bytes each for MD5. Equal halves show that the
    // second digest took over nothing from the first; the open-ended second half also fails the
    // test if more than 32 bytes were written.
    EXPECT_EQ(output.Bytes().substr(0, 16), output.Bytes().substr(16));
}

TEST(HMAC, PublishedVectors)
{
    // The key is as long as the digest: 16 bytes for MD5, 20 for SHA-1 in the next case.
    EXPECT_EQ(Mac(VorskEncoding::HMAC_MD5, std::string(16, '\x0b'), "Hi There"), "9294727a3638bb1c13f48ef8158bfc9d");
    EXPECT_EQ(Mac(VorskEncoding::HMAC_SHA1, std::string(20, '\x0b'), "Hi There"),
              "b617318655057264e28bc0b6fb378c8ef146be00");
    EXPECT_EQ(Mac(VorskEncoding::HMAC_MD5, "Jefe", "what do ya want for nothing?"), "750c783e6ab0b503eaa86e310a5db738");
    EXPECT_EQ(Mac(VorskEncoding::HMAC_SHA1, "Jefe", "what do ya want for nothing?"),
              "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    // A key longer than the block is hashed first (RFC 2202 case 6).
    EXPECT_EQ(Mac(VorskEncoding::HMAC_SHA1, std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First"),
              "aa4ae5e15272d00e95705637ce8a3b55ed402112");
}

TEST(HMAC, EmptyKeyAndRepeatedUse)
{
    // HMAC fills a short key with zeros up to the hash's block size, so an empty key is valid
    // here, while the RC4 cipher refuses one.
    EXPECT_EQ(Mac(VorskEncoding::HMAC_MD5, "", ""), "74e6f7298a9c2d168935f58c001bad88");
    EXPECT_EQ(Mac(VorskEncoding::HMAC_SHA1, "", ""), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");

    Vorsk::ByteStreamBuf key(std::string("Jefe"));
    // One object serves all three messages below, so its key setup has to outlast each Hash call.
    // The input is made anew in the loop, while the results collect in one output.
    const auto hmac = VorskEncoding::CreateHMAC(VorskEncoding::HMAC_MD5, key, 4);
    Vorsk::ByteStreamBuf output;
    for (int i = 0; i < 3; ++i) {
        Vorsk::ByteStreamBuf input(std::string("what do ya want for nothing?"));
        hmac->Hash(input, output);
    }
    EXPECT_EQ(HexOf(output.Bytes()), std::string("750c783e6ab0b503eaa86e310a5db738") + "750c783e6ab0b503eaa86e310a5db738" +
                                         "750c783e6ab0b503eaa86e310a5db738");
}

TEST(HMAC, ShortKeyBufferAndUnknownAlgorithm)
{
    Vorsk::ByteStreamBuf key(std::string("abc"));
    try {
        // The buffer holds 3 bytes but 8 are announced, so the creation itself must throw, before
        // there is an object to hash with; FAIL is reached only when it does not.
        VorskEncoding::CreateHMAC(VorskEncoding::HMAC_SHA1, key, 8);
        FAIL();
    } catch (const VorskEncoding::EncodingException& error) {
        EXPECT_EQ(error.WhatUtf8(), "The key buffer holds 3 of the 8 bytes of the key.");
    }
    Vorsk::ByteStreamBuf other(std::string("abc"));
    // Here the announced length matches the 3 bytes of the buffer, which leaves the unknown
    // algorithm value as the reason to throw.
    EXPECT_THROW(VorskEncoding::CreateHMAC(static_cast<VorskEncoding::HMACAlgo>(5), other, 3),
                 VorskEncoding::EncodingException);
    EXPECT_THROW(VorskEncoding::CreateHasher(static_cast<VorskEncoding::HashAlgo>(3)), VorskEncoding::EncodingException);
}

// Gives a cipher that stands at the start of its keystream. The state moves on with the data, so a
// test that decrypts or needs a reference result asks for a new cipher with the same key.
Vorsk::SmartPtr<VorskEncoding::BaseEncryption> RC4(const std::string& key)
{
    Vorsk::ByteStreamBuf keyBuffer(key);
    return VorskEncoding::CreateEncryptor(VorskEncoding::ENCRYPT_RC4, keyBuffer, static_cast<std::uint32_t>(key.size()));
}

TEST(RC4, PublishedVectors)
{
    const std::pair<std::string, std::string> cases[][1] = {
        {{"Key", "Plaintext"}}, {{"Wiki", "pedia"}}, {{"Secret", "Attack at dawn"}}};
    const char* expected[] = {"bbf316e8d940af0ad3", "1021bf0420", "45a01f645fc35b383552544b9bf5"};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& [key, plain] = cases[i][0];
        std::string data = plain;
        // Source and destination are the same memory, so this also covers encryption in place.
        RC4(key)->Encrypt(data.data(), data.data(), static_cast<std::uint32_t>(data.size()));
        EXPECT_EQ(HexOf(data), expected[i]);
        // The cipher that encrypted has already used the first part of its keystream and would go
        // on with later bytes, so decryption starts from a new one.
        RC4(key)->Decrypt(data.data(), data.data(), static_cast<std::uint32_t>(data.size()));
        EXPECT_EQ(data, plain);
    }
}

TEST(RC4, KeystreamRunsOnAcrossCallsAndEncryptedBuffers)
{
    // Both buffers below share this cipher. The 6 bytes of the first and the 4 + 4 of the second
    // must come out as the 14 bytes of one single encryption, which fails if a buffer restarts the
    // keystream.
    const auto cipher = RC4("Secret");
    Vorsk::ByteStreamBuf target;
    {
        VorskEncoding::OEncryptedBuffer first(cipher, target);
        first.Write("Attack", 6);
    }
    {
        VorskEncoding::OEncryptedBuffer second(cipher, target);
        second.Write(" at ", 4);
        second.Write("dawn", 4);
    }
    EXPECT_EQ(HexOf(target.Bytes()), "45a01f645fc35b383552544b9bf5");

    Vorsk::ByteStreamBuf plain;
    RC4("Secret")->Decrypt(target, plain);
    EXPECT_EQ(plain.Bytes(), "Attack at dawn");
}

TEST(RC4, EncryptedBufferTakesDataLargerThanItsBlock)
{
    const auto cipher = RC4("long data");
    // Three full working sizes and 17 bytes more: too much for one block, with a partial piece at
    // the end.
    std::string data(3 * cipher->GetWorkingSize() + 17, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    Vorsk::ByteStreamBuf target;
    VorskEncoding::OEncryptedBuffer buffer(cipher, target);
    buffer.Write(data.data(), static_cast<std::uint32_t>(data.size()));

    std::string expected = data;
    // The reference result comes from a second cipher with the same key, in a single call over all
    // the data.
    RC4("long data")->Encrypt(expected.data(), expected.data(), static_cast<std::uint32_t>(expected.size()));
    // The buffer is still alive at this point, so Write must have passed on everything, the
    // partial piece included, without waiting for the destructor.
    EXPECT_EQ(target.Bytes(), expected);
}

TEST(RC4, KeysThatCannotBeUsed)
{
    try {
        // RC4's key setup takes the key bytes modulo the key length, so a length of zero has no
        // meaning and is refused when the cipher is created.
        RC4("");
        FAIL();
    } catch (const VorskEncoding::EncodingException& error) {
        EXPECT_EQ(error.WhatUtf8(), "The RC4 cipher needs a key of at least one byte.");
    }
    Vorsk::ByteStreamBuf key(std::string("k"));
    // One byte is enough for a key, so the throw is owed to the algorithm value alone.
    EXPECT_THROW(VorskEncoding::CreateEncryptor(static_cast<VorskEncoding::EncryptAlgo>(0), key, 1),
                 VorskEncoding::EncodingException);
}

} // namespace
