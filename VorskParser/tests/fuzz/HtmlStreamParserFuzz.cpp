// Feeds arbitrary bytes to the streaming HTML tokenizer, its tag parser and
// the entity table. The first byte chooses the options (marked sections,
// chunk size); the rest is the page.
//
// The tokenizer must give, in both unit widths, exactly the elements of
// the plain model of its rules (which has no window and no memory of
// failed searches), cover its input with contiguous elements, and survive
// being fed in chunks. Escaped text must read back.

#include "../HtmlTokenizerReference.h"

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskParser/VorskHtmlEntities.h>
#include <VorskParser/VorskHtmlNodeTypeTable.h>
#include <VorskParser/VorskHtmlStreamParser.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using VorskParser::HtmlStreamParserT;
using Element = HtmlTokenizerReference::Element;

// Runs one fuzz input through several independent passes, each with its own buffer and parser over
// the same page. Whole-page runs in one-byte and two-byte units are compared with the reference
// model, then a callback run and a chunked run check element positions, and last the entity table
// is tried on the same bytes. A broken rule ends in abort, which the fuzzer records as a crash
// together with the input.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Drains the parser with GetNext until EndOfFile, keeping the positions as the parser reports
// them, in bytes. The buffer is declared before the parser, so it is destroyed after it.
std::vector<Element> Narrow(const std::string& page, bool sections)
{
    Vorsk::ByteStreamBuf buffer(page);
    HtmlStreamParserT<char> parser(Vorsk::CHARSET_CP1252, buffer);
    parser.ParseSections(sections);
    std::vector<Element> elements;
    std::string text;
    while (!parser.EndOfFile()) {
        unsigned start = 0;
        unsigned end = 0;
        const int type = parser.GetNext(start, end, text);
        elements.push_back({type, start, end, text});
    }
    return elements;
}

// Widens every byte to a two-byte unit with a zero half, so 'A' becomes 41 00 in little endian or
// 00 41 in big endian. The result is brought back to bytes and can be compared with the same
// expected list as Narrow's.
std::vector<Element> Wide(const std::string& page, bool sections, bool bigEndian)
{
    std::string bytes;
    for (char c : page) {
        bytes.push_back(bigEndian ? '\0' : c);
        bytes.push_back(bigEndian ? c : '\0');
    }
    Vorsk::ByteStreamBuf buffer(bytes);
    HtmlStreamParserT<char16_t> parser(bigEndian ? Vorsk::CHARSET_UCS2BE : Vorsk::CHARSET_UCS2LE, buffer);
    parser.ParseSections(sections);
    std::vector<Element> elements;
    std::u16string text;
    while (!parser.EndOfFile()) {
        unsigned start = 0;
        unsigned end = 0;
        const int type = parser.GetNext(start, end, text);
        std::string narrow;
        // Big-endian text arrives unswapped: on a little-endian host 00 41 reads as 0x4100, and
        // the shift gives back 0x41.
        for (char16_t unit : text)
            narrow.push_back(static_cast<char>(bigEndian ? unit >> 8 : unit));
        // Positions count bytes of the widened input, so halving them gives positions in the page.
        elements.push_back({type, start / 2, end / 2, narrow});
    }
    return elements;
}

// Receives the elements from Parse and carries the end of the last one in m_Next, so a gap, an
// overlap or an empty element fails at once. After the run, Next tells how far the elements
// reached.
class Covering : public VorskParser::HtmlStreamParserCallback {
public:
    explicit Covering(unsigned start) : m_Next(start) {}
    bool Element(VorskParser::ElementType type, unsigned start, unsigned end, const std::u16string& text) override
    {
        Check(start == m_Next && end > start);
        Check(type >= VorskParser::ElementTag && type <= VorskParser::ElementMarkedSection);
        m_Next = end;
        // The results of the tag calls are not compared with anything; they are made so that
        // arbitrary tag text runs through that code.
        if (type == VorskParser::ElementTag) {
            std::u16string name;
            std::u16string attributes;
            bool endTag = false;
            bool emptyTag = false;
            m_TagParser.ParseTag(text, name, attributes, endTag, emptyTag);
            VorskNewParser::HtmlKeywordTable::GetInstance()->NodeType(name);
            VorskParser::HtmlStreamParserBaseT<char16_t>::AttributeMap values;
            m_TagParser.ParseAttributes(attributes, values);
            std::u16string value;
            m_TagParser.FindSingleAttributeKey(u"href", attributes, value);
        }
        std::u16string unescaped;
        VorskParser::HtmlEntities::GetInstance()->Unescape(text, unescaped);
        return true;
    }
    unsigned Next() const { return m_Next; }

private:
    unsigned m_Next;
    VorskParser::HtmlStreamParserBaseT<char16_t> m_TagParser{Vorsk::CHARSET_UCS2LE};
};

