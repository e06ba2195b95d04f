/*
 * Converts code page 1252 text to wide text, taking a null pointer as empty.
 */
#include <KytoAdmin/AdminIDCollection.h>

#include <VorskCharset/VorskConvert.h>

namespace KytoAdmin {

std::u16string WindowsTextToWide(const char* text)
{
    std::u16string wide;
    VorskCharset::Conv::Convert(1252, 1201, std::string(text != nullptr ? text : ""), wide);
    return wide;
}

} // namespace KytoAdmin
