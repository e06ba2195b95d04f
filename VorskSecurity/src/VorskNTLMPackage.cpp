// The "NTLM" security package: the client side of the NTLM exchange,
// registered with the platform's provider table when the library loads,
// with the four entry points callers take from it by name.
//
// Credentials hold an account's user name, domain and password (wiped when
// freed); a context makes the negotiate token on its first call and the
// authenticate token (NTLMv2) from the server's challenge on its second.
// There is no single sign-on: credentials without an explicit identity are
// refused. Handles are checked against the live ones, so a stale or forged
// handle is refused rather than followed.

#include <VorskSecurity/VorskNTLMMessages.h>

#include <Platform/SecurityProviders.h>

#include <VorskBase/VorskString.h>

#include <sys/random.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace VorskSecurity::NTLMPackageDetail {

using namespace Platform;

constexpr char PACKAGE_NAME[] = "NTLM";
// Credentials do not expire.
constexpr SecurityTimeStamp NEVER = INT64_MAX;

// Wipes a secret text before its memory goes back.
void WipeText(std::u16string& text)
{
    if (!text.empty())
        ::explicit_bzero(text.data(), text.size() * sizeof(char16_t));
    text.clear();
}

struct Credentials {
    std::u16string user;
    std::u16string domain;
    std::u16string password;
    std::u16string workstation;

    ~Credentials() { WipeText(password); }
};

struct Context {
    enum class State { NEW, NEGOTIATED, DONE } state = State::NEW;
};

// The live handles: the objects they point at.
struct Handles {
    std::mutex lock;
    std::set<const Credentials*> credentials;
    std::set<const Context*> contexts;
};

Handles& Live()
{
    static Handles handles;
    return handles;
}

template <class T>
T* Find(const std::set<const T*>& live, const SecurityHandle* handle)
{
    if (handle == nullptr)
        return nullptr;
    const auto* object = reinterpret_cast<const T*>(handle->lower);
    return live.count(object) != 0 ? const_cast<T*>(object) : nullptr;
}

// This computer's name as the exchange names the workstation: the host
// name's first label, upper-cased.
std::u16string Workstation()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return std::u16string();
    std::u16string workstation;
    for (const char* c = name; *c != '\0' && *c != '.'; ++c)
        workstation.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
    Vorsk::ToUpperInPlace(workstation);
    return workstation;
}

bool IsPackage(const char16_t* name)
{
    if (name == nullptr)
        return false;
    std::u16string text(name);
    return text.size() == 4 && Vorsk::WNoCase::IsEqual(text, u"NTLM");
}

// The first token buffer of a list, or null.
SecurityBuffer* TokenBuffer(SecurityBufferList* list)
{
    if (list == nullptr || list->version != SECURITY_BUFFER_VERSION || list->buffers == nullptr)
        return nullptr;
    for (std::uint32_t i = 0; i < list->count; ++i) {
        if (list->buffers[i].type == SECURITY_BUFFER_TOKEN)
            return &list->buffers[i];
    }
    return nullptr;
}

// Writes `token` to the output buffer; BUFFER_TOO_SMALL, writing nothing,
// when it does not fit.
std::int32_t WriteToken(SecurityBuffer& output, const std::string& token)
{
    if (token.empty() || token.size() > output.size || output.bytes == nullptr) {
        output.size = 0;
        return SECURITY_STATUS_BUFFER_TOO_SMALL;
    }
    std::memcpy(output.bytes, token.data(), token.size());
    output.size = static_cast<std::uint32_t>(token.size());
    return SECURITY_STATUS_OK;
}

std::int32_t AcquireCredentialsHandle(char16_t*, char16_t* package, std::uint32_t use, void*, void* identity, void*,
                                      void*, CredentialsHandle* credentials, SecurityTimeStamp* expiry)
{
    if (!IsPackage(package))
        return SECURITY_STATUS_PACKAGE_NOT_FOUND;
    if (credentials == nullptr)
        return SECURITY_STATUS_INVALID_HANDLE;
    const auto* account = static_cast<const SecurityIdentity*>(identity);
    // No single sign-on: the process's own account has no NTLM password.
    if ((use & SECURITY_CREDENTIALS_OUTBOUND) == 0 || account == nullptr ||
        (account->flags & SECURITY_IDENTITY_UNICODE) == 0 || account->user == nullptr || account->userLength == 0)
        return SECURITY_STATUS_NO_CREDENTIALS;
    auto* made = new Credentials;
    made->user.assign(account->user, account->userLength);
    if (account->domain != nullptr)
        made->domain.assign(account->domain, account->domainLength);
    if (account->password != nullptr)
        made->password.assign(account->password, account->passwordLength);
    made->workstation = Workstation();
    {
        std::lock_guard<std::mutex> hold(Live().lock);
        Live().credentials.insert(made);
    }
    credentials->lower = reinterpret_cast<std::uintptr_t>(made);
    credentials->upper = 0;
    if (expiry != nullptr)
        *expiry = NEVER;
    return SECURITY_STATUS_OK;
}

