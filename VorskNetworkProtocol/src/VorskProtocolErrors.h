#pragma once
// Raising the library's errors with a message of its catalogue (module
// "VorskNetwork"), formatted when the exception is made:
//     VORSK_PROTOCOL_THROW(NetworkFileNotFoundException, ProtocolMessages::FILE_NOT_FOUND, uri.GetUnescapedURI());
// The message record names the raising source file and line.

#include <VorskNetworkProtocol/VorskNetworkProtocolMessageIds.h>

#include <VorskBase/VorskMessageInfo.h>

#include <cstdint>

namespace VorskNetwork::Detail {

template <class Error, class... Params>
[[noreturn]] void ThrowMessage(std::int32_t id, const char* file, std::int32_t line, const Params&... params)
{
    throw Error(Vorsk::MakeMessage(ProtocolMessages::MODULE, id, file, line, params...));
}

} // namespace VorskNetwork::Detail

#define VORSK_PROTOCOL_THROW(Error, id, ...) \
    ::VorskNetwork::Detail::ThrowMessage<Error>((id), __FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
