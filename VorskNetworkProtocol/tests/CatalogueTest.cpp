// The library's message catalogue: every text exactly as the system says it.

#include "VorskTestSupport.h"

#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolMessageIds.h>

#include <VorskBase/VorskMessages.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace VorskNetwork;
using Vorsk::Testing::Utf8;
using Vorsk::VorskMessages;

TEST(ProtocolCatalogue, EveryTextExactly)
{
    // A text's position in this array is its message id, so the order is part of the test:
    // "Aborted downloading" is id 0 and the redirection text is id 37. A text put in the middle
    // shifts each id after it, and the loop below then reports a mismatch from that point on.
    static const char* const texts[] = {
        "Aborted downloading the file %1.",
        "Could not find the file %1",
        "The login information of the FTP server is invalid.",
        "The Internet error #%1 occurred when retrieving \"%2\" (%3).",
        "Could not connect to the Internet.",
        "The code number (%1) returned by the server is invalid.",
        "\"%1\" is not a valid FTP URI.",
        "\"%1\" is not a valid HTTP URI.",
        "Authentification rejected by the NNTP server.",
        "A serious NNTP error occurred.",
        "The login information of the POP3 server is invalid.",
        "Unable to use the security routines of the operating system.",
        "Could not connect to the \"%1\" server.",
        "Invalid request sequence for the SMTP server.",
        "The SMTP server was disconnected for an unknown reason.",
        "The mailbox on the SMTP server is currently unavailable.",
        "The mailbox on the SMTP server does not exist or is inaccessible.",
        "The name of the mailbox on the SMTP server is invalid.",
        "The SMTP server lacks system storage space.",
        "SMTP server syntax error.",
        "The SMTP server message is too large.",
        "The SMTP server transaction failed.",
        "Unknown SMTP server error.",
        "The SMTP server user is not local to this server.",
        "A timeout occurred while retrieving \"%1\".",
        "The server returned unexpected data.",
        "The following address was rejected because logon information within addresses is not supported: %1.",
        "The attempt to connect was forcefully rejected.",
        "The remote host cannot be reached from this host at this time.",
        "The network subsystem or the associated service provider has failed.",
        "The socket is not connected.",
        "An error occurred while performing a socket operation.",
        "The connection has been dropped because of a network failure or because the peer system failed to respond.",
        "A successful WSAStartup call must occur before using Windows socket functions.",
        "This is an automated error report, please do not reply.\r\nHere is an excerpt of the event log:\r\n\r\n",
        "Error notification",
        "An unexpected error occurred in the LogToMail Flusher.",
        "The redirection to %1 was not followed.",
    };
    const std::string module = ProtocolMessages::MODULE;
    EXPECT_EQ(module, "VorskNetwork");
    EXPECT_TRUE(VorskMessages::IsLoaded("VorskNetworkProtocolMsg-I"));
    // ENGLISH is asked for by name, so this comparison rests on the English texts. The id is added
    // to the failure output because a shifted catalogue gives many similar mismatches.
    for (std::int32_t id = 0; id < static_cast<std::int32_t>(std::size(texts)); ++id)
        EXPECT_EQ(Utf8(VorskMessages::ReadMessage(module, id, VorskMessages::ENGLISH)), texts[id]) << "message " << id;
    // With 38 texts the first unused id is 38, and reading it must throw. This ties the
    // catalogue's length to the array: a message added to the catalogue alone makes this line
    // fail, even though the loop would still pass.
    EXPECT_THROW(VorskMessages::ReadMessage(module, static_cast<std::int32_t>(std::size(texts))),
                 Vorsk::MessageException);
}

TEST(ProtocolCatalogue, ParametersFillTheTexts)
{
    // The code is given twice: once in the INTERNET_ERROR value that the exception takes, and once
    // as the first text parameter. The message is built first and its text handed over, since this
    // constructor takes a code and a text.
    const NetworkInternetErrorException internet(
        VorskNetworkError::INTERNET_ERROR{12002},
        Vorsk::MakeMessage(ProtocolMessages::MODULE, ProtocolMessages::INTERNET_ERROR, __FILE__, __LINE__, 12002,
                           "http://a/", "time-out")
            ->GetMsg(false));
    // The parameters go in by number: 12002 replaces %1, the address replaces %2 inside its
    // quotes, and "time-out" replaces %3 inside the brackets.
    EXPECT_EQ(Utf8(internet.What()), "The Internet error #12002 occurred when retrieving \"http://a/\" (time-out).");
    const NetworkFileNotFoundException missing(
        VORSK_MESSAGE(ProtocolMessages::MODULE, ProtocolMessages::FILE_NOT_FOUND, "ftp://a/b.txt"));
    EXPECT_EQ(Utf8(missing.What()), "Could not find the file ftp://a/b.txt");
}

} // namespace
