#pragma once
// The errors of the network layer.
//
// NetworkException is the root of the address and lookup errors; the
// protocol and format families (news, mail messages, mail sending, adapter
// queries, mailbox download, file transfer) have roots of their own that
// derive from Vorsk::Exception directly, so a handler for NetworkException
// does not catch them. The network protocol library throws the protocol
// roots and derives its more specific errors from them.
//
// Every class keeps the family's copy rules: the copy constructor keeps the
// text only, assignment copies the text and shares the message record,
// Copy and Throw keep the most-derived class. Texts of this library's own
// errors come from its catalogue (module "VorskNetworkHelper",
// <VorskNetworkHelper/VorskNetworkHelperMessageIds.h>).

#include <VorskNetworkHelper/VorskNetworkHelperExport.h>

#include <VorskBase/VorskException.h>

#include <cstdint>
#include <string>

namespace VorskNetworkError {

// An error number of the failed Internet call, passed through as the call
// reported it; no value has a name of its own.
enum INTERNET_ERROR : std::uint32_t {};

} // namespace VorskNetworkError

namespace VorskNetwork {

// Roots.
VORSK_DECLARE_EXCEPTION(NetworkException, Vorsk::Exception);
VORSK_DECLARE_EXCEPTION(NNTPException, Vorsk::Exception);
VORSK_DECLARE_EXCEPTION(InternetMessageException, Vorsk::Exception);
VORSK_DECLARE_EXCEPTION(SMTPException, Vorsk::Exception);
VORSK_DECLARE_EXCEPTION(SnmpException, Vorsk::Exception);
VORSK_DECLARE_EXCEPTION(Pop3Exception, Vorsk::Exception);
VORSK_DECLARE_EXCEPTION(FTPException, Vorsk::Exception);

// A failed call of the Internet layer, with that call's error number.
class VORSKNETWORKHELPER_EXPORT NetworkInternetErrorException : public NetworkException {
public:
    NetworkInternetErrorException() = default;
    NetworkInternetErrorException(VorskNetworkError::INTERNET_ERROR errorNo, const char16_t* text)
        : NetworkException(text), m_ErrorNo(errorNo)
    {
    }
    NetworkInternetErrorException(VorskNetworkError::INTERNET_ERROR errorNo, const std::u16string& text)
        : NetworkException(text), m_ErrorNo(errorNo)
    {
    }
    NetworkInternetErrorException(const NetworkInternetErrorException& other)
        : NetworkException(other.What()), m_ErrorNo(other.m_ErrorNo)
    {
    }
    NetworkInternetErrorException& operator=(const NetworkInternetErrorException&) = default;

    ::Vorsk::BaseException* Copy() const override;
    [[noreturn]] void Throw() const override;
    virtual VorskNetworkError::INTERNET_ERROR ErrorNo() const { return m_ErrorNo; }

private:
    VorskNetworkError::INTERNET_ERROR m_ErrorNo{};
};

// Socket errors inside this library. The protocol library has classes of
// the same names of its own.
VORSK_DECLARE_EXCEPTION(NetworkTCPSocketException, NetworkException);
VORSK_DECLARE_EXCEPTION(TCPSocketConnectException, NetworkTCPSocketException);

// Host lookup. Raised with an empty text: the class tells the error.
// The name server gave no answer for now or failed for good, or the lookup
// was interrupted; the name itself was not refused.
VORSK_DECLARE_EXCEPTION(NetworkHostFoundException, NetworkException);
// The name has no address.
VORSK_DECLARE_EXCEPTION(NetworkHostNotFoundException, NetworkException);
// The address family is not supported.
VORSK_DECLARE_EXCEPTION(NetworkInvalidRequestedTypeException, NetworkException);

// An address text that is not a valid URI; message INVALID_URI, %1 the
// text as the parse had modified it when the check failed.
VORSK_DECLARE_EXCEPTION(NetworkInvalidURIException, NetworkException);

// A malformed MIME message.
VORSK_DECLARE_EXCEPTION(InvalidMessageBodyException, InternetMessageException);
VORSK_DECLARE_EXCEPTION(InvalidMessageHeaderException, InternetMessageException);

// The machine's interface table cannot be read (message
// MISSING_SNMP_DLL), or its query entry is missing
// (MISSING_SNMP_EXTENSION_QUERY). Text only, no message record.
VORSK_DECLARE_EXCEPTION(MissingSnmpDLLException, SnmpException);
VORSK_DECLARE_EXCEPTION(MissingFunctionSnmpExtensionQueryException, SnmpException);

} // namespace VorskNetwork
