// The library's exception tree: each class's base, and copies that keep
// class and text.

#include "VorskTestSupport.h"

#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolMessageIds.h>

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <typeinfo>

namespace {

using namespace VorskNetwork;
using Vorsk::Testing::Utf8;

// is_base_of_v is also true for a class and itself, so the second half rules that out. Indirect
// bases pass as well: the test shows that a handler for Base catches Class, not that Base is the
// direct parent.
template <class Class, class Base>
constexpr bool DerivesFrom = std::is_base_of_v<Base, Class> && !std::is_same_v<Base, Class>;

// The tree, class by class; the roots and the classes of the network
// helpers are the same types here.
static_assert(DerivesFrom<NetworkSchemeNotSupported, NetworkException>);
static_assert(DerivesFrom<NetworkInvalidURIException, NetworkException>);
static_assert(DerivesFrom<NetworkFileNotFoundException, NetworkException>);
static_assert(DerivesFrom<NetworkTimeOutException, NetworkException>);
static_assert(DerivesFrom<NetworkServerNotFoundException, NetworkException>);
static_assert(DerivesFrom<NetworkAbortedException, NetworkException>);
static_assert(DerivesFrom<NetworkRedirectRefusedException, NetworkException>);
static_assert(DerivesFrom<NetworkAccessDenied, NetworkException>);
static_assert(DerivesFrom<NetworkFileSharingViolation, NetworkException>);
static_assert(DerivesFrom<NetworkSecurityException, NetworkException>);
static_assert(DerivesFrom<NetworkInternetNotFoundException, NetworkException>);
static_assert(DerivesFrom<NetworkInternetErrorException, NetworkException>);
static_assert(DerivesFrom<NetworkTCPSocketException, NetworkException>);
static_assert(DerivesFrom<TCPSocketSendException, NetworkTCPSocketException>);
// The time-out classes sit below the general send and receive errors. Code that treats a time-out
// differently has to catch it first, because a handler for TCPSocketSendException takes it too.
static_assert(DerivesFrom<TCPSocketSendTimeoutException, TCPSocketSendException>);
static_assert(DerivesFrom<TCPSocketReceiveException, NetworkTCPSocketException>);
static_assert(DerivesFrom<TCPSocketReceiveTimeoutException, TCPSocketReceiveException>);
static_assert(DerivesFrom<TCPSocketNoDelayException, NetworkTCPSocketException>);
static_assert(DerivesFrom<TCPSocketConnectException, NetworkTCPSocketException>);
static_assert(DerivesFrom<FTPUnexpectedServerReply, FTPException>);
static_assert(DerivesFrom<FTPLoginDenied, FTPException>);
static_assert(DerivesFrom<NNTPLoginFailedException, NNTPException>);
static_assert(DerivesFrom<InvalidNNTPResponseFromServerException, NNTPException>);
// Both of these are two levels below NNTPException, so a handler for an invalid response also
// takes an incomplete one.
static_assert(DerivesFrom<NNTPResponseIncomplete, InvalidNNTPResponseFromServerException>);
static_assert(DerivesFrom<NNTPLoginProcedureNotComplete, InvalidNNTPResponseFromServerException>);
static_assert(DerivesFrom<Pop3LoginFailed, Pop3Exception>);
static_assert(DerivesFrom<Pop3InvalidListOfMessage, Pop3Exception>);
static_assert(DerivesFrom<SMTPMailBoxException, SMTPException>);
static_assert(DerivesFrom<InvalidSMTPCommandException, SMTPException>);
static_assert(DerivesFrom<InvalidMessageHeaderException, InternetMessageException>);
static_assert(DerivesFrom<InvalidFromFieldException, InvalidMessageHeaderException>);
static_assert(DerivesFrom<InvalidToFieldException, InvalidMessageHeaderException>);
static_assert(DerivesFrom<InvalidMessageBodyException, InternetMessageException>);
// The protocol roots stand apart from NetworkException.
static_assert(!std::is_base_of_v<NetworkException, FTPException>);
// A handler for NetworkException lets these errors pass, so code that uses several protocols needs
// a handler for each root, or one for a base they share.
static_assert(!std::is_base_of_v<NetworkException, SMTPException>);
static_assert(!std::is_base_of_v<NetworkException, InternetMessageException>);

// The fixture is empty because the type parameter is all the tests need from it.
template <class Error>
class ProtocolExceptionCopies : public testing::Test {};

using NewClasses =
    testing::Types<NetworkSchemeNotSupported, NetworkFileNotFoundException, NetworkTimeOutException,
                   NetworkServerNotFoundException, NetworkAbortedException, NetworkRedirectRefusedException,
                   NetworkAccessDenied,
                   NetworkFileSharingViolation, NetworkSecurityException, NetworkInternetNotFoundException,
                   TCPSocketSendException, TCPSocketSendTimeoutException, TCPSocketReceiveException,
                   TCPSocketReceiveTimeoutException, TCPSocketNoDelayException, FTPUnexpectedServerReply,
                   FTPLoginDenied, NNTPLoginFailedException, InvalidNNTPResponseFromServerException,
                   NNTPResponseIncomplete, NNTPLoginProcedureNotComplete, Pop3LoginFailed, Pop3InvalidListOfMessage,
                   SMTPMailBoxException, InvalidSMTPCommandException, InvalidFromFieldException,
                   InvalidToFieldException>;
// The test body is compiled and run once for each listed type. A class added to the list must be
// constructible both from a catalogue message and from a plain UTF-16 text, since the body does
// both.
TYPED_TEST_SUITE(ProtocolExceptionCopies, NewClasses);

// A catalogued error keeps its record; a copy by the copy constructor, by
// Copy or by Throw has the same class and text and no record.
TYPED_TEST(ProtocolExceptionCopies, KeepClassAndText)
{
    // Each class gets the same time-out message, even where it does not fit the class, because the
    // test is about carrying class and text and not about which error belongs to which message.
    const TypeParam error(VORSK_MESSAGE(ProtocolMessages::MODULE, ProtocolMessages::DOWNLOAD_TIMEOUT, "http://a/"));
    ASSERT_NE(error.GetMessageInfo().Get(), nullptr);
    EXPECT_EQ(Utf8(error.What()), "A timeout occurred while retrieving \"http://a/\".");

    const TypeParam copied(error);
    EXPECT_EQ(copied.What(), error.What());
    // The copy has the text but not the record, so code that needs the message id has to read it
    // from the original error.
    EXPECT_EQ(copied.GetMessageInfo().Get(), nullptr);

    // Copying through a reference to the base is the point: Copy must find the real class at run
    // time. A class that fails to override it would give a copy of its parent, which the typeid
    // comparison shows.
    const Vorsk::BaseException& base = error;
    // Copy hands over a new object that the caller owns, hence the unique_ptr.
    const std::unique_ptr<Vorsk::BaseException> copy(base.Copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(typeid(*copy), typeid(TypeParam));
    EXPECT_EQ(copy->What(), error.What());
    try {
        copy->Throw();
    } catch (const TypeParam& thrown) {
        // A handler also accepts classes derived from TypeParam, so the exact class is checked
        // here. An object thrown as one of its base classes would miss this handler and fail the
        // test as an uncaught exception.
        EXPECT_EQ(typeid(thrown), typeid(TypeParam));
        EXPECT_EQ(thrown.What(), error.What());
    }

    const TypeParam plain(u"plain text");
    // The temporary unique_ptr lives until the end of the full expression, so the text that What
    // returns is still valid while Utf8 reads it.
    EXPECT_EQ(Utf8(std::unique_ptr<Vorsk::BaseException>(plain.Copy())->What()), "plain text");
}

} // namespace
