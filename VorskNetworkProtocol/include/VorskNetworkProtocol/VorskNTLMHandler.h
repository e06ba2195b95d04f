#pragma once
// NTLMHandler: the two client tokens of one NTLM authentication, made by
// the system's "NTLM" security package (taken by name from the security
// library): the negotiate token that opens the exchange, then the
// authenticate token that answers the server's challenge. The socket HTTP
// client carries them Base64-encoded after "NTLM " in its authorization
// lines; the handler sees raw token bytes only.
//
// Calling order: construct, FirstToken, NextToken at most once, destroy.
// One handler serves one exchange on one connection.
//
// A missing package routine, or credentials the package refuses, raise
// NetworkSecurityException (message 11, "Unable to use the security
// routines of the operating system."); an empty user name is such a
// refusal (there is no single sign-on). The token calls report nothing: a
// token the package did not make is what it left in the output buffer,
// possibly nothing, and the server's answer decides.

#include <cstdint>
#include <memory>
#include <string>

namespace VorskNetwork {

class NTLMHandler {
public:
    // Acquires outbound credentials for the account.
    NTLMHandler(const std::u16string& domain, const std::u16string& userName, const std::u16string& password);
    // Deletes the context and frees the credentials.
    virtual ~NTLMHandler();
    NTLMHandler(const NTLMHandler&) = delete;
    NTLMHandler& operator=(const NTLMHandler&) = delete;

    // Appends the negotiate token to `token`.
    void FirstToken(std::string& token);
    // Appends the answer to the server's `challenge` to `token`.
    void NextToken(const std::string& challenge, std::string& token);

    // The package's bound on every token (the size of each output buffer).
    std::uint32_t MaxTokenSize() const { return m_MaxTokenSize; }

private:
    struct Handles;

    // One call of the package's context routine; appends what it wrote.
    void Initialize(const std::string* challenge, std::uint32_t requirements, std::string& token);

    std::unique_ptr<Handles> m_Handles;
    std::uint32_t m_MaxTokenSize = 0;
};

} // namespace VorskNetwork
