// The NTLM package: the published NTLMv2 example, the challenge reader's
// checks, and the entry points over their handles.

#include <VorskSecurity/VorskNTLMMessages.h>
#include <VorskSecurity/VorskSecurityPackage.h>

#include <Platform/SecurityProviders.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace VorskSecurity::NTLMTesting {

using namespace VorskSecurity::NTLM;

std::string HexOf(const void* bytes, std::size_t size)
{
    static const char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<const std::uint8_t*>(bytes)[i];
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 15];
    }
    return text;
}

std::string HexOf(const std::string& bytes) { return HexOf(bytes.data(), bytes.size()); }

std::string Utf16(const std::u16string& text)
{
    std::string bytes;
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

std::string Pair(std::uint16_t id, const std::string& value)
{
    std::string pair;
    pair += static_cast<char>(id & 0xFF);
    pair += static_cast<char>(id >> 8);
    pair += static_cast<char>(value.size() & 0xFF);
    pair += static_cast<char>(value.size() >> 8);
    return pair + value;
}

// A challenge message with the published example's values unless told
// otherwise.
std::string ChallengeMessage(const std::string& targetInfo, std::uint32_t infoOffsetShift = 0)
{
    std::string message("NTLMSSP\0", 8);
    const auto put32 = [&](std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            message += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    const auto put16 = [&](std::uint32_t value) {
        message += static_cast<char>(value & 0xFF);
        message += static_cast<char>((value >> 8) & 0xFF);
    };
    put32(2);
    put16(0);
    put16(0);
    put32(48);
    put32(0xE28A8233);
    message += Vorsk::Testing::Bytes({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF});
    message += std::string(8, '\0');
    put16(static_cast<std::uint32_t>(targetInfo.size()));
    put16(static_cast<std::uint32_t>(targetInfo.size()));
    put32(48 + infoOffsetShift);
    return message + targetInfo;
}

const std::string PUBLISHED_TARGET_INFO =
    Pair(2, Utf16(u"Domain")) + Pair(1, Utf16(u"Server")) + Pair(0, "");

TEST(NTLMMessagesTest, ThePublishedNTLMv2Example)
{
    const Key key = ComputeNTOWFv2(u"User", u"Domain", u"Password");
    EXPECT_EQ(HexOf(key.data(), key.size()), "0c868a403bfd7a93a3001ef22ef02e3f");

    Challenge challenge;
    const std::string message = ChallengeMessage(PUBLISHED_TARGET_INFO);
    ASSERT_TRUE(ReadChallengeMessage(message.data(), message.size(), challenge));
    EXPECT_EQ(HexOf(challenge.serverChallenge.data(), 8), "0123456789abcdef");
    EXPECT_EQ(challenge.targetInfo, PUBLISHED_TARGET_INFO);
    EXPECT_FALSE(challenge.hasTimestamp);

    Nonce clientChallenge;
    clientChallenge.fill(0xAA);
    const Responses responses = ComputeResponses(key, challenge, clientChallenge, 0);
    EXPECT_EQ(HexOf(responses.ntResponse.substr(0, 16)), "68cd0ab851e51c96aabc927bebef6a1c");
    EXPECT_EQ(HexOf(responses.lmResponse), "86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa");
    // The blob: version, zeros, time 0, the client challenge, zeros, the
    // target information, zeros.
    EXPECT_EQ(HexOf(responses.ntResponse.substr(16)),
              "0101000000000000" "0000000000000000" "aaaaaaaaaaaaaaaa" "00000000" + HexOf(PUBLISHED_TARGET_INFO) + "00000000");

    const std::string authenticate = MakeAuthenticateMessage(responses, u"Domain", u"User", u"COMPUTER");
    EXPECT_EQ(authenticate.substr(0, 12), std::string("NTLMSSP\0\3\0\0\0", 12));
    // The user name's field: length 8, at its offset.
    const std::size_t userLength = static_cast<std::uint8_t>(authenticate[36]);
    const std::size_t userOffset = static_cast<std::uint8_t>(authenticate[40]) | (static_cast<std::uint8_t>(authenticate[41]) << 8);
    EXPECT_EQ(authenticate.substr(userOffset, userLength), Utf16(u"User"));
    EXPECT_EQ(authenticate.size(), 64 + 24 + responses.ntResponse.size() + 12 + 8 + 16);
}

TEST(NTLMMessagesTest, TheNegotiateMessage)
{
    const std::string message = MakeNegotiateMessage();
    EXPECT_EQ(HexOf(message), "4e544c4d5353500001000000078208a0000000002000000000000000" "20000000");
}

TEST(NTLMMessagesTest, ATimestampInTheTargetInformationIsRead)
{
    const std::string info = Pair(1, Utf16(u"S")) + Pair(7, Vorsk::Testing::Bytes({1, 2, 3, 4, 5, 6, 7, 8})) + Pair(0, "");
    Challenge challenge;
    const std::string message = ChallengeMessage(info);
    ASSERT_TRUE(ReadChallengeMessage(message.data(), message.size(), challenge));
    EXPECT_TRUE(challenge.hasTimestamp);
    EXPECT_EQ(challenge.timestamp, 0x0807060504030201ull);
}

TEST(NTLMMessagesTest, MalformedChallengesAreRefused)
{
    const std::string good = ChallengeMessage(PUBLISHED_TARGET_INFO);
    std::vector<std::string> bad = {
        good.substr(0, 31),                                          // shorter than its fixed part
        "XTLMSSP" + good.substr(7),                                  // signature
        ChallengeMessage(PUBLISHED_TARGET_INFO, 1),                  // information past the end
        ChallengeMessage(Pair(2, Utf16(u"Domain"))),                 // no end marker
        ChallengeMessage(Pair(2, Utf16(u"Domain")).substr(0, 10) + Pair(0, "")), // a pair overrunning
        ChallengeMessage(Pair(7, "1234") + Pair(0, "")),             // a short timestamp
        ChallengeMessage(std::string(3000, 'x')),                    // beyond a token's size
    };
    std::string typed = good;
    typed[8] = 3;
    bad.push_back(typed);
    for (const std::string& message : bad) {
        Challenge challenge;
        EXPECT_FALSE(ReadChallengeMessage(message.data(), message.size(), challenge)) << HexOf(message);
    }
    // Without the target information flag its fields are not read, and a
    // junk target name offset (as some servers send) does not matter.
    std::string flagless = ChallengeMessage(PUBLISHED_TARGET_INFO, 5000);
    flagless[22] = 0;
    flagless[16] = static_cast<char>(0xAE);
    flagless[19] = static_cast<char>(0xAA);
    Challenge plain;
    ASSERT_TRUE(ReadChallengeMessage(flagless.data(), flagless.size(), plain));
    EXPECT_EQ(plain.targetInfo, "");
    // An answer beyond the token size is not made.
    Challenge large;
    const std::string info = Pair(1, std::string(2800, 'a')) + Pair(0, "");
    const std::string message = ChallengeMessage(info);
    ASSERT_TRUE(ReadChallengeMessage(message.data(), message.size(), large));
    const Responses responses = ComputeResponses(ComputeNTOWFv2(u"u", u"d", u"p"), large, Nonce{}, 0);
    EXPECT_EQ(MakeAuthenticateMessage(responses, u"d", u"u", u"W"), "");
}

// ---- The package through its entry points -------------------------------------

class NTLMPackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Provider = SecurityLibrary::GetInstance().GetHandle();
        acquire = reinterpret_cast<Platform::AcquireCredentialsHandleWFunction>(
            Platform::SecurityProviderEntryPoint(m_Provider, "AcquireCredentialsHandleW"));
        initialize = reinterpret_cast<Platform::InitializeSecurityContextWFunction>(
            Platform::SecurityProviderEntryPoint(m_Provider, "InitializeSecurityContextW"));
        deleteContext = reinterpret_cast<Platform::DeleteSecurityContextFunction>(
            Platform::SecurityProviderEntryPoint(m_Provider, "DeleteSecurityContext"));
        freeCredentials = reinterpret_cast<Platform::FreeCredentialsHandleFunction>(
            Platform::SecurityProviderEntryPoint(m_Provider, "FreeCredentialsHandle"));
        ASSERT_TRUE(acquire && initialize && deleteContext && freeCredentials);
    }

    std::int32_t Acquire(std::u16string user, std::u16string domain, std::u16string password,
                         Platform::CredentialsHandle& credentials, const char16_t* package = u"NTLM")
    {
        Platform::SecurityIdentity identity{user.data(), static_cast<std::uint32_t>(user.size()), domain.data(),
                                            static_cast<std::uint32_t>(domain.size()), password.data(),
                                            static_cast<std::uint32_t>(password.size()),
                                            Platform::SECURITY_IDENTITY_UNICODE};
        std::u16string name(package);
        Platform::SecurityTimeStamp expiry = 0;
        return acquire(nullptr, name.data(), Platform::SECURITY_CREDENTIALS_OUTBOUND, nullptr, &identity, nullptr,
                       nullptr, &credentials, &expiry);
    }

    // One call with an output buffer of `size` bytes; the token in `token`.
    std::int32_t Step(Platform::CredentialsHandle& credentials, Platform::ContextHandle* context,
                      Platform::ContextHandle& newContext, const std::string* challenge, std::string& token,
                      std::uint32_t size = MAX_TOKEN_SIZE)
    {
        std::vector<char> output(size);
        Platform::SecurityBuffer outputBuffer{size, Platform::SECURITY_BUFFER_TOKEN, output.data()};
        Platform::SecurityBufferList outputList{Platform::SECURITY_BUFFER_VERSION, 1, &outputBuffer};
        std::string input = challenge != nullptr ? *challenge : std::string();
        Platform::SecurityBuffer inputBuffer{static_cast<std::uint32_t>(input.size()), Platform::SECURITY_BUFFER_TOKEN,
                                             input.data()};
        Platform::SecurityBufferList inputList{Platform::SECURITY_BUFFER_VERSION, 1, &inputBuffer};
        std::uint32_t attributes = 0;
        Platform::SecurityTimeStamp expiry = 0;
        const std::int32_t status =
            initialize(&credentials, context, nullptr, context == nullptr ? 0 : 0x81C, 0,
                       Platform::SECURITY_NATIVE_REPRESENTATION, challenge != nullptr ? &inputList : nullptr, 0,
                       &newContext, &outputList, &attributes, &expiry);
        token.assign(output.data(), outputBuffer.size);
        return status;
    }

    void* m_Provider = nullptr;
    Platform::AcquireCredentialsHandleWFunction acquire = nullptr;
    Platform::InitializeSecurityContextWFunction initialize = nullptr;
    Platform::DeleteSecurityContextFunction deleteContext = nullptr;
    Platform::FreeCredentialsHandleFunction freeCredentials = nullptr;
};

