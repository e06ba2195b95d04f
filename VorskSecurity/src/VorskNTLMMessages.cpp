/*
 * Builds and parses the three messages of the NTLM exchange and computes the NTLMv2 answers,
 * keeping no state between calls. A client sends the negotiate message, parses the server's reply
 * into a Challenge, derives a key from the account, computes the responses from key and challenge,
 * and packs them into the authenticate message. Integers are read and written byte by byte, low
 * byte first, so the host's byte order does not matter.
 */
#include <VorskSecurity/VorskNTLMMessages.h>

#include <VorskEncoding/VorskHMAC.h>
#include <VorskEncoding/VorskHashing.h>

#include <VorskFile/VorskStaticMemoryBuffer.h>

#include <VorskBase/VorskString.h>

#include <string.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace VorskSecurity::NTLM {

namespace NTLMMessagesDetail {

// The closing zero is the eighth byte of the signature, so it is compared and written by sizeof,
// not as a C string.
constexpr char SIGNATURE[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', '\0'};
constexpr std::uint32_t NEGOTIATE_TYPE = 1;
constexpr std::uint32_t CHALLENGE_TYPE = 2;
constexpr std::uint32_t AUTHENTICATE_TYPE = 3;
// The challenge up to the target information fields; older servers send
// no more.
constexpr std::size_t CHALLENGE_MINIMUM = 32;
// The target information fields take bytes 40 to 47, so a challenge must be this long before they
// may be read.
constexpr std::size_t CHALLENGE_WITH_TARGET_INFO = 48;
// 8 bytes of signature, 4 of type, six field descriptors of 8 bytes each and 4 of flags: 8 + 4 +
// 48 + 4 = 64. Payload offsets start here, so a field added to the header must change this too.
constexpr std::size_t AUTHENTICATE_HEADER = 64;
// Target information pair ids.
constexpr std::uint16_t AV_END = 0;
constexpr std::uint16_t AV_TIMESTAMP = 7;
// 100 ns units from 1601-01-01 to 1970-01-01.
constexpr std::uint64_t EPOCH_OFFSET = 116444736000000000ull;

std::uint16_t Read16(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)); }

// Each byte is widened before its shift, because a top byte of 0x80 or more shifted by 24 as a
// signed int would not fit.
std::uint32_t Read32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Writes only the low 16 bits and drops the rest, so callers must keep the value in range.
void Put16(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, std::uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void Put64(std::string& out, std::uint64_t value)
{
    Put32(out, static_cast<std::uint32_t>(value));
    Put32(out, static_cast<std::uint32_t>(value >> 32));
}

// Two bytes a code unit, low byte first and without a terminator: "AB" becomes 41 00 42 00.
std::string Utf16Bytes(const std::u16string& text)
{
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (const char16_t unit : text)
        Put16(bytes, unit);
    return bytes;
}

// A wiped byte area for secrets.
class Secret {
public:
    explicit Secret(std::size_t size) : m_Bytes(size) {}
    // explicit_bzero is not optimised away as a plain memset before a free may be. The vector
    // never grows after construction, so no earlier allocation is left behind holding the secret.
    ~Secret() { ::explicit_bzero(m_Bytes.data(), m_Bytes.size()); }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    std::uint8_t* Data() { return m_Bytes.data(); }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(m_Bytes.size()); }

private:
    std::vector<std::uint8_t> m_Bytes;
};

// HMAC-MD5 of `size` bytes at `data`, keyed with `key`.
Key HmacMd5(const Key& key, const void* data, std::size_t size)
{
    // The digest is returned as a Key, so one result can key the next call: the NT hash keys the
    // account key, which in turn keys both proofs.
    VorskFile::StaticMemoryBuffer keyBuffer(static_cast<const void*>(key.data()), static_cast<std::uint32_t>(key.size()));
    const Vorsk::SmartPtr<VorskEncoding::BaseHMAC> hmac =
        VorskEncoding::CreateHMAC(VorskEncoding::HMAC_MD5, keyBuffer, static_cast<std::uint32_t>(key.size()));
    VorskFile::StaticMemoryBuffer input(data, static_cast<std::uint32_t>(size));
    Key mac{};
    VorskFile::StaticMemoryBuffer output(static_cast<void*>(mac.data()), static_cast<std::uint32_t>(mac.size()));
    hmac->Hash(input, output);
    return mac;
}

} // namespace NTLMMessagesDetail

namespace Local = NTLMMessagesDetail;

