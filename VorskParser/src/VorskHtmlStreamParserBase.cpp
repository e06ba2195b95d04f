#include <VorskParser/VorskHtmlStreamParserBase.h>

#include <VorskBase/VorskString.h>
#include <VorskCharset/VorskConv.h>
#include <VorskCharset/VorskConvert.h>

#include <array>

namespace VorskParser {

namespace {

// In the order of the Delimiter positions.
constexpr char16_t DELIMITERS[] = u"<>'\"!?-=/#%[] &";
constexpr char16_t WHITE_SPACES[] = u"\r\n\t ";
constexpr std::size_t WHITE_SPACE_COUNT = 4;

constexpr char16_t QUOT_ENTITY[] = u"&quot;";

// True for the ASCII codes that may continue a tag name: all but CR, LF,
// TAB, space and "/", ">", "#", "%".
constexpr std::array<bool, 128> NAME_CONTINUES = [] {
    std::array<bool, 128> table{};
    for (auto& entry : table)
        entry = true;
    for (char c : {'\r', '\n', '\t', ' ', '/', '>', '#', '%'})
        table[static_cast<unsigned char>(c)] = false;
    return table;
}();

constexpr std::size_t SCRATCH_RESERVE = 2000;

// The charset that byte units are converted with. A byte charset without
// conversion functions of its own (0, -1, unknown ids) would be copied two
// bytes to a UTF-16 unit; such text is read as US-ASCII instead.
Vorsk::CHARSET ByteCharset(Vorsk::CHARSET charset)
{
    if (charset == Vorsk::CHARSET_UNSURE || !VorskCharset::Conv::IsImplemented(charset))
        return Vorsk::CHARSET_US_ASCII;
    return charset;
}

} // namespace

template <class T>
HtmlStreamParserBaseT<T>::HtmlStreamParserBaseT(Vorsk::CHARSET charset) : m_Charset(charset)
{
    // A charset that cannot write each of these ASCII characters as one
    // unit gets them as ASCII: the lists must stay position by position.
    auto writeList = [this](const char16_t* list, std::size_t count) {
        String units = FromUtf16(std::u16string(list, count));
        if (units.size() != count) {
            units.clear();
            for (std::size_t i = 0; i < count; ++i)
                units.push_back(Native(static_cast<T>(list[i])));
        }
        return units;
    };
    m_Delimiters = writeList(DELIMITERS, DELIMITER_COUNT);
    m_WhiteSpaces = writeList(WHITE_SPACES, WHITE_SPACE_COUNT);
    m_Key.reserve(SCRATCH_RESERVE);
    m_Value.reserve(SCRATCH_RESERVE);
}

template <class T>
HtmlStreamParserBaseT<T>::HtmlStreamParserBaseT(const HtmlStreamParserBaseT& other) = default;

template <class T>
HtmlStreamParserBaseT<T>& HtmlStreamParserBaseT<T>::operator=(const HtmlStreamParserBaseT& other) = default;

template <class T>
HtmlStreamParserBaseT<T>::~HtmlStreamParserBaseT() = default;

template <class T>
T HtmlStreamParserBaseT<T>::LowerUnit(T unit) const
{
    if constexpr (sizeof(T) == 1)
        return unit >= 'A' && unit <= 'Z' ? static_cast<T>(unit + ('a' - 'A')) : unit;
    else
        return Native(Vorsk::ToLower(Native(unit)));
}

template <class T>
void HtmlStreamParserBaseT<T>::LowerKey(String& key) const
{
    for (T& unit : key)
        unit = LowerUnit(unit);
}

template <class T>
void HtmlStreamParserBaseT<T>::AppendAsUtf16(const T* units, std::size_t count, std::u16string& target) const
{
    if constexpr (sizeof(T) == 1) {
        VorskCharset::Conv::Convert(ByteCharset(m_Charset), Vorsk::CHARSET_UCS2LE, String(units, count), target);
    } else if (m_Charset == Vorsk::CHARSET_UCS2BE) {
        target.reserve(target.size() + count);
        for (std::size_t i = 0; i < count; ++i)
            target.push_back(Native(units[i]));
    } else if (m_Charset == Vorsk::CHARSET_UCS2LE) {
        target.append(units, count);
    } else {
        VorskCharset::Conv::Convert(m_Charset, Vorsk::CHARSET_UCS2LE, String(units, count), target);
    }
}

template <class T>
typename HtmlStreamParserBaseT<T>::String HtmlStreamParserBaseT<T>::FromUtf16(const std::u16string& text) const
{
    String units;
    if constexpr (sizeof(T) == 1)
        VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, ByteCharset(m_Charset), text, units);
    else
        VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, m_Charset, text, units);
    return units;
}