// The authenticate token for `challengeToken`, or empty when the
// challenge is not one or the answer would not fit a token.
std::string Answer(const Credentials& credentials, const SecurityBuffer& challengeToken)
{
    NTLM::Challenge challenge;
    if (!NTLM::ReadChallengeMessage(challengeToken.bytes, challengeToken.size, challenge))
        return std::string();
    NTLM::Nonce clientChallenge{};
    if (::getrandom(clientChallenge.data(), clientChallenge.size(), 0) != static_cast<ssize_t>(clientChallenge.size()))
        return std::string();
    const std::uint64_t timestamp = challenge.hasTimestamp ? challenge.timestamp : NTLM::CurrentTimestamp();
    NTLM::Key key = NTLM::ComputeNTOWFv2(credentials.user, credentials.domain, credentials.password);
    const NTLM::Responses responses = NTLM::ComputeResponses(key, challenge, clientChallenge, timestamp);
    ::explicit_bzero(key.data(), key.size());
    return NTLM::MakeAuthenticateMessage(responses, credentials.domain, credentials.user, credentials.workstation);
}

std::int32_t InitializeSecurityContext(CredentialsHandle* credentialsHandle, ContextHandle* contextHandle, char16_t*,
                                       std::uint32_t, std::uint32_t, std::uint32_t, SecurityBufferList* input,
                                       std::uint32_t, ContextHandle* newContext, SecurityBufferList* outputList,
                                       std::uint32_t* attributes, SecurityTimeStamp* expiry)
{
    SecurityBuffer* output = TokenBuffer(outputList);
    if (output == nullptr)
        return SECURITY_STATUS_INVALID_TOKEN;
    if (attributes != nullptr)
        *attributes = 0;
    if (expiry != nullptr)
        *expiry = NEVER;
    std::unique_lock<std::mutex> hold(Live().lock);
    const Credentials* credentials = Find(Live().credentials, credentialsHandle);
    if (credentials == nullptr) {
        output->size = 0;
        return SECURITY_STATUS_INVALID_HANDLE;
    }
    if (contextHandle == nullptr || (contextHandle->lower == 0 && contextHandle->upper == 0)) {
        // The first call: a new context and the negotiate token.
        if (newContext == nullptr) {
            output->size = 0;
            return SECURITY_STATUS_INVALID_HANDLE;
        }
        auto* context = new Context;
        Live().contexts.insert(context);
        newContext->lower = reinterpret_cast<std::uintptr_t>(context);
        newContext->upper = 0;
        const std::int32_t status = WriteToken(*output, NTLM::MakeNegotiateMessage());
        if (status != SECURITY_STATUS_OK)
            return status;
        context->state = Context::State::NEGOTIATED;
        return SECURITY_STATUS_CONTINUE_NEEDED;
    }
    Context* context = Find(Live().contexts, contextHandle);
    if (context == nullptr || context->state != Context::State::NEGOTIATED) {
        output->size = 0;
        return SECURITY_STATUS_INVALID_HANDLE;
    }
    const SecurityBuffer* challenge = TokenBuffer(input);
    if (challenge == nullptr) {
        output->size = 0;
        return SECURITY_STATUS_INVALID_TOKEN;
    }
    // The credentials stay alive while the lock is held.
    const std::string token = Answer(*credentials, *challenge);
    context->state = Context::State::DONE;
    if (token.empty()) {
        output->size = 0;
        return SECURITY_STATUS_INVALID_TOKEN;
    }
    return WriteToken(*output, token);
}

std::int32_t DeleteSecurityContext(ContextHandle* handle)
{
    std::lock_guard<std::mutex> hold(Live().lock);
    Context* context = Find(Live().contexts, handle);
    if (context == nullptr)
        return SECURITY_STATUS_INVALID_HANDLE;
    Live().contexts.erase(context);
    delete context;
    *handle = SecurityHandle{};
    return SECURITY_STATUS_OK;
}

std::int32_t FreeCredentialsHandle(CredentialsHandle* handle)
{
    std::lock_guard<std::mutex> hold(Live().lock);
    Credentials* credentials = Find(Live().credentials, handle);
    if (credentials == nullptr)
        return SECURITY_STATUS_INVALID_HANDLE;
    Live().credentials.erase(credentials);
    delete credentials;
    *handle = SecurityHandle{};
    return SECURITY_STATUS_OK;
}

// Joins the provider table while the library loads.
struct Registrar {
    Registrar()
    {
        RegisterSecurityPackage(PACKAGE_NAME, "NTLM client (NTLMv2)", NTLM::MAX_TOKEN_SIZE);
        RegisterSecurityEntryPoint("AcquireCredentialsHandleW",
                                   reinterpret_cast<void*>(static_cast<AcquireCredentialsHandleWFunction>(&AcquireCredentialsHandle)));
        RegisterSecurityEntryPoint("InitializeSecurityContextW",
                                   reinterpret_cast<void*>(static_cast<InitializeSecurityContextWFunction>(&InitializeSecurityContext)));
        RegisterSecurityEntryPoint("DeleteSecurityContext",
                                   reinterpret_cast<void*>(static_cast<DeleteSecurityContextFunction>(&DeleteSecurityContext)));
        RegisterSecurityEntryPoint("FreeCredentialsHandle",
                                   reinterpret_cast<void*>(static_cast<FreeCredentialsHandleFunction>(&FreeCredentialsHandle)));
    }
};

const Registrar g_NTLMRegistrar;

} // namespace VorskSecurity::NTLMPackageDetail