TEST_F(NTLMPackageTest, TheTwoTokensOfAnExchange)
{
    Platform::CredentialsHandle credentials;
    ASSERT_EQ(Acquire(u"User", u"Domain", u"Password", credentials), Platform::SECURITY_STATUS_OK);
    Platform::ContextHandle context;
    std::string token;
    EXPECT_EQ(Step(credentials, nullptr, context, nullptr, token), Platform::SECURITY_STATUS_CONTINUE_NEEDED);
    EXPECT_EQ(token, MakeNegotiateMessage());
    const std::string challenge = ChallengeMessage(PUBLISHED_TARGET_INFO);
    Platform::ContextHandle same = context;
    EXPECT_EQ(Step(credentials, &context, same, &challenge, token), Platform::SECURITY_STATUS_OK);
    // The proof matches a recomputation with the client challenge and time
    // the token carries.
    ASSERT_GT(token.size(), 64u);
    const std::size_t ntLength = static_cast<std::uint8_t>(token[20]) | (static_cast<std::uint8_t>(token[21]) << 8);
    const std::size_t ntOffset = static_cast<std::uint8_t>(token[24]) | (static_cast<std::uint8_t>(token[25]) << 8);
    const std::string nt = token.substr(ntOffset, ntLength);
    Challenge read;
    ASSERT_TRUE(ReadChallengeMessage(challenge.data(), challenge.size(), read));
    Nonce clientChallenge;
    std::memcpy(clientChallenge.data(), nt.data() + 32, 8);
    std::uint64_t timestamp = 0;
    std::memcpy(&timestamp, nt.data() + 24, 8);
    EXPECT_EQ(ComputeResponses(ComputeNTOWFv2(u"User", u"Domain", u"Password"), read, clientChallenge, timestamp).ntResponse, nt);
    // A third call on the finished context, and the handles after release.
    EXPECT_EQ(Step(credentials, &context, same, &challenge, token), Platform::SECURITY_STATUS_INVALID_HANDLE);
    EXPECT_EQ(deleteContext(&context), Platform::SECURITY_STATUS_OK);
    EXPECT_EQ(deleteContext(&same), Platform::SECURITY_STATUS_INVALID_HANDLE);
    Platform::CredentialsHandle copy = credentials;
    EXPECT_EQ(freeCredentials(&credentials), Platform::SECURITY_STATUS_OK);
    EXPECT_EQ(freeCredentials(&copy), Platform::SECURITY_STATUS_INVALID_HANDLE);
    EXPECT_EQ(Step(copy, nullptr, context, nullptr, token), Platform::SECURITY_STATUS_INVALID_HANDLE);
}