template <class T>
void HtmlStreamParserBaseT<T>::ParseTag(const String& tag, std::u16string& name, String& attributes,
                                        bool& endTag, bool& emptyTag) const
{
    name.clear();
    attributes.clear();
    endTag = false;
    emptyTag = false;
    const std::size_t size = tag.size();
    if (size == 0)
        return;

    std::size_t p = 1;
    if (p < size && tag[p] == Unit(SOLIDUS)) {
        endTag = true;
        ++p;
    }

    // The name stops at white space, "/", ">", "#" or "%"; units of 128 and
    // up never stop it.
    auto continuesName = [&](T unit) {
        if constexpr (sizeof(T) == 2) {
            if (m_Charset == Vorsk::CHARSET_UCS2BE)
                return !IsWhiteSpace(unit) && unit != Unit(SOLIDUS) && unit != Unit(GREATER_THAN) &&
                       unit != Unit(NUMBER_SIGN) && unit != Unit(PERCENT_SIGN);
        }
        const auto code = static_cast<std::make_unsigned_t<T>>(unit);
        return code >= 128 || NAME_CONTINUES[code];
    };
    std::size_t nameEnd = p;
    while (nameEnd < size && continuesName(tag[nameEnd]))
        ++nameEnd;
    AppendAsUtf16(tag.data() + p, nameEnd - p, name);
    Vorsk::ToLowerInPlace(name);

    // The closing ">" (or the end of a text that has none).
    std::size_t e = tag[size - 1] == Unit(GREATER_THAN) && size > 1 ? size - 1 : size;
    if (e < nameEnd)
        e = nameEnd;
    if (name.empty() || name[0] == u'!') {
        attributes.assign(tag, nameEnd, e - nameEnd);
        return;
    }

    attributes.reserve(e - nameEnd);
    p = nameEnd;
    bool slash = false;
    auto skipWhiteSpace = [&] {
        while (p < e && IsWhiteSpace(tag[p]))
            ++p;
    };
    while (p < e) {
        m_Key.clear();
        m_Value.clear();
        skipWhiteSpace();
        if (p == e)
            break;
        const std::size_t keyStart = p;
        while (p < e && !IsWhiteSpace(tag[p]) && tag[p] != Unit(EQUALS_SIGN) && tag[p] != Unit(SOLIDUS))
            ++p;
        m_Key.assign(tag, keyStart, p - keyStart);
        if (p < e && tag[p] == Unit(SOLIDUS)) {
            slash = true;
            ++p;
        }
        skipWhiteSpace();
        // Only a "/" right before the closing ">" makes an empty tag.
        if (p != e)
            slash = false;
        if (p < e && tag[p] == Unit(EQUALS_SIGN)) {
            ++p;
            skipWhiteSpace();
            if (p < e) {
                T quote = Unit(SPACE);
                if (tag[p] == Unit(APOSTROPHE) || tag[p] == Unit(QUOTATION_MARK)) {
                    quote = tag[p];
                    ++p;
                }
                const bool unquoted = quote == Unit(SPACE);
                const std::size_t valueStart = p;
                while (p < e && tag[p] != quote && !(unquoted && IsWhiteSpace(tag[p])))
                    ++p;
                m_Value.assign(tag, valueStart, p - valueStart);
                if (p < e)
                    ++p;
            }
        }
        if (!m_Key.empty()) {
            LowerKey(m_Key);
            AppendKeyValue(std::make_pair(m_Key, m_Value), attributes);
        }
        if (slash)
            break;
    }
    emptyTag = !endTag && slash;
}

template <class T>
void HtmlStreamParserBaseT<T>::AppendKeyValue(const std::pair<String, String>& keyValue, String& attributes) const
{
    const String& value = keyValue.second;
    attributes.push_back(Unit(SPACE));
    attributes += keyValue.first;
    attributes.push_back(Unit(EQUALS_SIGN));
    const T quotationMark = Unit(QUOTATION_MARK);
    const T apostrophe = Unit(APOSTROPHE);
    if (value.find(quotationMark) == String::npos) {
        attributes.push_back(quotationMark);
        attributes += value;
        attributes.push_back(quotationMark);
    } else if (value.find(apostrophe) == String::npos) {
        attributes.push_back(apostrophe);
        attributes += value;
        attributes.push_back(apostrophe);
    } else {
        const String entity = FromUtf16(QUOT_ENTITY);
        attributes.push_back(quotationMark);
        for (T unit : value) {
            if (unit == quotationMark)
                attributes += entity;
            else
                attributes.push_back(unit);
        }
        attributes.push_back(quotationMark);
    }
}

template <class T>
template <class Visit>
void HtmlStreamParserBaseT<T>::WalkAttributes(const String& attributes, Visit visit) const
{
    const std::size_t size = attributes.size();
    std::size_t p = 0;
    while (p < size) {
        ++p; // the space before the pair
        const std::size_t keyStart = p;
        while (p < size && attributes[p] != Unit(EQUALS_SIGN))
            ++p;
        m_Key.assign(attributes, keyStart, p - keyStart);
        m_Value.clear();
        if (p < size) {
            ++p;
            if (p < size) {
                const T quote = attributes[p++];
                const std::size_t valueStart = p;
                while (p < size && attributes[p] != quote)
                    ++p;
                m_Value.assign(attributes, valueStart, p - valueStart);
                if (p < size)
                    ++p;
            }
        }
        LowerKey(m_Key);
        if (!visit(m_Key, m_Value))
            return;
    }
}

template <class T>
void HtmlStreamParserBaseT<T>::ParseAttributes(const String& attributes, AttributeMap& values) const
{
    values.clear();
    WalkAttributes(attributes, [&values](const String& key, const String& value) {
        values.emplace(key, value);
        return true;
    });
}

template <class T>
bool HtmlStreamParserBaseT<T>::FindSingleAttributeKey(const String& key, const String& attributes,
                                                      String& value) const
{
    value.clear();
    bool found = false;
    WalkAttributes(attributes, [&](const String& candidate, const String& candidateValue) {
        if (candidate != key)
            return true;
        value = candidateValue;
        found = true;
        return false;
    });
    return found;
}

template class HtmlStreamParserBaseT<char>;
template class HtmlStreamParserBaseT<char16_t>;

} // namespace VorskParser
