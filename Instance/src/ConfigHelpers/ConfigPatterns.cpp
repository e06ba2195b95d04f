#include "ConfigPatterns.h"

#include <VorskCore/VorskRegularExpression.h>

namespace Tolvan::ConfigPatterns {

namespace {

using Vorsk::RegularExpression;

// Each byte of the text is one code unit of the subject, matched alone:
// the patterns are ASCII, so a byte outside it (a part of a UTF-8
// character, or of any other encoding) matches no class and no letter, as
// in the "C" locale.
std::u16string BytesAsCodeUnits(const std::string& text)
{
    std::u16string units;
    units.reserve(text.size());
    for (unsigned char byte : text)
        units.push_back(static_cast<char16_t>(byte));
    return units;
}

// Compiled at the first check, then only read, from any thread.
const RegularExpression& MailAddress()
{
    static const RegularExpression expression(
        uR"([\w][-.\w]*@[-a-zA-Z0-9]+(?:\.[-a-zA-Z0-9]+)*(?:\.[-a-zA-Z0-9]{2,}))", RegularExpression::CODE_UNITS);
    return expression;
}

const RegularExpression& HostName()
{
    static const RegularExpression expression(uR"([-a-zA-Z0-9_]+(?:\.[-a-zA-Z0-9_]+)*)",
                                              RegularExpression::CODE_UNITS);
    return expression;
}

// A text the engine gives up on is no address anyone would write: refused.
bool Matches(const RegularExpression& expression, const std::string& text)
{
    try {
        return expression.Matches(BytesAsCodeUnits(text));
    } catch (const Vorsk::RegularExpressionLimitException&) {
        return false;
    }
}

} // namespace

bool IsMailAddress(const std::string& text)
{
    return Matches(MailAddress(), text);
}

bool IsHostName(const std::string& text)
{
    return Matches(HostName(), text);
}

} // namespace Tolvan::ConfigPatterns
