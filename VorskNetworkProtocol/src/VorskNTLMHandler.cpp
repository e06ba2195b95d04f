#include <VorskNetworkProtocol/VorskNTLMHandler.h>

#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolMessageIds.h>

#include <VorskSecurity/VorskSecurityPackage.h>

#include <Platform/SecurityProviders.h>

#include <string.h>

#include <algorithm>
#include <vector>

namespace VorskNetwork {

namespace NTLMHandlerDetail {

constexpr char PACKAGE_NAME[] = "NTLM";
constexpr std::uint32_t NEXT_TOKEN_REQUIREMENTS =
    Platform::SECURITY_REQUIRE_CONNECTION | Platform::SECURITY_REQUIRE_CONFIDENTIALITY |
    Platform::SECURITY_REQUIRE_SEQUENCE_DETECT | Platform::SECURITY_REQUIRE_REPLAY_DETECT;

// The package routine of that name, or null.
template <class Function>
Function EntryPoint(const char* name)
{
    return reinterpret_cast<Function>(
        Platform::SecurityProviderEntryPoint(VorskSecurity::SecurityLibrary::GetInstance().GetHandle(), name));
}

[[noreturn]] void ThrowUnusable(const char* file, std::int32_t line)
{
    throw NetworkSecurityException(
        Vorsk::MakeMessage(ProtocolMessages::MODULE, ProtocolMessages::SECURITY_UNAVAILABLE, file, line));
}

} // namespace NTLMHandlerDetail

#define VORSK_NTLM_UNUSABLE() ::VorskNetwork::NTLMHandlerDetail::ThrowUnusable(__FILE__, __LINE__)

struct NTLMHandler::Handles {
    Platform::CredentialsHandle credentials;
    Platform::SecurityTimeStamp expiry = 0;
    Platform::ContextHandle context;
    std::uint32_t attributes = 0;
};

NTLMHandler::NTLMHandler(const std::u16string& domain, const std::u16string& userName, const std::u16string& password)
    : m_Handles(new Handles)
{
    m_MaxTokenSize = VorskSecurity::SecurityPackage(NTLMHandlerDetail::PACKAGE_NAME).MaxTokenSize();
    const auto acquire =
        NTLMHandlerDetail::EntryPoint<Platform::AcquireCredentialsHandleWFunction>("AcquireCredentialsHandleW");
    if (acquire == nullptr)
        VORSK_NTLM_UNUSABLE();
    // The package takes writable texts; these copies are wiped after use.
    std::u16string user = userName;
    std::u16string userDomain = domain;
    std::u16string secret = password;
    Platform::SecurityIdentity identity{user.data(), static_cast<std::uint32_t>(user.size()),
                                        userDomain.data(), static_cast<std::uint32_t>(userDomain.size()),
                                        secret.data(), static_cast<std::uint32_t>(secret.size()),
                                        Platform::SECURITY_IDENTITY_UNICODE};
    std::u16string package(u"NTLM");
    const std::int32_t status =
        acquire(nullptr, package.data(), Platform::SECURITY_CREDENTIALS_OUTBOUND, nullptr,
                userName.empty() ? nullptr : &identity, nullptr, nullptr, &m_Handles->credentials, &m_Handles->expiry);
    if (!secret.empty())
        ::explicit_bzero(secret.data(), secret.size() * sizeof(char16_t));
    if (status != Platform::SECURITY_STATUS_OK)
        VORSK_NTLM_UNUSABLE();
}

NTLMHandler::~NTLMHandler()
{
    if (const auto remove = NTLMHandlerDetail::EntryPoint<Platform::DeleteSecurityContextFunction>("DeleteSecurityContext"))
        remove(&m_Handles->context);
    if (const auto release = NTLMHandlerDetail::EntryPoint<Platform::FreeCredentialsHandleFunction>("FreeCredentialsHandle"))
        release(&m_Handles->credentials);
}

void NTLMHandler::Initialize(const std::string* challenge, std::uint32_t requirements, std::string& token)
{
    const auto initialize =
        NTLMHandlerDetail::EntryPoint<Platform::InitializeSecurityContextWFunction>("InitializeSecurityContextW");
    if (initialize == nullptr)
        VORSK_NTLM_UNUSABLE();
    std::vector<char> output(m_MaxTokenSize, '\0');
    Platform::SecurityBuffer outputBuffer{m_MaxTokenSize, Platform::SECURITY_BUFFER_TOKEN, output.data()};
    Platform::SecurityBufferList outputList{Platform::SECURITY_BUFFER_VERSION, 1, &outputBuffer};
    std::vector<char> input;
    Platform::SecurityBuffer inputBuffer{0, Platform::SECURITY_BUFFER_TOKEN, nullptr};
    Platform::SecurityBufferList inputList{Platform::SECURITY_BUFFER_VERSION, 1, &inputBuffer};
    if (challenge != nullptr) {
        input.assign(challenge->begin(), challenge->end());
        inputBuffer.size = static_cast<std::uint32_t>(input.size());
        inputBuffer.bytes = input.data();
    }
    // The result is not examined: the token is what the package wrote.
    initialize(&m_Handles->credentials, challenge != nullptr ? &m_Handles->context : nullptr, nullptr, requirements, 0,
               Platform::SECURITY_NATIVE_REPRESENTATION, challenge != nullptr ? &inputList : nullptr, 0,
               &m_Handles->context, &outputList, &m_Handles->attributes, &m_Handles->expiry);
    token.append(output.data(), std::min(outputBuffer.size, m_MaxTokenSize));
}

void NTLMHandler::FirstToken(std::string& token) { Initialize(nullptr, 0, token); }

void NTLMHandler::NextToken(const std::string& challenge, std::string& token)
{
    Initialize(&challenge, NTLMHandlerDetail::NEXT_TOKEN_REQUIREMENTS, token);
}

} // namespace VorskNetwork

#undef VORSK_NTLM_UNUSABLE