void CheckEntities(const std::string& page)
{
    const VorskParser::HtmlEntities* entities = VorskParser::HtmlEntities::GetInstance();
    // The page's bytes taken as UTF-16 units.
    std::u16string units;
    // An odd last byte is dropped. The low byte is made unsigned first: E9 00 must give 0x00E9,
    // while a sign-extended E9 would fill the high half and give 0xFFE9.
    for (std::size_t i = 0; i + 1 < page.size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(page[i]) | (page[i + 1] << 8)));
    std::u16string target;
    entities->Unescape(units, target);
    entities->UnescapeURI(units, target);

    // What Escape writes reads back, apart from what it does not keep:
    // control characters (spaces), names with digits, and half pairs.
    std::u16string kept;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        const bool low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            kept.push_back(c);
            // Takes the low half along with the high one, so the next round does not see it as a
            // lone half.
            kept.push_back(units[++i]);
        } else if (high || low) {
            kept.push_back(u'x');
        } else if ((c < 32 && c != 9 && c != 10 && c != 13) || (c >= 127 && c < 160)) {
            // These characters have HTML entity names with a digit, such as sup2 for 0xB2 and
            // there4 for 0x2234.
            kept.push_back(u' ');
        } else if (c == 0xB2 || c == 0xB3 || c == 0xB9 || c == 0xBC || c == 0xBD || c == 0xBE || c == 0x2234) {
            kept.push_back(u'y');
        } else {
            kept.push_back(c);
        }
    }
    std::u16string escaped;
    entities->Escape(kept, escaped, true, true);
    std::u16string back;
    entities->Unescape(escaped, back);
    Check(back == kept);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Without a first byte there are no options to read, and size - 1 would wrap around.
    if (size == 0)
        return 0;
    const bool sections = (data[0] & 1) != 0;
    // The upper seven bits give sizes from 1 to 2033, never 0, so the chunk loop always advances.
    // A first byte of 5 turns sections on and gives 1 + 2 * 16 = 33.
    const std::size_t chunk = 1 + (data[0] >> 1) * 16;
    const std::string page(reinterpret_cast<const char*>(data) + 1, size - 1);

    const std::vector<Element> expected = HtmlTokenizerReference::Tokenizer(page, sections).All();
    Check(Narrow(page, sections) == expected);
    Check(Wide(page, sections, false) == expected);
    Check(Wide(page, sections, true) == expected);

    // Through Parse in UTF-8 the elements cover the input.
    {
        Vorsk::ByteStreamBuf buffer(page);
        HtmlStreamParserT<char> parser(Vorsk::CHARSET_UTF8, buffer);
        parser.ParseSections(sections);
        // Parse reports no element for a leading UTF-8 byte order mark, so the first one must
        // start at 3. A page holding only the mark then ends at 3 as well.
        const bool mark = page.size() >= 3 && page.compare(0, 3, "\xEF\xBB\xBF") == 0;
        Covering callback(mark ? 3 : 0);
        Check(parser.Parse(callback));
        Check(callback.Next() == page.size());
    }

    // In chunks: each chunk is covered, and the modes carry over.
    {
        // One parser serves all chunks. Elements are not compared with the model here, because a
        // chunk's end can cut one in two.
        HtmlStreamParserT<char> parser(Vorsk::CHARSET_CP1252);
        parser.ParseSections(sections);
        std::string text;
        for (std::size_t at = 0; at < page.size(); at += chunk) {
            Vorsk::ByteStreamBuf buffer(std::string_view(page).substr(at, chunk));
            parser.SetBuffer(buffer);
            // Positions start again at 0 with each buffer.
            unsigned next = 0;
            while (!parser.EndOfFile()) {
                unsigned start = 0;
                unsigned end = 0;
                parser.GetNext(start, end, text);
                Check(start == next && end > start);
                next = end;
            }
            // The parser outlives this round's buffer, so it must let go of it before the buffer
            // is destroyed.
            parser.ReleaseBuffer();
            // The last chunk may be shorter: 40 bytes in chunks of 33 give 33, then 7.
            Check(next == std::min(chunk, page.size() - at));
        }
    }

    CheckEntities(page);
    return 0;
}
