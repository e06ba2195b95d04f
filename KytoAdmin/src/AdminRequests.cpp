/*
 * Fetches configuration sections from the instance over a named pipe, and turns the text of an
 * address into a URI that suits its source. Both fetch functions share one template and differ
 * only in message code and request type. MakeSourceURI goes first by the scheme the address itself
 * carries, and falls back on BuildBySourceScheme when that is none of the web, file or mapi
 * schemes.
 */
#include <KytoAdmin/AdminHelpers.h>

#include <KytoInstance/ConfigHelpers.h>

#include <InstanceHelper/InstanceMessages.h>

#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskURI.h>

#include <VorskFile/VorskPath.h>

#include <VorskBase/VorskString.h>

namespace KytoAdmin {

namespace AdminRequestsDetail {

template <class Request>
void FetchSection(std::uint32_t code, const std::u16string& path, VorskWindows::ClientNamedPipe& pipe,
                  Tolvan::ResultRetrieveConfigSection& result)
{
    Request request;
    request.SetSection(path);
    // One stream serves both directions: the code must precede the request, and the message is
    // ended before the reply is read from the same pipe.
    Vorsk::BinaryStream stream(pipe);
    stream << code << request;
    pipe.EndMessage();
    stream >> result;
    pipe.EndMessage();
}

using ConfigHelpers = Tolvan::ConfigHelpers;
using URI = VorskNetwork::URI;

// An address without a scheme of its own, made a URI by the source's scheme.
bool BuildBySourceScheme(const std::u16string& address, const std::u16string& sourceScheme, URI& uri)
{
    if (Vorsk::WNoCase::IsEqual(sourceScheme, ConfigHelpers::SOURCE_SCHEME_WEB)) {
        // The host, then what follows it resolved against it.
        std::size_t cut = std::u16string::npos;
        // Keeps the earliest of the three marks. With none found, npos stays and the whole address
        // is the host; "host/docs" is cut at 4 into "host" and "/docs".
        for (const std::u16string* mark : {&ConfigHelpers::SECTION_SEPARATOR, &ConfigHelpers::QUERY,
                                           &ConfigHelpers::FRAGMENT})
            cut = std::min(cut, address.find(*mark));
        URI built(URI::SCHEME_HTTP, address.substr(0, cut));
        if (cut != std::u16string::npos)
            built.CombineInPlace(address.substr(cut), true);
        // Assigned only once complete, so an exception while combining leaves the caller's URI as
        // it was.
        uri = built;
        return true;
    }
    if (Vorsk::WNoCase::IsEqual(sourceScheme, ConfigHelpers::SOURCE_SCHEME_FILES)) {
        uri = URI(VorskFile::PathT<char16_t>(address), true, true);
        return true;
    }
    if (Vorsk::WNoCase::IsEqual(sourceScheme, ConfigHelpers::SOURCE_SCHEME_EXCHANGE)) {
        std::u16string text = address;
        const std::u16string& prefix = ConfigHelpers::OUTLOOK_SCHEME;
        // The prefix is optional and matched in any letter case; the rest becomes a path relative
        // to the mapi scheme.
        if (text.size() >= prefix.size() && Vorsk::WNoCase::IsEqual(text.substr(0, prefix.size()), prefix))
            text.erase(0, prefix.size());
        for (std::size_t at = text.find(ConfigHelpers::BACKSLASH); at != std::u16string::npos;
             at = text.find(ConfigHelpers::BACKSLASH, at + 1))
            text.replace(at, ConfigHelpers::BACKSLASH.size(), ConfigHelpers::SECTION_SEPARATOR);
        URI built(URI::SCHEME_MAPI);
        built.CombineInPlace(text, false);
        uri = built;
        return true;
    }
    // Another source scheme: accepted, nothing built.
    return true;
}

} // namespace AdminRequestsDetail

void SendRequestRetrieveConfigSection(const std::u16string& path, VorskWindows::ClientNamedPipe& pipe,
                                      Tolvan::ResultRetrieveConfigSection& result)
{
    AdminRequestsDetail::FetchSection<Tolvan::RequestRetrieveConfigSection>(
        Tolvan::InstanceMessages::RetrieveConfigSection, path, pipe, result);
}

void SendRequestRetrieveDefaultsAndInstances(const std::u16string& path, VorskWindows::ClientNamedPipe& pipe,
                                             Tolvan::ResultRetrieveConfigSection& result)
{
    AdminRequestsDetail::FetchSection<Tolvan::RequestRetrieveDefaultsAndInstances>(
        Tolvan::InstanceMessages::RetrieveDefaultsAndInstances, path, pipe, result);
}

// False means the address contradicts the source's scheme or is no valid URI. True does not prove
// that `uri` was set: a source scheme unknown to BuildBySourceScheme leaves it unchanged.
bool MakeSourceURI(const std::u16string& address, const std::u16string& sourceScheme, VorskNetwork::URI& uri)
{
    using ConfigHelpers = Tolvan::ConfigHelpers;
    using URI = VorskNetwork::URI;
    try {
        const URI::SCHEME_TYPE type = URI::GetSchemeType(address);
        const std::u16string* needed = nullptr;
        switch (type) {
        case URI::SCHEME_HTTP:
        case URI::SCHEME_HTTPS: needed = &ConfigHelpers::SOURCE_SCHEME_WEB; break;
        case URI::SCHEME_FILE: needed = &ConfigHelpers::SOURCE_SCHEME_FILES; break;
        case URI::SCHEME_MAPI: needed = &ConfigHelpers::SOURCE_SCHEME_EXCHANGE; break;
        default: break;
        }
        // An address with a known scheme is never rebuilt for another kind of source: an http
        // address given to a files source is refused.
        if (needed != nullptr) {
            if (!Vorsk::WNoCase::IsEqual(sourceScheme, *needed))
                return false;
            uri = URI(address, true, true);
            return true;
        }
        return AdminRequestsDetail::BuildBySourceScheme(address, sourceScheme, uri);
    } catch (const VorskNetwork::NetworkInvalidURIException&) {
        return false;
    }
}

} // namespace KytoAdmin
