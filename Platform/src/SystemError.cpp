#include <Platform/SystemError.h>

#include <Platform/Utf8.h>

#include <cerrno>
#include <string.h>

namespace Platform {

int LastError() noexcept
{
    return errno;
}

std::string SystemErrorTextUtf8(int code)
{
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    std::string result;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != '\r' && *p != '\n')
            result.push_back(*p);
    }
    return result;
}

std::u16string SystemErrorText(int code)
{
    return WidenUtf8(SystemErrorTextUtf8(code));
}

} // namespace Platform
