#pragma once
// XML character data by hand: escaping text into it and unescaping entity
// and character references back into text.
//
// Both operations append to their output and never clear it.

#include <VorskXML/VorskXMLExport.h>

#include <string>

namespace VorskXML {

class VORSKXML_EXPORT Entities {
public:
    Entities() = delete;

    // Appends `input` as XML character data: '&', '<' and '>' always become
    // references, '"' and '\'' when `escapeQuotes` is set. A code unit XML
    // does not allow (outside 9, 10, 13, 0x20-0xD7FF, 0xE000-0xFFFD; each
    // half of a surrogate pair counts as not allowed) is written as "&#n;"
    // when `encodeInvalidCharacters` is set; otherwise the call stops there
    // and returns false, the output holding the text before that unit.
    static bool Escape(const std::u16string& input, std::u16string& output, bool escapeQuotes,
                       bool encodeInvalidCharacters);

    // Appends `input` with the references &lt; &gt; &amp; &quot; &apos;
    // (any case), &#n; and &#xh; (values 0-65535) replaced by their
    // characters. A bad reference (an unknown name, a value out of range or
    // negative, a name of fewer than 2 or more than 6 units, an '&' without
    // a ';'):
    // - with `throwOnBadEntity`: XMLEntitiesInvalidInputStringException,
    //   its parameter the index of the bad '&';
    // - else with `failOnBadEntity`: returns false, the output holding the
    //   text before the bad '&' (an '&' followed by another '&' before any
    //   ';' is bad too);
    // - else the reference is kept as text and the call goes on.
    static bool Unescape(const std::u16string& input, std::u16string& output, bool throwOnBadEntity,
                         bool failOnBadEntity);
};

} // namespace VorskXML
