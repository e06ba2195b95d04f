// Feeds arbitrary bytes from an FTP server to the reply reader, the
// listing parser and the passive-address parser. The reader may stop only
// with FTPUnexpectedServerReply (a reply past its size limit); every
// reply it completes has a code below 1000 and a text without line ends;
// every listed name is a non-empty piece of the input without line ends.

#include <VorskNetworkProtocol/VorskFTPReplyReader.h>
#include <VorskNetworkProtocol/VorskFTPSession.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    VorskNetwork::FTPReplyReader reader;
    try {
        for (const char byte : input) {
            if (!reader.Add(byte))
                continue;
            if (reader.Code() > 999 || reader.Text().find_first_of("\r\n") != std::string::npos)
                std::abort();
        }
    } catch (const VorskNetwork::FTPUnexpectedServerReply&) {
        if (input.size() <= VorskNetwork::FTPReplyReader::MAX_REPLY_SIZE)
            std::abort();
    }

    std::vector<std::string> folders;
    std::vector<std::string> files;
    const bool matched = VorskNetwork::FTPSession::ParseListing(input, folders, files);
    if (matched != (!folders.empty() || !files.empty()))
        std::abort();
    for (const std::vector<std::string>* names : {&folders, &files}) {
        for (const std::string& name : *names) {
            if (name.empty() || name.find('\n') != std::string::npos || input.find(name) == std::string::npos)
                std::abort();
        }
    }

    std::uint32_t address = 0;
    std::uint16_t port = 0;
    VorskNetwork::FTPSession::ParsePassiveAddress(input, address, port);
    return 0;
}
