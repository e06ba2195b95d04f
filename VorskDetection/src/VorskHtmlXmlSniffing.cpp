// Whether lowered text is HTML, XML or neither: how many of its elements
// look like HTML, and whether its tags nest like well-formed XML.

#include <VorskDetection/VorskFileDetection.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskParser/VorskHtmlNodeTypeTable.h>
#include <VorskParser/VorskHtmlStreamParser.h>

#include <vector>

namespace VorskDetection {

namespace {

// Fewer counted elements say nothing.
constexpr unsigned MIN_ELEMENTS = 5;
// The share of HTML-looking elements (or open names) that makes HTML.
constexpr double HTML_SHARE = 0.8;
// XML nests no deeper than this.
constexpr std::size_t MAX_XML_DEPTH = 100;
// Open names from which their HTML share is weighed.
constexpr std::size_t MANY_OPEN_NAMES = 10;

} // namespace

bool FileDetection::LooksLikeHtml(const std::u16string& name)
{
    return VorskNewParser::HtmlKeywordTable::GetInstance()->NodeType(name) != VorskNewParser::NODE_UNKNOWN ||
           ms_CommonInvalidHtmlTags.count(name) != 0;
}

DocumentTypes FileDetection::IsHtmlOrXml(Vorsk::BinaryStreamBuf& text, bool complete)
{
    text.DropLookAhead();
    text.SeekG(0);
    VorskParser::HtmlStreamParserT<char> tokenizer(Vorsk::CHARSET_CP1252, text);

    unsigned elements = 0;
    unsigned valid = 0;
    unsigned closed = 0;
    bool xmlCandidate = true;
    bool firstElement = true;
    std::vector<std::u16string> open;
    // Inside the internal subset of a document type declaration
    // ("<!DOCTYPE name [ ... ]>"), whose declarations end the tag early.
    bool internalSubset = false;
    std::string element;
    std::u16string name;
    std::string attributes;
    while (!tokenizer.EndOfFile()) {
        tokenizer.ParseSections(xmlCandidate);
        unsigned start = 0;
        unsigned end = 0;
        const VorskParser::ElementType kind = tokenizer.GetNext(start, end, element);
        if (internalSubset) {
            // Its declarations, comments and blanks are skipped up to the
            // "]" that closes it.
            internalSubset = kind != VorskParser::ElementText || element.find(']') == std::string::npos;
            firstElement = false;
            continue;
        }
        switch (kind) {
        case VorskParser::ElementTag: {
            ++elements;
            bool endTag = false;
            bool emptyTag = false;
            tokenizer.ParseTag(element, name, attributes, endTag, emptyTag);
            if (name == u"!doctype") {
                const std::size_t bracket = element.find('[');
                internalSubset = bracket != std::string::npos && element.find(']', bracket) == std::string::npos;
            }
            if (!name.empty() && LooksLikeHtml(name))
                ++valid;
            if (!xmlCandidate)
                break;
            if (name.empty()) {
                xmlCandidate = false;
            } else if (name[0] == u'?' || name[0] == u'!') {
                // Declarations and processing instructions do not nest.
            } else if (endTag) {
                if (open.empty()) {
                    xmlCandidate = false;
                } else {
                    xmlCandidate = open.back() == name;
                    open.pop_back();
                    ++closed;
                }
            } else if (emptyTag) {
                ++closed;
            } else {
                open.push_back(name);
                xmlCandidate = open.size() <= MAX_XML_DEPTH;
            }
            break;
        }
        case VorskParser::ElementComment:
            ++elements;
            ++valid;
            ++closed;
            break;
        case VorskParser::ElementText:
            if (xmlCandidate && (firstElement || (element.find_first_of("<>") != std::string::npos && !tokenizer.EndOfFile())))
                xmlCandidate = false;
            break;
        case VorskParser::ElementServerSection:
            ++elements;
            ++valid;
            xmlCandidate = false;
            break;
        default:
            break;
        }
        firstElement = false;
    }

    if (elements < MIN_ELEMENTS)
        return DOC_UNKNOWN;
    if (valid >= HTML_SHARE * elements)
        return DOC_HTML;
    if (!xmlCandidate)
        return DOC_UNKNOWN;
    DocumentTypes verdict = DOC_UNKNOWN;
    if (closed > open.size() && (!complete || open.empty()))
        verdict = DOC_XML;
    if (open.size() >= MANY_OPEN_NAMES) {
        std::size_t html = 0;
        for (const std::u16string& openName : open)
            html += LooksLikeHtml(openName);
        if (html >= HTML_SHARE * static_cast<double>(open.size()))
            verdict = DOC_HTML;
    }
    return verdict;
}

} // namespace VorskDetection
