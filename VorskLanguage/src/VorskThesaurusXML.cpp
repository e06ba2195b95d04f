// The thesaurus XML file: the writer (Windows-1252 text under the
// declaration "iso-8859-1") and the reader over a DOM tree.

#include "VorskThesaurusRaise.h"

#include <VorskXML/VorskDOMTree.h>
#include <VorskXML/VorskXMLParser.h>

#include <VorskCharset/VorskConvert.h>
#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskCFileBuffer.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <VorskBase/VorskString.h>

#include <algorithm>
#include <cctype>

namespace VorskLanguage {

namespace ThesaurusXMLDetail {

// Writes the thesaurus map as XML and rebuilds it from such a document. SaveToXML stores the
// original texts and leaves out reverse entries; loading passes each mapping to AddKeyword, which
// prepares the texts again, applies its checks and recreates the reverse entries. The string and
// path loaders only set up a buffer for LoadFromXMLBuffer, which looks at the declared charset,
// parses a DOM tree and walks it. Loading replaces the old content, and an error part way leaves
// the mappings added so far.
constexpr std::size_t WRITER_RESERVE = 524288;
// How much of a document's start is searched for its declared charset.
constexpr std::uint32_t DECLARATION_WINDOW = 512;

// A keyword or synonym as attribute text: Windows-1252, characters the code
// page lacks and control characters other than TAB, LF and CR as spaces
// (they cannot stand in an XML document), '&', '<' and '"' as entity
// references.
void AppendAttributeText(std::string& out, const std::u16string& text)
{
    std::u16string cleaned = text;
    for (char16_t& c : cleaned)
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            c = u' ';
    std::string bytes;
    VorskCharset::Conv::ConvertFromWide(1252, cleaned, bytes);
    // Escaping comes after the conversion and works byte by byte, which fits a code page with one
    // byte per character. The text R&D grows from three bytes to seven. An apostrophe or '>' may
    // stay as it is, because the writer puts attribute values in double quotes.
    for (const char c : bytes) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
}

std::u16string Lowered(const std::u16string& text)
{
    return Vorsk::ToLower(text);
}

// True when the document declares ISO-8859-1 (or Windows-1252) and starts
// without a byte-order mark: the writer's documents. Such bytes are read as
// Windows-1252, so that what the writer wrote in 0x80..0x9F comes back.
bool DeclaresLatin1(Vorsk::BinaryStreamBuf& buffer)
{
    std::string start(DECLARATION_WINDOW, '\0');
    // Cuts the string to what was really read, so a short document leaves no zero bytes at the
    // end.
    start.resize(buffer.Get(start.data(), DECLARATION_WINDOW));
    // Searching backwards from position 0 can only match at the very start, so a byte-order mark
    // or a leading blank makes the answer false.
    if (start.rfind("<?xml", 0) != 0)
        return false;
    const std::size_t end = start.find("?>");
    // If the end mark is not within the window, end is npos and the whole window is taken as the
    // declaration.
    const std::string declaration = start.substr(0, end);
    const std::size_t name = declaration.find("encoding");
    if (name == std::string::npos)
        return false;
    const std::size_t open = declaration.find_first_of("\"'", name);
    if (open == std::string::npos)
        return false;
    // XML allows either kind of quote, so the value ends at the same character that opened it.
    const std::size_t close = declaration.find(declaration[open], open + 1);
    if (close == std::string::npos)
        return false;
    std::string charset = declaration.substr(open + 1, close - open - 1);
    // Lower case makes the comparison below ignore case: ISO-8859-1 is matched as iso-8859-1. The
    // lambda takes unsigned char because tolower is undefined for negative values other than EOF.
    std::transform(charset.begin(), charset.end(), charset.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return charset == "iso-8859-1" || charset == "iso8859-1" || charset == "iso_8859-1" || charset == "latin1" ||
           charset == "latin-1" || charset == "l1" || charset == "windows-1252" || charset == "cp1252";
}

} // namespace ThesaurusXMLDetail

using ThesaurusDetail::Raise;
namespace Messages = LanguageMessages;

void Thesaurus::SaveToXML(std::string& out) const
{
    out.clear();
    // Only saves repeated reallocation while the text grows; longer output is still possible.
    out.reserve(ThesaurusXMLDetail::WRITER_RESERVE);
    out += "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<mappings>";
    for (const auto& [key, node] : m_Map) {
        // A reverse entry follows from its bidirectional keyword. Written out, it would collide on
        // loading with the one AddKeyword makes.
        if (node.reverse)
            continue;
        out += "  <mapping keyword=\"";
        ThesaurusXMLDetail::AppendAttributeText(out, key.second);
        out += "\" type=\"";
        out += node.type == Replace ? "replace" : "or";
        out += '"';
        // Only the false case is written, because the reader takes a missing attribute as true.
        // The two defaults must change together.
        if (!node.bidirectional)
            out += " bidirectional=\"false\"";
        out += ">\n    <synonyms>\n";
        for (const std::u16string& synonym : node.synonyms) {
            out += "      <synonym value=\"";
            ThesaurusXMLDetail::AppendAttributeText(out, synonym);
            out += "\"/>\n";
        }
        out += "    </synonyms>\n  </mapping>\n";
    }
    out += "</mappings>";
}

void Thesaurus::LoadFromXMLString(const std::string& xml)
{
    VorskFile::MemoryBuffer buffer(4096);
    if (!xml.empty())
        buffer.Write(xml.data(), static_cast<std::uint32_t>(xml.size()));
    LoadFromXMLBuffer(buffer);
}

void Thesaurus::LoadFromXMLPath(const std::string& path)
{
    // The buffer holds a pointer to the file, so the file is declared first and destroyed last.
    VorskFile::CFileT<unsigned int> file(path);
    file.Open(VorskFile::CFileBase::MODE_READ);
    VorskFile::ICFileBufferT<unsigned int> buffer(&file, 65536);
    LoadFromXMLBuffer(buffer);
}

void Thesaurus::LoadFromXMLBuffer(Vorsk::BinaryStreamBuf& buffer)
{
    using VorskXML::DOMTreeNode;
    // Happens before parsing, so a document that cannot be read leaves the thesaurus empty rather
    // than with its former content.
    m_Map.clear();
    const std::string encoding = ThesaurusXMLDetail::DeclaresLatin1(buffer) ? "windows-1252" : "";
    VorskXML::DOMTree tree;
    tree.Load(VorskXML::Parser(), buffer, encoding);

    const DOMTreeNode::NodePtr& root = tree.Root();
    // The tree's root is a holder, and its first child must be the mappings element. Element names
    // are compared in lower case, attribute names as written.
    if (root->NodeCount() == 0 || ThesaurusXMLDetail::Lowered(root->NodeBegin()[0]->Name()) != u"mappings")
        Raise(Messages::THESAURUS_ROOT_NOT_FOUND, __LINE__, "mappings");
    const DOMTreeNode& document = *root->NodeBegin()[0];
    for (const DOMTreeNode::NodePtr* mapping = document.NodeBegin(); mapping != document.NodeEnd(); ++mapping) {
        // Children with other names are passed over, not treated as errors.
        if (ThesaurusXMLDetail::Lowered((*mapping)->Name()) != u"mapping")
            continue;
        std::u16string keyword;
        if (!(*mapping)->GetAttribute(u"keyword", keyword))
            Raise(Messages::THESAURUS_MAPPING_WITHOUT_KEYWORD, __LINE__);
        if (keyword.empty())
            Raise(Messages::THESAURUS_EMPTY_KEYWORD, __LINE__);
        // The synonyms element must be the first child; one that comes after another node is not
        // looked for.
        if ((*mapping)->NodeCount() == 0 ||
            ThesaurusXMLDetail::Lowered((*mapping)->NodeBegin()[0]->Name()) != u"synonyms")
            Raise(Messages::THESAURUS_EMPTY_SYNONYM, __LINE__, keyword);
        const DOMTreeNode& synonymsNode = *(*mapping)->NodeBegin()[0];
        std::vector<std::u16string> synonyms;
        for (const DOMTreeNode::NodePtr* synonym = synonymsNode.NodeBegin(); synonym != synonymsNode.NodeEnd();
             ++synonym) {
            // If no child is a synonym, the list stays empty and AddKeyword raises the error for
            // it.
            if (ThesaurusXMLDetail::Lowered((*synonym)->Name()) != u"synonym")
                continue;
            std::u16string value;
            if (!(*synonym)->GetAttribute(u"value", value) || value.empty())
                Raise(Messages::THESAURUS_EMPTY_SYNONYM, __LINE__, keyword);
            synonyms.push_back(std::move(value));
        }
        NodeType type = Or;
        std::u16string value;
        if ((*mapping)->GetAttribute(u"type", value)) {
            const std::u16string lowered = ThesaurusXMLDetail::Lowered(value);
            if (lowered == u"or")
                type = Or;
            else if (lowered == u"replace")
                type = Replace;
            else
                Raise(Messages::THESAURUS_INVALID_TYPE, __LINE__, lowered, keyword);
        }
        // AddKeyword refuses a bidirectional replacement, so a mapping of type replace has to say
        // bidirectional="false" explicitly; leaving it out raises an error.
        bool bidirectional = true;
        if ((*mapping)->GetAttribute(u"bidirectional", value)) {
            const std::u16string lowered = ThesaurusXMLDetail::Lowered(value);
            if (lowered == u"true")
                bidirectional = true;
            else if (lowered == u"false")
                bidirectional = false;
            else
                Raise(Messages::THESAURUS_INVALID_BIDIRECTIONAL, __LINE__, lowered);
        }
        // A keyword whose prepared form is already in the map raises here, so a document cannot
        // define the same keyword twice.
        AddKeyword(keyword, synonyms, type, bidirectional);
    }
}

} // namespace VorskLanguage
