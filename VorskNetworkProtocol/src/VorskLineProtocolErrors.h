#pragma once
// Raising the line protocol clients' errors with a message of the
// library's catalogue (module "VorskNetwork"); the record names the raising
// source file and line.

#include <VorskNetworkProtocol/VorskNetworkProtocolMessageIds.h>

#include <VorskBase/VorskMessageInfo.h>

#include <cstdint>

namespace VorskNetwork::LineProtocol {

template <class Error, class... Params>
[[noreturn]] void Throw(std::int32_t id, const char* file, std::int32_t line, const Params&... params)
{
    throw Error(Vorsk::MakeMessage(ProtocolMessages::MODULE, id, file, line, params...));
}

} // namespace VorskNetwork::LineProtocol

#define VORSK_LINE_PROTOCOL_THROW(Error, id, ...) \
    ::VorskNetwork::LineProtocol::Throw<Error>((id), __FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