// The result is 32 bytes: 8 of signature, 4 of type, 4 of flags and two empty descriptors of 8
// bytes each. That is why both descriptors give 32 as their offset.
std::string MakeNegotiateMessage()
{
    std::string message(Local::SIGNATURE, sizeof Local::SIGNATURE);
    Local::Put32(message, Local::NEGOTIATE_TYPE);
    Local::Put32(message, CLIENT_FLAGS);
    // Domain and workstation fields: empty, pointing past the header.
    for (int field = 0; field < 2; ++field) {
        Local::Put16(message, 0);
        Local::Put16(message, 0);
        Local::Put32(message, 32);
    }
    return message;
}

// Returns false for anything malformed. The flags and server challenge are filled in before the
// target information is checked, so the contents of `challenge` mean nothing after a false return.
bool ReadChallengeMessage(const void* data, std::size_t size, Challenge& challenge)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The null and size tests must stay first, since the signature and type reads after them rely
    // on those bytes being there.
    if (bytes == nullptr || size < Local::CHALLENGE_MINIMUM || size > MAX_TOKEN_SIZE ||
        std::memcmp(bytes, Local::SIGNATURE, sizeof Local::SIGNATURE) != 0 ||
        Local::Read32(bytes + 8) != Local::CHALLENGE_TYPE)
        return false;
    // The target name is not used, so not read: some servers fill its
    // offset with junk.
    challenge.flags = Local::Read32(bytes + 20);
    std::memcpy(challenge.serverChallenge.data(), bytes + 24, challenge.serverChallenge.size());
    challenge.targetInfo.clear();
    challenge.hasTimestamp = false;
    challenge.timestamp = 0;
    // Target information fields are there, and meaningful, only with the
    // flag that says so.
    if (size < Local::CHALLENGE_WITH_TARGET_INFO || (challenge.flags & NEGOTIATE_TARGET_INFO) == 0)
        return true;
    // Length is at 40 and offset at 44; the maximum length at 42 is skipped.
    const std::uint32_t infoLength = Local::Read16(bytes + 40);
    const std::uint32_t infoOffset = Local::Read32(bytes + 44);
    if (infoLength == 0)
        return true;
    // Subtracting after the first test avoids a wrapping sum: offset 0xFFFFFFF0 plus length 0x20
    // would come to 0x10 in 32 bits and look in range.
    if (infoOffset > size || infoLength > size - infoOffset)
        return false;
    const std::uint8_t* const info = bytes + infoOffset;
    std::size_t position = 0;
    for (;;) {
        // `position` never passes `infoLength`, so this unsigned subtraction cannot wrap. Running
        // out of bytes before an end marker counts as malformed. With 16 bytes holding a timestamp
        // pair and the marker, position goes 4, 12, 16 and the loop ends.
        if (infoLength - position < 4)
            return false;
        const std::uint16_t id = Local::Read16(info + position);
        const std::uint16_t length = Local::Read16(info + position + 2);
        position += 4;
        if (length > infoLength - position)
            return false;
        // The marker's header is already counted in `position`, so it is kept, while bytes after
        // it are left out of the copy.
        if (id == Local::AV_END)
            break;
        if (id == Local::AV_TIMESTAMP) {
            if (length != 8)
                return false;
            // If the pair occurs twice, the later one wins.
            challenge.hasTimestamp = true;
            challenge.timestamp = static_cast<std::uint64_t>(Local::Read32(info + position)) |
                                  (static_cast<std::uint64_t>(Local::Read32(info + position + 4)) << 32);
        }
        position += length;
    }
    // The field as sent, up to and with its end marker.
    challenge.targetInfo.assign(reinterpret_cast<const char*>(info), position);
    return true;
}

// Derives the key both responses are made with: an HMAC-MD5, keyed with the password's NT hash,
// over the upper-cased user name followed by the domain.
Key ComputeNTOWFv2(const std::u16string& user, const std::u16string& domain, const std::u16string& password)
{
    // NT hash: MD4 of the password's UTF-16LE bytes.
    Local::Secret passwordBytes(password.size() * 2);
    // Splitting each unit by hand gives the low byte first on any host, and writes straight into
    // the wiped area without an unwiped string in between.
    for (std::size_t i = 0; i < password.size(); ++i) {
        passwordBytes.Data()[2 * i] = static_cast<std::uint8_t>(password[i] & 0xFF);
        passwordBytes.Data()[2 * i + 1] = static_cast<std::uint8_t>(password[i] >> 8);
    }
    Key ntHash{};
    {
        VorskFile::StaticMemoryBuffer input(static_cast<const void*>(passwordBytes.Data()), passwordBytes.Size());
        VorskFile::StaticMemoryBuffer output(static_cast<void*>(ntHash.data()), static_cast<std::uint32_t>(ntHash.size()));
        VorskEncoding::CreateHasher(VorskEncoding::HASH_MD4)->Hash(input, output);
    }
    std::u16string upperUser = user;
    // Only the user name is upper-cased. The domain is hashed as given, so the authenticate
    // message must carry the same spelling or the server's own computation will differ.
    Vorsk::ToUpperInPlace(upperUser);
    const std::string identity = Local::Utf16Bytes(upperUser + domain);
    const Key key = Local::HmacMd5(ntHash, identity.data(), identity.size());
    ::explicit_bzero(ntHash.data(), ntHash.size());
    return key;
}

