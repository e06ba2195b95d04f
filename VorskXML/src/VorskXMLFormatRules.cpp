/*
 * Checks texts against rules about their form, and normalises file paths. Each rule passes its
 * type name to the base class and answers IsDataValid by handing the text to whatever can judge
 * it: a number parser, the DateTime or URI constructor, a regular expression or, for file paths,
 * tests of its own. Rules with a setting of their own write it after the base part in Serialize.
 * UnSerialize reads back that setting alone, so the base part must have been consumed first.
 */
#include <VorskXML/VorskXMLFormatRules.h>

#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskURI.h>

#include <VorskCharset/VorskConvert.h>

#include <VorskCore/VorskCoreExceptions.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskCore/VorskNumberText.h>
#include <VorskCore/VorskRegularExpression.h>
#include <VorskCore/VorskUtilities.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskString.h>

namespace VorskXML {

namespace FormatRulesDetail {

// Compiled once, on first use, by whichever thread comes first.
const Vorsk::RegularExpression& HostNameExpression()
{
    // Labels of letters, digits and hyphens joined by single dots: `a-1.b` matches, `a..b` and
    // `b.` do not, since each dot needs a label on both sides.
    static const Vorsk::RegularExpression expression(u"([A-Za-z0-9-]+\\.)*[A-Za-z0-9-]+");
    return expression;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

} // namespace FormatRulesDetail

namespace FRD = FormatRulesDetail;

// ---- boolean -------------------------------------------------------------------------

XMLValidationRuleForBoolean::XMLValidationRuleForBoolean() : XMLValidationRule(STRING_TYPE_BOOL) {}

bool XMLValidationRuleForBoolean::IsDataValid(const std::u16string& text) const
{
    // What counts is that the text parses, not the number it gives, so `0` and `7` pass alike.
    // Words are compared in upper case, so `True` passes too.
    if (Vorsk::NumberText::ParseUInt32(text))
        return true;
    const std::u16string upper = Vorsk::ToUpper(text);
    return upper == u"TRUE" || upper == u"FALSE";
}

// ---- dateTime ------------------------------------------------------------------------

XMLValidationRuleForDateTime::XMLValidationRuleForDateTime() : XMLValidationRule(STRING_TYPE_DATETIME) {}

bool XMLValidationRuleForDateTime::IsDataValid(const std::u16string& text) const
{
    std::string narrow;
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, Vorsk::CHARSET_CP1252, text, narrow);
    try {
        // The parsed value is thrown away; only whether the constructor throws matters. Anything
        // but a DateTimeException goes on to the caller.
        Vorsk::DateTime parsed(narrow, std::string());
        return true;
    } catch (const Vorsk::DateTimeException&) {
        return false;
    }
}

// ---- filePath ------------------------------------------------------------------------

XMLValidationRuleForFilePath::XMLValidationRuleForFilePath() : XMLValidationRule(STRING_TYPE_FILE_PATH) {}

// Judges the form alone; the file system is not asked. `C:\dir` and `/dir` pass, `C:dir` and `dir`
// do not, and `C:` is too short for the drive test and fails for want of a leading separator.
bool XMLValidationRuleForFilePath::IsDataValid(const std::u16string& text) const
{
    if (text.empty())
        return true;
    if (text.find_first_of(u"<>?*|\"") != std::u16string::npos)
        return false;
    // A drive path needs its separator after the colon; any other path
    // must begin with a separator.
    if (text.size() > 2 && text[1] == u':')
        return FRD::IsSeparator(text[2]);
    return FRD::IsSeparator(text[0]);
}

void XMLValidationRuleForFilePath::NormalizeData(std::u16string& text) const
{
    // Removing one character of every pair of separators until none is
    // left leaves, of each run, one backslash when the run held one and
    // one slash otherwise.
    std::u16string normal;
    normal.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (!FRD::IsSeparator(text[i])) {
            normal += text[i++];
            continue;
        }
        // One backslash anywhere in the run settles it: `a\/b//c` becomes `a\b/c`.
        char16_t separator = u'/';
        for (; i < text.size() && FRD::IsSeparator(text[i]); ++i) {
            if (text[i] == u'\\')
                separator = u'\\';
        }
        normal += separator;
    }
    // A text made of separators alone ends up empty, which IsDataValid accepts.
    while (!normal.empty() && FRD::IsSeparator(normal.back()))
        normal.pop_back();
    text = std::move(normal);
}

// ---- uri -----------------------------------------------------------------------------

XMLValidationRuleForURI::XMLValidationRuleForURI() : XMLValidationRule(STRING_TYPE_URI) {}

bool XMLValidationRuleForURI::IsDataValid(const std::u16string& text) const
{
    try {
        const VorskNetwork::URI parsed(text, false, true);
        return true;
    } catch (const VorskNetwork::NetworkInvalidURIException&) {
        return false;
    }
}

// ---- hostname ------------------------------------------------------------------------

XMLValidationRuleForHostname::XMLValidationRuleForHostname(std::uint32_t minimumLength)
    : XMLValidationRule(STRING_TYPE_HOSTNAME), m_MinimumLength(minimumLength)
{
}

bool XMLValidationRuleForHostname::IsDataValid(const std::u16string& text) const
{
    // The expression needs at least one character, so an empty text is settled here by the minimum
    // length.
    if (text.empty())
        return m_MinimumLength == 0;
    return FRD::HostNameExpression().Matches(text);
}

void XMLValidationRuleForHostname::Serialize(Vorsk::BinaryStream& stream) const
{
    XMLValidationRule::Serialize(stream);
    stream << m_MinimumLength;
}

void XMLValidationRuleForHostname::UnSerialize(Vorsk::BinaryStream& stream) { stream >> m_MinimumLength; }

// ---- custom --------------------------------------------------------------------------

XMLValidationRuleCustom::XMLValidationRuleCustom() : XMLValidationRule(STRING_TYPE_CUSTOM) {}

// The expression is only stored here. IsDataValid builds a RegularExpression from it on each call,
// so its syntax is not examined before the first check.
XMLValidationRuleCustom::XMLValidationRuleCustom(const std::u16string& expression)
    : XMLValidationRule(STRING_TYPE_CUSTOM), m_Expression(expression)
{
}

bool XMLValidationRuleCustom::IsDataValid(const std::u16string& text) const
{
    // Perl syntax, the whole text matched character by character.
    return Vorsk::RegularExpression(m_Expression).Matches(text);
}

void XMLValidationRuleCustom::Serialize(Vorsk::BinaryStream& stream) const
{
    XMLValidationRule::Serialize(stream);
    stream << m_Expression;
}

void XMLValidationRuleCustom::UnSerialize(Vorsk::BinaryStream& stream) { stream >> m_Expression; }

} // namespace VorskXML
