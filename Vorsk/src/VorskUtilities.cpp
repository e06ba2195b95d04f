/*
 * Small helpers for the library: durations and system errors as readable text, UTF-16 to UTF-32
 * conversion, and a flag telling whether a development variable was set at load time. The
 * functions share no changing state.
 */
#include <VorskCore/VorskUtilities.h>

#include <VorskBase/VorskMessages.h>
#include <VorskCore/VorskCoreMessageIds.h>

#include <Platform/ComResultText.h>
#include <Platform/SystemError.h>
#include <Platform/Utf8.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <locale>
#include <sstream>

namespace Vorsk {

namespace {

// Taken when the library loads, as the variable then stood.
const bool DEVELOPMENT_ENVIRONMENT = secure_getenv("VorskDevEnv") != nullptr;

bool IsSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

} // namespace

std::string PrintDuration(const double& seconds)
{
    const bool negative = seconds < 0.0;
    double rest = std::fabs(seconds);
    const double days = std::trunc(rest / 86400.0);
    rest -= days * 86400.0;
    const double hours = std::trunc(rest / 3600.0);
    rest -= hours * 3600.0;
    const double minutes = std::trunc(rest / 60.0);
    rest -= minutes * 60.0;

    std::ostringstream text;
    text.imbue(std::locale::classic());
    if (negative)
        text << '-';
    if (days > 0.0) {
        text << static_cast<std::int64_t>(days) << ' '
             << Platform::NarrowToUtf8(VorskMessages::ReadMessage(CoreMessages::MODULE, CoreMessages::DAYS, -1))
             << ", ";
    }
    text << std::setfill('0') << std::setw(2) << static_cast<std::int64_t>(hours) << ':' << std::setw(2)
         << static_cast<std::int64_t>(minutes) << ':';
    // The zero is written by hand because setw(2) would not pad 4.5, which is already three
    // characters wide.
    if (rest < 10.0)
        text << '0';
    text << rest;
    return text.str();
}

std::u16string GetLastErrorMessage(int code)
{
    // Zero means the caller has no code of its own, so the platform's last error is read.
    if (code == 0)
        code = Platform::LastError();
    // A COM result code (bit 31 set) is never an errno value.
    std::u16string text = code < 0 ? Platform::ComResultMessage(code) : Platform::SystemErrorText(code);
    for (char16_t& c : text) {
        if (c == u'\n' || c == u'\r')
            c = u' ';
    }
    while (!text.empty() && IsSpace(text.back()))
        text.pop_back();
    return text;
}

bool IsInDevelopmentEnvironment()
{
    return DEVELOPMENT_ENVIRONMENT;
}

std::wstring ToUtf32(const std::u16string& text)
{
    std::wstring result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        // Only a high surrogate followed by a low one is joined: D83D DE00 gives 1F600. A lone
        // surrogate is copied unchanged.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            result.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
            ++i;
        } else {
            result.push_back(static_cast<wchar_t>(unit));
        }
    }
    return result;
}

} // namespace Vorsk
