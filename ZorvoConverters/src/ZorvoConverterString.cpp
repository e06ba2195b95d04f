#include <ZorvoConverters/ZorvoConverterString.h>

#include <algorithm>

namespace ZorvoConvertersNS {

void ConverterString::Clean()
{
    if (m_Clean)
        return;
    // Unit by unit: each half of a surrogate pair becomes its own blank, so
    // positions within the text stay as the converter counted them.
    std::replace_if(m_String.begin(), m_String.end(), [](char16_t unit) { return !IsAllowed(unit); }, u' ');
    m_Clean = true;
}

} // namespace ZorvoConvertersNS
