/*
 * Holds what the validation rules share: the names of the data types, the default behaviour of the
 * virtual methods, and the factory that turns a type name into a rule. The base Serialize writes
 * the type name, but the base UnSerialize does not read it back.
 */
#include <VorskXML/VorskXMLValidationRule.h>

#include <VorskXML/VorskXMLFormatRules.h>
#include <VorskXML/VorskXMLRangeRules.h>

#include <VorskBase/VorskBinaryStream.h>

VORSK_DEFINE_EXCEPTION(VorskXML::XMLValidationRule::XMLValidationRuleException)
VORSK_DEFINE_EXCEPTION(VorskXML::XMLValidationRule::InvalidEnumValueException)

namespace VorskXML {

// CreateDefault compares these names exactly, capitals included: "unsignedInt" finds a rule,
// "unsignedint" does not.
const std::u16string XMLValidationRule::STRING_TYPE_INT = u"int";
const std::u16string XMLValidationRule::STRING_TYPE_UINT = u"unsignedInt";
const std::u16string XMLValidationRule::STRING_TYPE_FLOAT = u"float";
const std::u16string XMLValidationRule::STRING_TYPE_STRING = u"string";
const std::u16string XMLValidationRule::STRING_TYPE_BOOL = u"boolean";
const std::u16string XMLValidationRule::STRING_TYPE_DATETIME = u"dateTime";
const std::u16string XMLValidationRule::STRING_TYPE_FILE_PATH = u"filePath";
const std::u16string XMLValidationRule::STRING_TYPE_URI = u"uri";
const std::u16string XMLValidationRule::STRING_TYPE_HOSTNAME = u"hostname";
const std::u16string XMLValidationRule::STRING_TYPE_CUSTOM = u"custom";

XMLValidationRule::~XMLValidationRule() = default;

// By default the data is left as it came.
void XMLValidationRule::NormalizeData(std::u16string&) const {}

void XMLValidationRule::GetRuleInfoString(std::u16string& info) const
{
    // Throws away what the caller's string held, so clauses of a more specific rule can only be
    // added after this call.
    info.clear();
    AppendClause(info, u"type", m_DataType);
}

void XMLValidationRule::Serialize(Vorsk::BinaryStream& stream) const { stream << m_DataType; }

void XMLValidationRule::UnSerialize(Vorsk::BinaryStream&) {}

// Each clause brings its own leading space, so clauses can simply follow one another: the type int
// gives a space and then type = "int".
void XMLValidationRule::AppendClause(std::u16string& info, const char16_t* facet, const std::u16string& value)
{
    info += u' ';
    info += facet;
    info += u" = \"";
    info += value;
    info += u'"';
}

Vorsk::SmartPtr<XMLValidationRule> XMLValidationRule::CreateDefault(const std::u16string& dataType)
{
    if (dataType == STRING_TYPE_STRING)
        return new XMLValidationRuleForString;
    if (dataType == STRING_TYPE_UINT)
        return new XMLValidationRuleForUInt;
    if (dataType == STRING_TYPE_INT)
        return new XMLValidationRuleForInt;
    if (dataType == STRING_TYPE_FLOAT)
        return new XMLValidationRuleForFloat;
    if (dataType == STRING_TYPE_BOOL)
        return new XMLValidationRuleForBoolean;
    if (dataType == STRING_TYPE_DATETIME)
        return new XMLValidationRuleForDateTime;
    if (dataType == STRING_TYPE_FILE_PATH)
        return new XMLValidationRuleForFilePath;
    if (dataType == STRING_TYPE_URI)
        return new XMLValidationRuleForURI;
    if (dataType == STRING_TYPE_HOSTNAME)
        return new XMLValidationRuleForHostname;
    if (dataType == STRING_TYPE_CUSTOM)
        return new XMLValidationRuleCustom;
    // An unknown name is answered with null rather than an exception, so the caller has to test
    // the result.
    return nullptr;
}

} // namespace VorskXML
