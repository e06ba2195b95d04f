#pragma once
// The rules of a text's form: booleans, date-times, file paths, URIs, host
// names and regular expressions. Their rule-info text is the type clause
// alone.

#include <VorskXML/VorskXMLExport.h>
#include <VorskXML/VorskXMLValidationRule.h>

#include <cstdint>
#include <string>

namespace VorskXML {

// "boolean": a whole decimal number as a 32-bit wcstoul reads it (sign
// allowed, any size), or "true" or "false" in any case.
class VORSKXML_EXPORT XMLValidationRuleForBoolean final : public XMLValidationRule {
public:
    XMLValidationRuleForBoolean();
    bool IsDataValid(const std::u16string& text) const override;
};

// "dateTime": a text the date-time parser reads in free form, after its
// conversion to Windows-1252.
class VORSKXML_EXPORT XMLValidationRuleForDateTime final : public XMLValidationRule {
public:
    XMLValidationRuleForDateTime();
    bool IsDataValid(const std::u16string& text) const override;
};

// "filePath": empty, or an absolute path without any of < > ? * | ":
// after '/' has become '\', a text longer than two units whose second unit
// is ':' must have '\' third (a drive path), any other must start with '\'
// (a POSIX absolute path, a network path).
class VORSKXML_EXPORT XMLValidationRuleForFilePath final : public XMLValidationRule {
public:
    XMLValidationRuleForFilePath();
    bool IsDataValid(const std::u16string& text) const override;
    // Collapses every run of separators to one (a backslash when the run
    // holds one, else a slash) and removes the trailing ones.
    void NormalizeData(std::u16string& text) const override;
};

// "uri": a text the URI parser accepts as an absolute URI.
class VORSKXML_EXPORT XMLValidationRuleForURI final : public XMLValidationRule {
public:
    XMLValidationRuleForURI();
    bool IsDataValid(const std::u16string& text) const override;
};

// "hostname": labels of ASCII letters, digits and hyphens separated by
// single periods, the whole text matched; the empty text only with a
// minimum length of 0.
class VORSKXML_EXPORT XMLValidationRuleForHostname final : public XMLValidationRule {
public:
    explicit XMLValidationRuleForHostname(std::uint32_t minimumLength = 1);
    bool IsDataValid(const std::u16string& text) const override;
    // After the type: the minimum length (u32).
    void Serialize(Vorsk::BinaryStream& stream) const override;
    void UnSerialize(Vorsk::BinaryStream& stream) override;

    std::uint32_t MinimumLength() const { return m_MinimumLength; }

private:
    std::uint32_t m_MinimumLength;
};

// "custom": the whole text matches the rule's regular expression (Perl
// syntax, compiled at every test). An expression that does not compile
// makes IsDataValid throw Vorsk::RegularExpressionException.
class VORSKXML_EXPORT XMLValidationRuleCustom final : public XMLValidationRule {
public:
    XMLValidationRuleCustom();
    explicit XMLValidationRuleCustom(const std::u16string& expression);
    bool IsDataValid(const std::u16string& text) const override;
    // After the type: the expression (wide string).
    void Serialize(Vorsk::BinaryStream& stream) const override;
    void UnSerialize(Vorsk::BinaryStream& stream) override;

    const std::u16string& Expression() const { return m_Expression; }

private:
    std::u16string m_Expression;
};

} // namespace VorskXML
