/*
 * Converts URIs between UTF-16 and UTF-8, and gives a document's three URIs as UTF-8 strings.
 */
#include <Tolvan/Document.h>

#include <VorskCharset/VorskConvert.h>

namespace Tolvan {

void ConvertUriInString(const std::u16string& uri, std::string& output)
{
    // One byte for each unit is enough for ASCII; other characters need more, and the string then
    // grows.
    output.reserve(output.size() + uri.size());
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, Vorsk::CHARSET_UTF8, uri, output);
}

void ConvertStringInURI(const std::string& text, std::u16string& output)
{
    // Enough for valid UTF-8, where a character never has more UTF-16 units than bytes: four bytes
    // become two units.
    output.reserve(output.size() + text.size());
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UTF8, Vorsk::CHARSET_UCS2LE, text, output);
}

std::string Document::URIAsString() const
{
    std::string text;
    ConvertUriInString(m_URI, text);
    return text;
}

std::string Document::PrintableURIAsString() const
{
    std::string text;
    ConvertUriInString(m_PrintableURI, text);
    return text;
}

std::string Document::ClickableURIAsString() const
{
    std::string text;
    ConvertUriInString(m_ClickableURI, text);
    return text;
}

} // namespace Tolvan