TEST_F(NTLMPackageTest, RefusalsWriteNoToken)
{
    Platform::CredentialsHandle credentials;
    // No single sign-on, and no other package.
    EXPECT_EQ(Acquire(u"", u"", u"", credentials), Platform::SECURITY_STATUS_NO_CREDENTIALS);
    Platform::SecurityTimeStamp expiry = 0;
    std::u16string name = u"NTLM";
    EXPECT_EQ(acquire(nullptr, name.data(), Platform::SECURITY_CREDENTIALS_OUTBOUND, nullptr, nullptr, nullptr, nullptr,
                      &credentials, &expiry),
              Platform::SECURITY_STATUS_NO_CREDENTIALS);
    EXPECT_EQ(Acquire(u"u", u"", u"p", credentials, u"Kerberos"), Platform::SECURITY_STATUS_PACKAGE_NOT_FOUND);

    ASSERT_EQ(Acquire(u"u", u"d", u"p", credentials), Platform::SECURITY_STATUS_OK);
    Platform::ContextHandle context;
    std::string token;
    // An output buffer too small for the negotiate token.
    EXPECT_EQ(Step(credentials, nullptr, context, nullptr, token, 8), Platform::SECURITY_STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(token, "");
    deleteContext(&context);
    // A challenge that is not one.
    ASSERT_EQ(Step(credentials, nullptr, context, nullptr, token), Platform::SECURITY_STATUS_CONTINUE_NEEDED);
    const std::string junk = "NTLMSSP";
    Platform::ContextHandle same = context;
    EXPECT_EQ(Step(credentials, &context, same, &junk, token), Platform::SECURITY_STATUS_INVALID_TOKEN);
    EXPECT_EQ(token, "");
    deleteContext(&context);
    freeCredentials(&credentials);
}

} // namespace VorskSecurity::NTLMTesting
