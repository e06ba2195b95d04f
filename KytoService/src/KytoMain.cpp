// The entry of the service program.

#include "KytoServiceException.h"

#include <Platform/Utf8.h>

#include <cstdio>
#include <string>

int main()
{
    // The usage text, its "\t" sequences as tabs.
    const std::u16string text = KytoServiceNS::ServiceText(KytoServiceNS::ServiceMsg::USAGE);
    std::u16string usage;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool tab = text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u't';
        usage.push_back(tab ? u'\t' : text[i]);
        i += tab ? 1 : 0;
    }
    std::printf("%s\n", Platform::NarrowToUtf8(usage).c_str());
    return 0;
}
