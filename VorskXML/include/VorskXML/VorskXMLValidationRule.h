#pragma once
// Validation rules: whether a text is an acceptable value of one data type.
//
// A configuration value normalises a text it is given with its rule's
// NormalizeData, then tests it with IsDataValid and keeps the normalised
// text when the test passes. A bad text makes IsDataValid answer false,
// never throw. Every rule describes its constraints in its rule-info text
// (clauses ` facet = "value"`) and travels in a binary form: its data type
// as a wide string, then the fields of its class.
//
// Rules are counted (a copy starts with the count 0) and immutable once
// handed out: a rule shared by a default value and its copies is only ever
// read, from any thread. UnSerialize and assignment are for rules not yet
// shared.

#include <VorskXML/VorskXMLExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>

#include <string>

namespace VorskXML {

class VORSKXML_EXPORT XMLValidationRule : public Vorsk::RefCounted {
public:
    // A rule's error; a text given to it is its text unchanged.
    VORSK_DECLARE_EXCEPTION(XMLValidationRuleException, Vorsk::Exception);
    // A numeric rule's enumeration member that is not a number. Its text:
    // ` (Value : <member>) (Criteria : type = "<data type>")`.
    VORSK_DECLARE_EXCEPTION(InvalidEnumValueException, XMLValidationRuleException);

    // The data types, each the type text of one rule class (compared
    // exactly, case included).
    static const std::u16string STRING_TYPE_INT;       // "int": XMLValidationRuleForInt
    static const std::u16string STRING_TYPE_UINT;      // "unsignedInt": XMLValidationRuleForUInt
    static const std::u16string STRING_TYPE_FLOAT;     // "float": XMLValidationRuleForFloat
    static const std::u16string STRING_TYPE_STRING;    // "string": XMLValidationRuleForString
    static const std::u16string STRING_TYPE_BOOL;      // "boolean": XMLValidationRuleForBoolean
    static const std::u16string STRING_TYPE_DATETIME;  // "dateTime": XMLValidationRuleForDateTime
    static const std::u16string STRING_TYPE_FILE_PATH; // "filePath": XMLValidationRuleForFilePath
    static const std::u16string STRING_TYPE_URI;       // "uri": XMLValidationRuleForURI
    static const std::u16string STRING_TYPE_HOSTNAME;  // "hostname": XMLValidationRuleForHostname
    static const std::u16string STRING_TYPE_CUSTOM;    // "custom": XMLValidationRuleCustom

    explicit XMLValidationRule(const std::u16string& dataType) : m_DataType(dataType) {}
    XMLValidationRule(const XMLValidationRule&) = default;
    XMLValidationRule& operator=(const XMLValidationRule&) = default;
    ~XMLValidationRule() override;

    std::u16string DataType() const { return m_DataType; }

    virtual bool IsDataValid(const std::u16string& text) const = 0;
    // Brings a text to its canonical form; the base leaves it unchanged.
    virtual void NormalizeData(std::u16string& text) const;
    // Replaces `info` with the rule-info text; the base writes the type
    // clause ` type = "<data type>"`.
    virtual void GetRuleInfoString(std::u16string& info) const;
    // Writes the data type, then the class's fields.
    virtual void Serialize(Vorsk::BinaryStream& stream) const;
    // Reads the class's fields (not the data type, which the reader has
    // already read to pick the class); the base reads nothing. A stream
    // that ends early throws the stream's end-of-data exception.
    virtual void UnSerialize(Vorsk::BinaryStream& stream);

    // A rule of the class a data type names, with that class's default
    // facets, ready for UnSerialize; null for a text that names no class.
    static Vorsk::SmartPtr<XMLValidationRule> CreateDefault(const std::u16string& dataType);

protected:
    // Appends the clause ` <facet> = "<value>"`.
    static void AppendClause(std::u16string& info, const char16_t* facet, const std::u16string& value);

private:
    std::u16string m_DataType;
};

using XMLValidationRulePtr = Vorsk::SmartPtr<XMLValidationRule>;

} // namespace VorskXML
