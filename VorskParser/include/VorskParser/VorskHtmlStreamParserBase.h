#pragma once
// HtmlStreamParserBaseT: takes single HTML tags apart, and is the base of
// the streaming tokenizer (VorskHtmlStreamParser.h).
//
// T is the input unit: char for every byte charset, char16_t for the
// 16-bit ones, whose units are read in little-endian order (so that with
// charset 1210, UTF-16 big-endian, every unit is byte-swapped). The object
// keeps the characters it compares units with (the delimiters and the
// white space CR, LF, TAB, space) written in its charset, so that tags are
// taken apart in the charset they arrived in. Letters are the ASCII
// letters only; with charset 1210 a unit is swapped before it is tested
// or lowercased, and back afterwards.
//
// ParseTag splits the text of one tag ("<", ..., ">") into its lower-case
// UTF-16 name, which is the key of the node-type table
// (VorskHtmlNodeTypeTable.h), and a normalised attribute text: a sequence
// of ` key="value"` pairs with lower-case keys. A value is written between
// quotation marks, between apostrophes when it holds quotation marks, and
// between quotation marks with each one written as "&quot;" when it holds
// both. A key without a value gets an empty value. ParseAttributes and
// FindSingleAttributeKey read that text back; values keep their entities.
//
// Nothing here fails on malformed text: every walk stops at the end of the
// text. An object is used by one thread at a time, also through its const
// operations, which work in scratch strings of the object.

#include <VorskParser/VorskParserExport.h>

#include <VorskCharset/VorskCharsetID.h>
#include <VorskCore/VorskIsAlpha.h>

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

namespace VorskParser {

template <class T>
class HtmlStreamParserBaseT {
public:
    using String = std::basic_string<T>;
    using AttributeMap = std::map<String, String>;

    // Stores the charset as given and writes the character lists in it.
    explicit HtmlStreamParserBaseT(Vorsk::CHARSET charset);
    HtmlStreamParserBaseT(const HtmlStreamParserBaseT& other);
    HtmlStreamParserBaseT& operator=(const HtmlStreamParserBaseT& other);
    virtual ~HtmlStreamParserBaseT();

    Vorsk::CHARSET GetCharset() const { return m_Charset; }

    // Splits a tag as the tokenizer returns it. A name that is empty or
    // starts with "!" (comments give "!--", declarations "!doctype") keeps
    // the rest of the tag, up to the closing ">", unparsed as its attribute
    // text. `emptyTag` is set for a start tag closed by "/>".
    void ParseTag(const String& tag, std::u16string& name, String& attributes, bool& endTag,
                  bool& emptyTag) const;

    // Reads a normalised attribute text into `values` (cleared first); of
    // a key given twice, the first value stays.
    void ParseAttributes(const String& attributes, AttributeMap& values) const;

    // Whether `key` (lower case, in the charset) occurs in a normalised
    // attribute text; `value` receives the value of its first occurrence.
    bool FindSingleAttributeKey(const String& key, const String& attributes, String& value) const;

protected:
    // Positions in the delimiter list.
    enum Delimiter : unsigned {
        LESS_THAN,
        GREATER_THAN,
        APOSTROPHE,
        QUOTATION_MARK,
        EXCLAMATION_MARK,
        QUESTION_MARK,
        HYPHEN,
        EQUALS_SIGN,
        SOLIDUS,
        NUMBER_SIGN,
        PERCENT_SIGN,
        LEFT_SQUARE_BRACKET,
        RIGHT_SQUARE_BRACKET,
        SPACE,
        AMPERSAND,
        DELIMITER_COUNT
    };

    // Appends ` key="value"` in the charset, quoting as described above.
    void AppendKeyValue(const std::pair<String, String>& keyValue, String& attributes) const;

    T Unit(Delimiter delimiter) const { return m_Delimiters[delimiter]; }
    bool IsWhiteSpace(T unit) const
    {
        return unit == m_WhiteSpaces[0] || unit == m_WhiteSpaces[1] || unit == m_WhiteSpaces[2] ||
               unit == m_WhiteSpaces[3];
    }
    // An ASCII letter, tested in native byte order.
    bool IsLetter(T unit) const
    {
        const auto native = static_cast<std::make_unsigned_t<T>>(Native(unit));
        return native <= 'z' && Vorsk::IsAlphaClass::ms_ISALPHA[native];
    }
    // A unit in native byte order (swapped for charset 1210) and back.
    T Native(T unit) const
    {
        if constexpr (sizeof(T) == 2)
            return m_Charset == Vorsk::CHARSET_UCS2BE ? static_cast<T>((unit >> 8) | (unit << 8)) : unit;
        else
            return unit;
    }
    // ASCII lowercasing for byte units; the library's UTF-16 mapping for
    // 16-bit units, in native order.
    T LowerUnit(T unit) const;
    // Converts units of the charset into UTF-16, appending.
    void AppendAsUtf16(const T* units, std::size_t count, std::u16string& target) const;
    // Writes UTF-16 text in the charset.
    String FromUtf16(const std::u16string& text) const;

private:
    void LowerKey(String& key) const;
    // Walks a normalised attribute text pair by pair; `visit` returns false
    // to stop.
    template <class Visit>
    void WalkAttributes(const String& attributes, Visit visit) const;

    Vorsk::CHARSET m_Charset;
    String m_Delimiters;
    String m_WhiteSpaces;
    mutable String m_Key;
    mutable String m_Value;
};

extern template class VORSKPARSER_EXPORT HtmlStreamParserBaseT<char>;
extern template class VORSKPARSER_EXPORT HtmlStreamParserBaseT<char16_t>;

} // namespace VorskParser
