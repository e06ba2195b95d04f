/*
 * Returns the host name up to its first dot, widened from UTF-8, or an empty string when
 * gethostname fails.
 */
#include <Platform/ComputerName.h>

#include <Platform/Utf8.h>

#include <unistd.h>

#include <climits>
#include <string_view>

namespace Platform {

std::u16string ComputerName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    std::string_view text(name);
    text = text.substr(0, text.find('.'));
    return WidenUtf8(text);
}

} // namespace Platform
