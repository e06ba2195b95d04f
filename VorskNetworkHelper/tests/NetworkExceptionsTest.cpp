// The network error classes and the library's message catalogue.

#include "VorskTestSupport.h"

#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskNetworkHelperMessageIds.h>

#include <VorskBase/VorskMessages.h>

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

namespace {

using namespace VorskNetwork;
using Vorsk::Testing::Utf8;

// The record carries the catalogue id and the text that takes the place of %1. The caller gets a
// smart pointer, and a test below counts its references.
Vorsk::SmartPtr<Vorsk::MessageInfo> InvalidURIMessage(const char* text)
{
    return VORSK_MESSAGE(NetworkHelperMessages::MODULE, NetworkHelperMessages::INVALID_URI, text);
}

TEST(NetworkExceptions, CatalogueTexts)
{
    using Vorsk::VorskMessages;
    // Plain numbers tie the texts to their places in the catalogue, so reordering the entries
    // fails here even if the named ids move along with them.
    const std::string module = NetworkHelperMessages::MODULE;
    EXPECT_EQ(module, "VorskNetworkHelper");
    EXPECT_EQ(Utf8(VorskMessages::ReadMessage(module, 0)), "\"%1\" is an invalid URI.");
    EXPECT_EQ(Utf8(VorskMessages::ReadMessage(module, 1)), "The following DLL file is missing: inetmib1.dll.");
    EXPECT_EQ(Utf8(VorskMessages::ReadMessage(module, 2)),
              "The function SnmpExtensionQuery() is missing from inetmib1.dll.");
    EXPECT_EQ(Utf8(VorskMessages::ReadMessage(module, 3)), "Could not find a usable WinSock DLL for socket connection.");
    EXPECT_EQ(Utf8(NetworkInvalidURIException(InvalidURIMessage("http://a b/")).What()),
              "\"http://a b/\" is an invalid URI.");
}

TEST(NetworkExceptions, TextAndRecord)
{
    EXPECT_TRUE(NetworkException().What().empty());
    EXPECT_EQ(Utf8(NetworkException(u"plain").What()), "plain");
    EXPECT_EQ(Utf8(FTPException(std::u16string(u"wide")).What()), "wide");

    // Copy construction keeps the text and drops the record, unlike the assignment tested below.
    // Code that needs the record must not look for it in a copy-constructed exception.
    const NetworkInvalidURIException original(InvalidURIMessage("x"));
    // Without a record in the original, the null pointer expected of the copy would prove nothing.
    ASSERT_NE(original.GetMessageInfo().Get(), nullptr);
    const NetworkInvalidURIException copy(original);
    EXPECT_EQ(copy.What(), original.What());
    EXPECT_EQ(copy.GetMessageInfo().Get(), nullptr);
}

// Follows the count of one record: 1 for info, 2 once first holds it, 3 after the assignment to
// second, and 1 again when both exceptions leave the inner block.
TEST(NetworkExceptions, AssignmentSharesTheRecord)
{
    const Vorsk::SmartPtr<Vorsk::MessageInfo> info = InvalidURIMessage("x");
    {
        NetworkException first(info);
        EXPECT_EQ(info->NbRef(), 2);
        NetworkException second;
        second = first;
        EXPECT_EQ(second.GetMessageInfo().Get(), info.Get());
        EXPECT_EQ(info->NbRef(), 3);
        EXPECT_EQ(second.What(), first.What());
    }
    EXPECT_EQ(info->NbRef(), 1);
}

TEST(NetworkExceptions, InternetErrorKeepsItsNumber)
{
    EXPECT_EQ(NetworkInternetErrorException().ErrorNo(), 0u);
    const NetworkInternetErrorException error(VorskNetworkError::INTERNET_ERROR{12029}, u"cannot connect");
    EXPECT_EQ(error.ErrorNo(), 12029u);
    // Copy() returns an object that the caller owns, hence the unique_ptr.
    const std::unique_ptr<Vorsk::BaseException> copy(error.Copy());
    // The cast gives null if Copy() made an object of a base class, which would have lost the
    // number.
    const auto* internet = dynamic_cast<const NetworkInternetErrorException*>(copy.get());
    ASSERT_NE(internet, nullptr);
    EXPECT_EQ(internet->ErrorNo(), 12029u);
    EXPECT_EQ(Utf8(internet->What()), "cannot connect");
    try {
        // Called through the base, so Throw() has to find the real class by itself. A sliced
        // object would miss the handler below and fail the test as an uncaught exception.
        static_cast<const Vorsk::BaseException&>(error).Throw();
    } catch (const NetworkInternetErrorException& thrown) {
        EXPECT_EQ(thrown.ErrorNo(), 12029u);
        EXPECT_EQ(Utf8(thrown.What()), "cannot connect");
    }
    NetworkInternetErrorException assigned;
    assigned = error;
    EXPECT_EQ(assigned.ErrorNo(), 12029u);
}

// Checks one class through a BaseException reference. A Copy() or Throw() that yields the parent's
// type fails here, because typeid compares the exact dynamic type, where a catch by base would
// accept it.
template <class Error>
void ExpectCopyAndThrowKeepTheClass()
{
    const Error error(u"text");
    const Vorsk::BaseException& base = error;
    const std::unique_ptr<Vorsk::BaseException> copy(base.Copy());
    // typeid of a dereferenced null pointer throws, so null has to stop the check first. The
    // ASSERT returns from this helper alone, and the calling test goes on with the next class.
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(typeid(*copy), typeid(Error));
    EXPECT_EQ(Utf8(copy->What()), "text");
    try {
        base.Throw();
    } catch (const Vorsk::BaseException& thrown) {
        EXPECT_EQ(typeid(thrown), typeid(Error));
    }
}

// A new exception class needs its own line here. NetworkInternetErrorException is checked in the
// test above, along with its number.
TEST(NetworkExceptions, CopyAndThrowKeepTheClass)
{
    ExpectCopyAndThrowKeepTheClass<NetworkException>();
    ExpectCopyAndThrowKeepTheClass<NNTPException>();
    ExpectCopyAndThrowKeepTheClass<InternetMessageException>();
    ExpectCopyAndThrowKeepTheClass<SMTPException>();
    ExpectCopyAndThrowKeepTheClass<SnmpException>();
    ExpectCopyAndThrowKeepTheClass<Pop3Exception>();
    ExpectCopyAndThrowKeepTheClass<FTPException>();
    ExpectCopyAndThrowKeepTheClass<NetworkTCPSocketException>();
    ExpectCopyAndThrowKeepTheClass<TCPSocketConnectException>();
    ExpectCopyAndThrowKeepTheClass<NetworkHostFoundException>();
    ExpectCopyAndThrowKeepTheClass<NetworkHostNotFoundException>();
    ExpectCopyAndThrowKeepTheClass<NetworkInvalidRequestedTypeException>();
    ExpectCopyAndThrowKeepTheClass<NetworkInvalidURIException>();
    ExpectCopyAndThrowKeepTheClass<InvalidMessageBodyException>();
    ExpectCopyAndThrowKeepTheClass<InvalidMessageHeaderException>();
    ExpectCopyAndThrowKeepTheClass<MissingSnmpDLLException>();
    ExpectCopyAndThrowKeepTheClass<MissingFunctionSnmpExtensionQueryException>();
}

// One throw answers two questions: the inner handler must let the SMTPException pass, and the
// outer one must catch it. EXPECT_THROW accepts derived classes, so the last four lines show under
// which base those errors can be caught.
TEST(NetworkExceptions, ProtocolRootsAreNotNetworkErrors)
{
    bool caughtAsNetwork = false;
    bool caughtAsLibrary = false;
    try {
        try {
            throw SMTPException(u"refused");
        } catch (const NetworkException&) {
            caughtAsNetwork = true;
        }
    } catch (const Vorsk::Exception&) {
        caughtAsLibrary = true;
    }
    EXPECT_FALSE(caughtAsNetwork);
    EXPECT_TRUE(caughtAsLibrary);
    EXPECT_THROW(throw NetworkInvalidURIException(), NetworkException);
    EXPECT_THROW(throw TCPSocketConnectException(), NetworkException);
    EXPECT_THROW(throw InvalidMessageHeaderException(), InternetMessageException);
    EXPECT_THROW(throw MissingSnmpDLLException(), SnmpException);
}

} // namespace
