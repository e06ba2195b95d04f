// Feeds arbitrary bytes to the NTLM package's challenge reader, as a server
// could send them. An accepted challenge must hold target information no
// longer than the message, and answering it must give an authenticate
// message within the package's token size (or none at all).

#include <VorskSecurity/VorskNTLMMessages.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace VorskSecurity::NTLM;
    Challenge challenge;
    if (!ReadChallengeMessage(data, size, challenge))
        return 0;
    if (challenge.targetInfo.size() > size)
        std::abort();
    static const Key key = ComputeNTOWFv2(u"User", u"Domain", u"Password");
    const Responses responses = ComputeResponses(key, challenge, Nonce{}, challenge.timestamp);
    const std::string message = MakeAuthenticateMessage(responses, u"Domain", u"User", u"WORKSTATION");
    if (message.size() > MAX_TOKEN_SIZE)
        std::abort();
    return 0;
}
