/*
 * Derives from a document's address the texts and the depth that word and document weighting use.
 * One address text is parsed for path and host, while the last directory name comes from the other
 * by plain search, so a text the parser refuses can still give a directory.
 */
#include <Converter/AddressParts.h>

#include <Tolvan/Document.h>

#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskURI.h>

#include <algorithm>

namespace Tolvan {

namespace AddressPartsDetail {

const std::u16string& FirstNotEmpty(const std::u16string& a, const std::u16string& b, const std::u16string& c)
{
    return !a.empty() ? a : !b.empty() ? b : c;
}

} // namespace AddressPartsDetail

AddressParts AddressParts::Of(const Document& document)
{
    using AddressPartsDetail::FirstNotEmpty;
    AddressParts address;
    address.Text = document.PrintableURI().empty() ? document.URI() : document.PrintableURI();
    address.PartsAddress = FirstNotEmpty(document.OriginalURI(), document.PrintableURI(), document.URI());
    try {
        const VorskNetwork::URI parsed(address.PartsAddress, false, true);
        address.Path = parsed.Path();
        if (address.Path.empty() || address.Path == u"/")
            address.HomePageHost = parsed.Server();
    } catch (const VorskNetwork::NetworkInvalidURIException&) {
        // Words of an address the parser refuses simply get no address
        // weight.
    }
    address.LastDirectory = LastDirectoryName(address.Text);
    // A refused address leaves the path empty and so has depth 0; the path "/docs/a.htm" gives 2.
    address.Depth = static_cast<std::uint32_t>(std::count(address.Path.begin(), address.Path.end(), u'/'));
    return address;
}

std::u16string AddressParts::LastDirectoryName(const std::u16string& text)
{
    const std::size_t last = text.rfind(u'/');
    if (last == std::u16string::npos || last == 0)
        return std::u16string();
    const std::size_t before = text.rfind(u'/', last - 1);
    if (before == std::u16string::npos || before + 1 == last)
        return std::u16string();
    return text.substr(before + 1, last - before - 1);
}

} // namespace Tolvan
