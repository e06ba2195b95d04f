// A client of an instance pipe for the tests that run clients under other
// accounts:
//   InstanceTestClient <pipe name> <code> [uid to declare]
// It connects visibly, sends the request code with a default record and
// prints the answer's envelope: the error flag, the code in hexadecimal and
// the message, then exits 0; it prints "no answer" and exits 1 when the
// instance closes the connection instead.

#include "../InstanceRawClient.h"

#include <InstanceHelper/InstanceMessages.h>

#include <Platform/Utf8.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <pipe name> <code> [uid to declare]\n", argv[0]);
        return 2;
    }
    std::vector<Platform::SidBytes> declared;
    if (argc > 3)
        declared.push_back(Platform::UserSid(static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10))));
    Tolvan::Testing::RawInstanceClient client(argv[1]);
    Tolvan::ResultDefaultCommand result;
    if (!client.Open(declared) || !client.SendConnect(false) ||
        !client.SendRequest(static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10))) ||
        !client.ReadResult(result)) {
        std::printf("no answer\n");
        return 1;
    }
    std::printf("%d %08x %s\n", result.GetResultError().Error() ? 1 : 0, static_cast<unsigned>(result.GetCode()),
                Platform::NarrowToUtf8(result.GetResultError().ErrorMessage()).c_str());
    client.SendMessage(Tolvan::Testing::RawInstanceClient::Bytes(Tolvan::InstanceMessages::END_OF_CONVERSATION));
    return 0;
}
