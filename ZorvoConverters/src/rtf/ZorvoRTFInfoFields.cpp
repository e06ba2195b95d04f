// The information group and the user properties of an RTF document: their
// fields are collected as the text of their groups and stored in the
// device's document information when the group closes.

#include "ZorvoRTFParser.h"

#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>

#include <VorskBase/VorskString.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskCore/VorskVariant.h>

#include <Platform/Utf8.h>

#include <charconv>
#include <optional>
#include <vector>

namespace ZorvoConvertersNS {

namespace {

// The document information's name for each information field but the
// title and the author, which the information holds as its own texts.
struct RTFInfoFieldName {
    std::uint32_t bit;
    const char* name;
};

// Apart from the title and the author, CloseInfoField stores a field only when its bit has a row
// here, so a new information field needs a row as well as a place in one of the text, date or
// number masks.
constexpr RTFInfoFieldName RTF_INFO_FIELD_NAMES[] = {
    {RTF_INFO_SUBJECT, DocumentInfo::SUBJECT},          {RTF_INFO_MANAGER, DocumentInfo::MANAGER},
    {RTF_INFO_COMPANY, DocumentInfo::COMPANY},          {RTF_INFO_OPERATOR, DocumentInfo::LAST_AUTHOR},
    {RTF_INFO_CATEGORY, DocumentInfo::CATEGORY},        {RTF_INFO_KEYWORDS, DocumentInfo::KEYWORDS},
    {RTF_INFO_COMMENTS, DocumentInfo::COMMENTS},        {RTF_INFO_GENERATOR, DocumentInfo::APP_NAME},
    {RTF_INFO_CHARACTERS, DocumentInfo::CHAR_COUNT},    {RTF_INFO_PAGES, DocumentInfo::PAGE_COUNT},
    {RTF_INFO_WORDS, DocumentInfo::WORD_COUNT},         {RTF_INFO_CREATED, DocumentInfo::CREATION_DATE},
    {RTF_INFO_PRINTED, DocumentInfo::LAST_PRINTED_TIME},
};

const char* FindRTFInfoFieldName(std::uint32_t bit)
{
    for (const RTFInfoFieldName& field : RTF_INFO_FIELD_NAMES) {
        // The bit is compared whole, so a value that combines several bits finds no name.
        if (field.bit == bit)
            return field.name;
    }
    return nullptr;
}

// The leading decimal number of a text (white space before it skipped).
std::optional<double> LeadingRTFReal(const std::string& text)
{
    const char* first = text.data();
    const char* const last = first + text.size();
    // std::from_chars skips no white space and accepts no plus sign, so both are stepped over by
    // hand: " +12.5 kg" gives 12.5.
    while (first != last && (*first == ' ' || (*first >= '\t' && *first <= '\r')))
        ++first;
    if (first != last && *first == '+')
        ++first;
    double value = 0;
    // std::from_chars ignores the locale, so the decimal separator is a point whatever the
    // system's settings. It stops at the first character that does not fit; a text without a
    // number, or a number out of range, is an error.
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc())
        return std::nullopt;
    return value;
}

// A date by the free-form grammar; a date written d/m/y or m/d/y with
// one-digit parts is tried again with those parts padded to two digits.
std::optional<Vorsk::DateTime> RTFPropertyDate(const std::string& text)
{
    try {
        return Vorsk::DateTime(text);
    } catch (const Vorsk::DateTimeInvalidException&) {
    }
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The end of the text counts as a last slash, so the piece before it is kept too; start then
    // passes text.size() and the loop ends.
    while (start <= text.size()) {
        const std::size_t slash = std::min(text.find('/', start), text.size());
        if (slash > start)
            pieces.push_back(text.substr(start, slash - start));
        start = slash + 1;
    }
    if (pieces.size() != 3)
        return std::nullopt;
    // Only the first two parts are padded: "3/4/2020" becomes "03/04/2020". Which of them is the
    // day is left to Vorsk::DateTime.
    for (std::size_t i = 0; i < 2; ++i) {
        if (pieces[i].size() == 1)
            pieces[i].insert(0, 1, '0');
    }
    try {
        return Vorsk::DateTime(pieces[0] + "/" + pieces[1] + "/" + pieces[2]);
    } catch (const Vorsk::DateTimeInvalidException&) {
        return std::nullopt;
    }
}

} // namespace

