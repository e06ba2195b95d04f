/*
 * Supplies the out-of-line definitions of the network exception types. The macro serves the types
 * listed under it, while NetworkInternetErrorException has its Copy and Throw written out, both
 * built on its copy constructor.
 */
#include <VorskNetworkHelper/VorskNetworkExceptions.h>

#include <new>

VORSK_DEFINE_EXCEPTION(VorskNetwork::NetworkException)
VORSK_DEFINE_EXCEPTION(VorskNetwork::NNTPException)
VORSK_DEFINE_EXCEPTION(VorskNetwork::InternetMessageException)
VORSK_DEFINE_EXCEPTION(VorskNetwork::SMTPException)
VORSK_DEFINE_EXCEPTION(VorskNetwork::SnmpException)
VORSK_DEFINE_EXCEPTION(VorskNetwork::Pop3Exception)
VORSK_DEFINE_EXCEPTION(VorskNetwork::FTPException)
VORSK_DEFINE_EXCEPTION(VorskNetwork::NetworkTCPSocketException)
VORSK_DEFINE_EXCEPTION(VorskNetwork::TCPSocketConnectException)
VORSK_DEFINE_EXCEPTION(VorskNetwork::NetworkHostFoundException)
VORSK_DEFINE_EXCEPTION(VorskNetwork::NetworkHostNotFoundException)
VORSK_DEFINE_EXCEPTION(VorskNetwork::NetworkInvalidRequestedTypeException)
VORSK_DEFINE_EXCEPTION(VorskNetwork::NetworkInvalidURIException)
VORSK_DEFINE_EXCEPTION(VorskNetwork::InvalidMessageBodyException)
VORSK_DEFINE_EXCEPTION(VorskNetwork::InvalidMessageHeaderException)
VORSK_DEFINE_EXCEPTION(VorskNetwork::MissingSnmpDLLException)
VORSK_DEFINE_EXCEPTION(VorskNetwork::MissingFunctionSnmpExtensionQueryException)

namespace VorskNetwork {

// Returns null when the allocation fails, because of std::nothrow; otherwise the result is a new
// heap object that nothing here keeps.
Vorsk::BaseException* NetworkInternetErrorException::Copy() const
{
    return new (std::nothrow) NetworkInternetErrorException(*this);
}

// The thrown object has this exact type; a `throw *this` inside a base class would slice it to
// that base.
void NetworkInternetErrorException::Throw() const { throw NetworkInternetErrorException(*this); }

} // namespace VorskNetwork
