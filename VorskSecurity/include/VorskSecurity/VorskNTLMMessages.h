#pragma once
// The three messages of the NTLM client exchange, and the NTLMv2 proofs:
// what the "NTLM" security package sends and reads.
//
//   client -> server  negotiate: the options the client asks for;
//   server -> client  challenge: the server's 8 random bytes and its target
//                     information (name-value pairs, a timestamp among
//                     them);
//   client -> server  authenticate: the user, domain and workstation, and
//                     the NTLMv2 and LMv2 responses proving the password.
//
// Every number is little-endian; texts are UTF-16LE. A challenge comes
// from the network: the reader checks every offset and length against the
// message and walks the target information pairs within their field.
// Keys (the NT hash and NTOWFv2) are secrets: callers keep them in memory
// they wipe, and nothing here logs.

#include <array>
#include <cstdint>
#include <string>

namespace VorskSecurity::NTLM {

// Every token of the package fits this many bytes; an answer that would
// not is not made.
inline constexpr std::uint32_t MAX_TOKEN_SIZE = 2888;

// Negotiation flags.
inline constexpr std::uint32_t NEGOTIATE_UNICODE = 0x00000001;
inline constexpr std::uint32_t NEGOTIATE_OEM = 0x00000002;
inline constexpr std::uint32_t REQUEST_TARGET = 0x00000004;
inline constexpr std::uint32_t NEGOTIATE_NTLM = 0x00000200;
inline constexpr std::uint32_t NEGOTIATE_ALWAYS_SIGN = 0x00008000;
inline constexpr std::uint32_t NEGOTIATE_EXTENDED_SESSION_SECURITY = 0x00080000;
inline constexpr std::uint32_t NEGOTIATE_TARGET_INFO = 0x00800000;
inline constexpr std::uint32_t NEGOTIATE_128 = 0x20000000;
inline constexpr std::uint32_t NEGOTIATE_56 = 0x80000000;

// What the client asks for: Unicode, NTLM with extended session security,
// no signing, sealing or key exchange.
inline constexpr std::uint32_t CLIENT_FLAGS = NEGOTIATE_UNICODE | NEGOTIATE_OEM | REQUEST_TARGET | NEGOTIATE_NTLM |
                                              NEGOTIATE_ALWAYS_SIGN | NEGOTIATE_EXTENDED_SESSION_SECURITY |
                                              NEGOTIATE_128 | NEGOTIATE_56;

using Key = std::array<std::uint8_t, 16>;
using Nonce = std::array<std::uint8_t, 8>;

struct Challenge {
    std::uint32_t flags = 0;
    Nonce serverChallenge{};
    // The target information field as sent, pairs and end marker included.
    std::string targetInfo;
    // The MsvAvTimestamp pair: 100 ns units since 1601-01-01 UTC.
    bool hasTimestamp = false;
    std::uint64_t timestamp = 0;
};

// The negotiate message (no domain or workstation supplied).
std::string MakeNegotiateMessage();

// Reads a challenge message; false, with `challenge` unspecified, when the
// bytes are not one: a wrong signature or type, or (when its flags say it
// has target information) an information field outside the message,
// pairs that overrun it or lack the end marker, a timestamp pair of the
// wrong size. The target name is not read.
bool ReadChallengeMessage(const void* bytes, std::size_t size, Challenge& challenge);

// NTOWFv2: HMAC-MD5 keyed with the NT hash (MD4 of the UTF-16LE password)
// over the upper-cased user name followed by the domain.
Key ComputeNTOWFv2(const std::u16string& user, const std::u16string& domain, const std::u16string& password);

struct Responses {
    // NTProofStr followed by the client's blob (timestamp, client
    // challenge, target information).
    std::string ntResponse;
    // HMAC of the two challenges followed by the client challenge.
    std::string lmResponse;
};

// The NTLMv2 and LMv2 responses to `challenge`.
Responses ComputeResponses(const Key& ntowfv2, const Challenge& challenge, const Nonce& clientChallenge,
                           std::uint64_t timestamp);

// The authenticate message: the responses, then the domain, user and
// workstation names. No session key, no MIC. Empty when it would not fit
// MAX_TOKEN_SIZE.
std::string MakeAuthenticateMessage(const Responses& responses, const std::u16string& domain,
                                    const std::u16string& user, const std::u16string& workstation);

// The current time in the units of a challenge's timestamp.
std::uint64_t CurrentTimestamp();

} // namespace VorskSecurity::NTLM
