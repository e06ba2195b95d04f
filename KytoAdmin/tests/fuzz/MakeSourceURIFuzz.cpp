// The source-address rule over arbitrary texts: every source scheme with
// the input read as UTF-16 (and as Latin-1 bytes); nothing may escape but
// the rule's own answer.

#include <KytoAdmin/AdminHelpers.h>

#include <VorskNetworkHelper/VorskURI.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::u16string SCHEMES[] = {u"web", u"files", u"exchange", u"Other"};
    std::u16string wide(size / 2, u'\0');
    for (std::size_t i = 0; i + 1 < size; i += 2)
        wide[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    const std::u16string bytes(data, data + size);
    for (const std::u16string& scheme : SCHEMES) {
        for (const std::u16string* address : {static_cast<const std::u16string*>(&wide), &bytes}) {
            VorskNetwork::URI uri;
            if (KytoAdmin::MakeSourceURI(*address, scheme, uri))
                static_cast<void>(uri.GetUnescapedURI().size());
        }
    }
    return 0;
}
