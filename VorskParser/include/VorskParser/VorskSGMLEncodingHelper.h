#pragma once
// SGMLEncodingHelper: a character set, and the conversion of narrow text or
// of a whole stream buffer from it to UTF-16. No character references are
// replaced (see VorskSGMLDecoder.h for that).

#include <VorskParser/VorskParserExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskCharset/VorskCharsetID.h>

#include <string>

namespace VorskParser {

class VORSKPARSER_EXPORT SGMLEncodingHelper {
public:
    explicit SGMLEncodingHelper(Vorsk::CHARSET charset) : m_Charset(charset) {}

    Vorsk::CHARSET GetCharset() const { return m_Charset; }

    // Replaces `target` by `text` in UTF-16 and returns it.
    std::u16string& ExpandToUnicode(const std::string& text, std::u16string& target) const;
    // Replaces `target` by the whole content of `buffer` in UTF-16 (read
    // from its start, in blocks of 4096 bytes) and returns it. An incomplete
    // sequence at the very end is dropped.
    std::u16string& ExpandToUnicode(Vorsk::BinaryStreamBuf& buffer, std::u16string& target) const;

private:
    Vorsk::CHARSET m_Charset;
};

} // namespace VorskParser
