/*
 * Turns byte text, given as a string or a stream buffer, into UTF-16 using the charset in
 * m_Charset. Both overloads clear the target first, so earlier content is lost, and return that
 * same target.
 */
#include <VorskParser/VorskSGMLEncodingHelper.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskCharset/VorskConvert.h>

namespace VorskParser {

std::u16string& SGMLEncodingHelper::ExpandToUnicode(const std::string& text, std::u16string& target) const
{
    target.clear();
    VorskCharset::Conv::ConvertToWide(m_Charset, text, target);
    return target;
}

std::u16string& SGMLEncodingHelper::ExpandToUnicode(Vorsk::BinaryStreamBuf& buffer, std::u16string& target) const
{
    // A rewind drops the bytes handed back to the buffer.
    buffer.SeekG(0);
    target.clear();
    VorskCharset::Conv::ConvertToWide(m_Charset, buffer, target);
    return target;
}

} // namespace VorskParser