// The type chosen here decides where EmitText sends the text that follows, and the depth kept here
// tells ParseGroup at which closing brace to call CloseInfoField.
void RTFParser::StartInfoField(std::uint32_t bit)
{
    if ((bit & RTF_INFO_TEXT_FIELDS) != 0)
        m_InfoFieldType = RTF_INFO_TEXT;
    else if ((bit & RTF_INFO_DATE_FIELDS) != 0)
        m_InfoFieldType = RTF_INFO_DATE;
    else if ((bit & RTF_INFO_NUMBER_FIELDS) != 0)
        m_InfoFieldType = RTF_INFO_NUMBER;
    else
        m_InfoFieldType = RTF_INFO_NONE;
    m_InInfoField = true;
    m_InfoFieldDepth = m_Depth;
    m_InfoFieldBit = bit;
    m_InfoValue.clear();
    // A number field carries its number as the parameter of its own control word, which
    // ReadControl has just read; EmitText drops any text in such a field.
    m_NumberValue = m_InfoFieldType == RTF_INFO_NUMBER ? m_LastParameter : 0;
    // The parts start from zero, so a date that lacks a part does not take it from an earlier date
    // field.
    m_Year = m_Month = m_Day = m_Hour = m_Minute = m_Second = 0;
}

void RTFParser::AppendPropertyName(const std::u16string& text)
{
    const std::string utf8 = Platform::NarrowToUtf8(text);
    // The limit counts UTF-8 bytes, not characters. Each append takes no more than the room left,
    // so the subtraction does not wrap below zero.
    std::size_t take = std::min(utf8.size(), RTFConverter::MAX_INFO_VALUE_SIZE - m_PropertyName.size());
    // Never cut a character: back off over continuation bytes.
    while (take != 0 && take < utf8.size() && (static_cast<unsigned char>(utf8[take]) & 0xC0) == 0x80)
        --take;
    m_PropertyName.append(utf8, 0, take);
}

// ParseGroup calls this at the brace that ends the field's group, after the last text run has been
// added to the value.
void RTFParser::CloseInfoField()
{
    DocumentInfo& info = *m_Output.GetDocumentInfo();
    switch (m_InfoFieldType) {
    case RTF_INFO_TEXT:
        // An empty text is not stored, so it does not replace what the information already holds.
        if (m_InfoValue.empty())
            break;
        if (m_InfoFieldBit == RTF_INFO_TITLE)
            info.Title(m_InfoValue);
        else if (m_InfoFieldBit == RTF_INFO_AUTHOR)
            info.Author(m_InfoValue);
        else if (const char* name = FindRTFInfoFieldName(m_InfoFieldBit))
            info.Field(name, Vorsk::Variant(m_InfoValue));
        break;
    case RTF_INFO_NUMBER:
        if (const char* name = FindRTFInfoFieldName(m_InfoFieldBit))
            info.Field(name, Vorsk::Variant(static_cast<int>(m_NumberValue)));
        break;
    case RTF_INFO_DATE:
        if (const char* name = FindRTFInfoFieldName(m_InfoFieldBit)) {
            try {
                // RTF counts months from 1 and this constructor is given them from 0, so `\mo5` is
                // passed as 4.
                info.Field(name, Vorsk::Variant(Vorsk::DateTime(m_Year, m_Month - 1, m_Day, m_Hour, m_Minute,
                                                                m_Second, false)));
            } catch (const Vorsk::DateTimeInvalidException&) {
                // Not a date: the field is left out.
            }
        }
        break;
    case RTF_INFO_NONE:
    case RTF_INFO_PROPERTY_NAME:
        break;
    default:
        // The property types end here. The name was collected before the value's group and stays
        // set after storing, until the next PROPERTY_NAME clears it; a value without a name is
        // dropped.
        if (!m_PropertyName.empty())
            StoreProperty();
        break;
    }
    // EmitText goes by the type alone, so without this reset the text after the group would still
    // be added to the value.
    m_InInfoField = false;
    m_InfoFieldType = RTF_INFO_NONE;
}

void RTFParser::StoreProperty()
{
    DocumentInfo& info = *m_Output.GetDocumentInfo();
    switch (m_InfoFieldType) {
    case RTF_INFO_INTEGER_PROPERTY:
        info.Field(m_PropertyName,
                   Vorsk::Variant(static_cast<int>(Vorsk::StringToInt(m_InfoValue.data(), m_InfoValue.size(), 10))));
        break;
    case RTF_INFO_REAL_PROPERTY:
        // A value that does not begin with a number leaves the property out instead of storing a
        // zero.
        if (const std::optional<double> value = LeadingRTFReal(Platform::NarrowToUtf8(m_InfoValue)))
            info.Field(m_PropertyName, Vorsk::Variant(*value));
        break;
    case RTF_INFO_DATE_PROPERTY:
        if (const std::optional<Vorsk::DateTime> date = RTFPropertyDate(Platform::NarrowToUtf8(m_InfoValue)))
            info.Field(m_PropertyName, Vorsk::Variant(*date));
        break;
    case RTF_INFO_BOOLEAN_PROPERTY:
        // Any number other than zero counts as true, so "1" and "-1" mean the same.
        info.Field(m_PropertyName,
                   Vorsk::Variant(Vorsk::StringToInt(m_InfoValue.data(), m_InfoValue.size(), 10) != 0));
        break;
    default: // RTF_INFO_TEXT_PROPERTY
        info.Field(m_PropertyName, Vorsk::Variant(m_InfoValue));
        break;
    }
}

} // namespace ZorvoConvertersNS
