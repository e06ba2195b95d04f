#pragma once
// How the connection classes join CreateConnection: the source of each
// class registers a maker for the scheme it serves while the library
// loads,
//     VORSK_REGISTER_CONNECTION(URI::SCHEME_FTP, FTPConnection)
// where the class has a constructor from an InternetConfig pointer. Only
// ftp, http, https and file can be served, each by one class; breaking
// either rule stops the library from loading.

#include <VorskNetworkProtocol/VorskConnection.h>

namespace VorskNetwork::Detail {

using ConnectionMaker = Connection* (*)(InternetConfig* config);

struct ConnectionRegistrar {
    ConnectionRegistrar(URI::SCHEME_TYPE schemeType, ConnectionMaker maker) noexcept;
};

} // namespace VorskNetwork::Detail

#define VORSK_REGISTER_CONNECTION(schemeType, Class)                                                  \
    namespace {                                                                                       \
    const ::VorskNetwork::Detail::ConnectionRegistrar Class##Registrar(                               \
        (schemeType), [](::VorskNetwork::InternetConfig* config) -> ::VorskNetwork::Connection* {    \
            return new Class(config);                                                                 \
        });                                                                                           \
    }