// Both answers depend on the server's challenge and the client's, so neither can be reused for
// another exchange.
Responses ComputeResponses(const Key& ntowfv2, const Challenge& challenge, const Nonce& clientChallenge,
                           std::uint64_t timestamp)
{
    // The client's blob: version 1.1, reserved, time, client challenge,
    // reserved, the server's target information, reserved.
    std::string blob;
    // With 16 bytes of target information the blob is 28 + 16 + 4 = 48 bytes, and the NT response,
    // with its 16-byte proof in front, is 64.
    blob.push_back('\x01');
    blob.push_back('\x01');
    Local::Put16(blob, 0);
    Local::Put32(blob, 0);
    Local::Put64(blob, timestamp);
    blob.append(reinterpret_cast<const char*>(clientChallenge.data()), clientChallenge.size());
    Local::Put32(blob, 0);
    blob.append(challenge.targetInfo);
    Local::Put32(blob, 0);

    // The server challenge is hashed ahead of the blob but not sent back, as the server knows it
    // already.
    std::string proofInput(reinterpret_cast<const char*>(challenge.serverChallenge.data()), challenge.serverChallenge.size());
    proofInput += blob;
    const Key ntProof = Local::HmacMd5(ntowfv2, proofInput.data(), proofInput.size());

    std::string lmInput(reinterpret_cast<const char*>(challenge.serverChallenge.data()), challenge.serverChallenge.size());
    lmInput.append(reinterpret_cast<const char*>(clientChallenge.data()), clientChallenge.size());
    const Key lmProof = Local::HmacMd5(ntowfv2, lmInput.data(), lmInput.size());

    Responses responses;
    responses.ntResponse.assign(reinterpret_cast<const char*>(ntProof.data()), ntProof.size());
    // The blob travels in clear behind its proof, because the server needs the same bytes to
    // compute the proof again.
    responses.ntResponse += blob;
    responses.lmResponse.assign(reinterpret_cast<const char*>(lmProof.data()), lmProof.size());
    responses.lmResponse.append(reinterpret_cast<const char*>(clientChallenge.data()), clientChallenge.size());
    return responses;
}

// Returns an empty string when the whole message would exceed MAX_TOKEN_SIZE, so callers must test
// for that before sending.
std::string MakeAuthenticateMessage(const Responses& responses, const std::u16string& domain,
                                    const std::u16string& user, const std::u16string& workstation)
{
    // One array drives both the descriptors and the payload, which keeps their order the same. The
    // last, empty entry is the session key field.
    const std::string fields[] = {responses.lmResponse, responses.ntResponse, Local::Utf16Bytes(domain),
                                  Local::Utf16Bytes(user), Local::Utf16Bytes(workstation), std::string()};
    std::size_t total = Local::AUTHENTICATE_HEADER;
    for (const std::string& field : fields)
        total += field.size();
    if (total > MAX_TOKEN_SIZE)
        return std::string();
    std::string message(Local::SIGNATURE, sizeof Local::SIGNATURE);
    Local::Put32(message, Local::AUTHENTICATE_TYPE);
    // Each descriptor points where the previous payload ends: a 24-byte LM response at 64 puts the
    // NT response at 88.
    std::uint32_t offset = Local::AUTHENTICATE_HEADER;
    for (const std::string& field : fields) {
        // Written twice, as the length and as the maximum length.
        Local::Put16(message, static_cast<std::uint32_t>(field.size()));
        Local::Put16(message, static_cast<std::uint32_t>(field.size()));
        Local::Put32(message, offset);
        offset += static_cast<std::uint32_t>(field.size());
    }
    Local::Put32(message, CLIENT_FLAGS);
    for (const std::string& field : fields)
        message += field;
    return message;
}

// Counts 100 ns units from 1601. One second after the start of 1970 is 10000000 units, giving
// 116444736010000000.
std::uint64_t CurrentTimestamp()
{
    const auto since1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    return Local::EPOCH_OFFSET + static_cast<std::uint64_t>(since1970 / 100);
}

} // namespace VorskSecurity::NTLM
