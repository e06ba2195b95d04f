// The default address pattern of a source, derived from one of its
// starting addresses: the address up to its last directory, then "*".

#include <KytoInstance/ConfigHelpers.h>

#include <string>

namespace Tolvan {

void ConfigHelpers::MakeAddressPatternFromStartingAddress(const std::u16string& address, std::u16string& pattern)
{
    pattern = address;
    const std::size_t query = pattern.find(QUERY);
    if (query != std::u16string::npos)
        pattern.erase(query);
    // Everything after the last "/" is a page name, unless that "/" is the
    // first character or ends the "//" after the scheme (a bare host).
    const std::size_t slash = pattern.rfind(u'/');
    if (slash != std::u16string::npos && slash != 0 && pattern[slash - 1] != u'/')
        pattern.erase(slash + 1);
    pattern += ASTERISK;
}

} // namespace Tolvan
