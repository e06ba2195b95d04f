#pragma once
// The errors of the network protocol library.
//
// The roots (NetworkException, FTPException, NNTPException, Pop3Exception,
// SMTPException, InternetMessageException) and the classes the network
// helpers already raise (NetworkInvalidURIException, NetworkTCPSocketException,
// TCPSocketConnectException, InvalidMessageHeaderException,
// InvalidMessageBodyException) come from <VorskNetworkHelper/VorskNetworkExceptions.h>;
// this header adds the rest of the tree. The copy rules are the family's:
// a copy keeps the text only, Copy and Throw keep the most-derived class.
//
// Most errors carry a message of this library's catalogue (module
// "VorskNetwork", <VorskNetworkProtocol/VorskNetworkProtocolMessageIds.h>),
// formatted when the exception is made; a few are raised with a plain text,
// and NetworkSchemeNotSupported with none.

#include <VorskNetworkHelper/VorskNetworkExceptions.h>

namespace VorskNetwork {

// ---- Connections ------------------------------------------------------------

// The factory has no connection for the scheme type (empty text).
VORSK_DECLARE_EXCEPTION(NetworkSchemeNotSupported, NetworkException);
VORSK_DECLARE_EXCEPTION(NetworkFileNotFoundException, NetworkException);
VORSK_DECLARE_EXCEPTION(NetworkTimeOutException, NetworkException);
VORSK_DECLARE_EXCEPTION(NetworkServerNotFoundException, NetworkException);
// A download ended by Connection::Abort.
VORSK_DECLARE_EXCEPTION(NetworkAbortedException, NetworkException);
// A redirect whose target the connection's redirect check refused: nothing
// was sent there (message 37, the target).
VORSK_DECLARE_EXCEPTION(NetworkRedirectRefusedException, NetworkException);
VORSK_DECLARE_EXCEPTION(NetworkAccessDenied, NetworkException);
VORSK_DECLARE_EXCEPTION(NetworkFileSharingViolation, NetworkException);
// The system's authentication routines cannot be used.
VORSK_DECLARE_EXCEPTION(NetworkSecurityException, NetworkException);
VORSK_DECLARE_EXCEPTION(NetworkInternetNotFoundException, NetworkException);

// ---- TCP sockets ------------------------------------------------------------
// Under NetworkTCPSocketException; TCPSocketConnectException also covers a
// failed listen or accept set-up.

VORSK_DECLARE_EXCEPTION(TCPSocketSendException, NetworkTCPSocketException);
// The peer took nothing for the send time-out.
VORSK_DECLARE_EXCEPTION(TCPSocketSendTimeoutException, TCPSocketSendException);
VORSK_DECLARE_EXCEPTION(TCPSocketReceiveException, NetworkTCPSocketException);
// Nothing arrived (or no peer came) for the receive time-out.
VORSK_DECLARE_EXCEPTION(TCPSocketReceiveTimeoutException, TCPSocketReceiveException);
VORSK_DECLARE_EXCEPTION(TCPSocketNoDelayException, NetworkTCPSocketException);

// ---- FTP --------------------------------------------------------------------

VORSK_DECLARE_EXCEPTION(FTPUnexpectedServerReply, FTPException);
VORSK_DECLARE_EXCEPTION(FTPLoginDenied, FTPException);

// ---- News -------------------------------------------------------------------

VORSK_DECLARE_EXCEPTION(NNTPLoginFailedException, NNTPException);
VORSK_DECLARE_EXCEPTION(InvalidNNTPResponseFromServerException, NNTPException);
VORSK_DECLARE_EXCEPTION(NNTPResponseIncomplete, InvalidNNTPResponseFromServerException);
VORSK_DECLARE_EXCEPTION(NNTPLoginProcedureNotComplete, InvalidNNTPResponseFromServerException);

// ---- Mail -------------------------------------------------------------------

VORSK_DECLARE_EXCEPTION(Pop3LoginFailed, Pop3Exception);
VORSK_DECLARE_EXCEPTION(Pop3InvalidListOfMessage, Pop3Exception);
VORSK_DECLARE_EXCEPTION(SMTPMailBoxException, SMTPException);
VORSK_DECLARE_EXCEPTION(InvalidSMTPCommandException, SMTPException);
VORSK_DECLARE_EXCEPTION(InvalidFromFieldException, InvalidMessageHeaderException);
VORSK_DECLARE_EXCEPTION(InvalidToFieldException, InvalidMessageHeaderException);

} // namespace VorskNetwork
