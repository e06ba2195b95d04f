// The structure building of the HTML document parser: the parse loop, the
// recursive element parser, element nodes, text blocks, orphan text and
// skipped content. Parameters, meta data and text clean-up are in
// VorskHtmlDocParserParams.cpp.

#include <VorskParser/VorskHtmlDocParser.h>

#include <VorskParser/VorskSGMLDecoder.h>

#include <VorskBase/VorskString.h>
#include <VorskCore/VorskIsAlpha.h>
#include <VorskFile/VorskBinaryStreamParser.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <algorithm>
#include <cstring>

namespace VorskParser {

using KT = HtmlKeywordTable;
using Node = HtmlDocTree::HtmlTreeNode;

namespace {

constexpr char TAG_BEGIN = '<';
constexpr char TAG_END = '>';
// Like an ASCII letter, these make a '<' the start of a tag inside
// unrecognised tag text.
constexpr std::string_view TAG_START_MARKS = "/!%?";
constexpr const char* MASTER_NODE_NAME = "document-master-node";
constexpr const char* ORPHAN_TEXT_NAME = "orphan-text-block";
constexpr const char* TAG_TEXT_NAME = "tag-text-block";

constexpr std::uint32_t TEXT_BUFFER_CHUNK = 4096;
// Text blocks up to this length are shared in the string store (texts of
// unrecognised tags when shorter).
constexpr std::uint32_t SHARED_TEXT_LENGTH = 20;

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Vorsk::ToLower(a[i]) != Vorsk::ToLower(b[i]))
            return false;
    }
    return true;
}

} // namespace

HtmlDocParser::HtmlDocParser(Vorsk::BinaryStreamBuf& input, const HtmlKeywordTable& table, HtmlDocTree& tree)
    : m_KeywordTable(table), m_Tree(tree),
      m_StreamParser(std::make_unique<VorskFile::BinaryStreamParser>(input, false)),
      m_TextBuffer(new VorskFile::MemoryBuffer(TEXT_BUFFER_CHUNK))
{
    m_StreamParser->SetRecordFetching(false);
    m_StreamParser->ClearFetchingBuffer();
}

HtmlDocParser::~HtmlDocParser() = default;

void HtmlDocParser::SkipNullsInplace(std::string& text)
{
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
}

std::string_view HtmlDocParser::KeywordText() const
{
    return std::string_view(m_StreamParser->GetKeywordBuffer(), m_StreamParser->GetKeywordLen());
}

void HtmlDocParser::SetKeywordText(std::string_view text)
{
    const std::size_t length = std::min<std::size_t>(text.size(), VorskFile::BinaryStreamParser::KEYWORD_SIZE);
    if (length == 0) {
        m_StreamParser->SetKeywordBuffer("", 0);
        return;
    }
    m_StreamParser->SetKeywordBuffer(text.data(), static_cast<std::uint32_t>(length));
}

HtmlDocParser::NodeRef HtmlDocParser::NewNode(const char* tagName, std::uint32_t id) const
{
    NodeRef node(new Node);
    StoredName& slot = m_StoredNames[(reinterpret_cast<std::uintptr_t>(tagName) >> 3) % STORED_NAME_SLOTS];
    if (slot.name != tagName || std::strcmp(slot.stored, tagName) != 0) {
        slot.name = tagName;
        slot.stored = m_Tree.m_StringStore.Add(tagName, static_cast<std::uint32_t>(std::strlen(tagName)), true);
    }
    node->TagName = slot.stored;
    node->ID = id;
    node->Tree = &m_Tree;
    return node;
}

void HtmlDocParser::PrepareParser()
{
    m_StoredNames.fill(StoredName());
    m_OpenKeywords.clear();
    m_StreamParser->Reset();
    m_ResumeIndex = 0;
    m_Reopened = 0;
    m_NotReopened = 0;
    m_NotOpened = 0;
    m_NotOpenedKinds.clear();
    m_Replaying = false;
    m_Unwinding = false;
    m_TitleSeen = false;
    m_TextBuffer->Clear();
    m_EndsWithSpace = false;
}

bool HtmlDocParser::Parse()
{
    PrepareParser();
    NodeRef master = NewNode(MASTER_NODE_NAME, KT::KW_NONE);
    m_Tree.m_Nodes.push_back(master);
    NodeList& top = master->Children;

    GetOrphanText(top);
    // The first tag begins after the text before it.
    m_TagOffset = m_StreamParser->GetCurrentStreamOffset();
    ParseCode code = PARSE_UNCLOSED;
    VorskFile::BinaryStreamParser& stream = *m_StreamParser;
    for (;;) {
        if (code != PARSE_PENDING_TAG && !m_Replaying) {
            if (!stream.FetchTo(TAG_BEGIN, false) || !stream.FetchTo(TAG_END, true))
                break;
        }
        code = RecursiveParse(top, nullptr);
        if (code == PARSE_END_OF_DATA)
            break;
        // A pending tag, or elements cut by an end tag that are re-opened
        // here: nothing is consumed before the next round.
        if (code == PARSE_PENDING_TAG || m_Replaying)
            continue;
        bool consumed = true;
        if (stream.GetCurrentChar() == TAG_END)
            consumed = stream.Fetch(1, false, false);
        if (consumed && stream.GetCurrentChar() != TAG_BEGIN)
            GetOrphanText(top);
        m_TagOffset = stream.GetCurrentStreamOffset();
    }
    m_Tree.m_StringStore.ClearIndex();
    return m_NotOpened == 0;
}

HtmlDocParser::ParseCode HtmlDocParser::RecursiveParse(NodeList& children, const KeywordInfo* emulate)
{
    KeywordRef keyword;
    NodeRef node;
    std::size_t myIndex = 0;
    KT::CmpResult cmp = KT::CMP_NONE;
    std::string implied;
    bool added = false;
    ParseCode ret;

    if (emulate == nullptr && !m_Replaying) {
        const std::string_view text = KeywordText();
        if (!m_KeywordTable.ValidateKeyword(text.data(), static_cast<std::uint32_t>(text.size()), keyword))
            return HandleUnrecognisedTag(children);
        if (keyword->EmbedsTags)
            RepairEmbeddedTags(*keyword);
        if (keyword->CollectMeta)
            ParseMetaInfo(KeywordText());
        if (keyword->SkipContent || keyword->HasParams || keyword->IsLeaf) {
            if (keyword->SkipContent && !HandleSkip(*keyword))
                return PARSE_END_OF_DATA;
            ret = keyword->SkipContent ? PARSE_SKIPPED : PARSE_LEAF;
            if (keyword->IsLeaf) {
                AddTreeNode(node, children, *keyword, false);
                return ret;
            }
            if (keyword->HasParams &&
                !KT::FindParamInfo(static_cast<KT::KeywordID>(keyword->ID & 0xFF)).empty())
                ParseParam(*keyword, children, nullptr);
            return ret;
        }
        if (IsTooDeep()) {
            // Past the depth bound the element is not opened: its node,
            // parameters and white space stay, without content, and the
            // text after it goes to the innermost open element. Its end
            // tag is then dropped (see IsEndTagOfNotOpened).
            AddElementNode(children, *keyword);
            NoteNotOpened(*keyword);
            return PARSE_LEAF;
        }
    }

    // The element: re-opened after a mis-nested end tag, emulated, or read.
    bool lastReplayed = false;
    const bool replaying = m_Replaying;
    if (replaying) {
        keyword = m_OpenKeywords[m_ResumeIndex];
        myIndex = m_ResumeIndex;
        ++m_ResumeIndex;
        lastReplayed = m_ResumeIndex >= m_OpenKeywords.size();
    }
    if (!replaying && emulate != nullptr) {
        keyword = KeywordRef(new KeywordInfo(*emulate));
        EmulateMissingKeyword(node, children, *keyword);
    } else {
        // While replaying this only re-creates the node: no input is read.
        added = AddTreeNode(node, children, *keyword, false);
    }
    if (lastReplayed) {
        // The last re-opened element is pushed again below and goes on as a
        // normal element, with the end tag still in the keyword buffer.
        m_Replaying = false;
        m_OpenKeywords.pop_back();
    }

    ret = PARSE_UNCLOSED;
    if (!m_Replaying && emulate == nullptr && !added)
        return PARSE_END_OF_DATA;
    if (!m_Replaying) {
        m_OpenKeywords.push_back(keyword);
        myIndex = m_OpenKeywords.size() - 1;
    }

    VorskFile::BinaryStreamParser& stream = *m_StreamParser;
    bool closedByEndTag = false;
    for (;;) {
        if (!m_Replaying) {
            const std::string_view text = KeywordText();
            if (!m_NotOpenedKinds.empty() && IsEndTagOfNotOpened(text)) {
                // The end of an element left unopened past the depth bound:
                // dropped, and the text after it read on here.
                NodeRef self;
                if (!AddTreeNode(self, children, *keyword, true)) {
                    m_OpenKeywords.pop_back();
                    return PARSE_END_OF_DATA;
                }
                continue;
            }
            // In the innermost element the bound lets open, a start tag
            // neither opens an element nor closes this one (it would open
            // one beside it): it is read in this element's content.
            const bool innermost = IsTooDeep() && text.substr(0, 2) != "</";
            cmp = innermost ? KT::CMP_NONE
                            : KT::CompareKeywords(text.data(), static_cast<std::uint32_t>(text.size()), *keyword,
                                                  &implied);
            if (cmp == KT::CMP_CLOSE)
                break;
        }
        ParseCode code;
        KeywordRef impliedKeyword;
        // Nor is a missing row or cell emulated there.
        if (!m_Replaying && cmp == KT::CMP_IMPLIED && !IsTooDeep() &&
            m_KeywordTable.ValidateKeyword(implied.data(), static_cast<std::uint32_t>(implied.size()),
                                           impliedKeyword)) {
            // A missing row or cell: emulate it; the same tag is then
            // processed inside it.
            code = RecursiveParse(node->Children, impliedKeyword.Get());
        } else {
            const std::string_view text = KeywordText();
            if (!m_Replaying && cmp != KT::CMP_NESTED && text.substr(0, 2) == "</") {
                // An end tag: does it close an element further out?
                std::size_t found = m_OpenKeywords.size();
                for (std::size_t i = m_OpenKeywords.size(); i-- > 0;) {
                    if (EqualNoCase(m_OpenKeywords[i]->CloseTag, text)) {
                        found = i;
                        break;
                    }
                }
                m_ResumeIndex = static_cast<std::uint32_t>(found);
                if (found < m_OpenKeywords.size()) {
                    m_Unwinding = true;
                    break;
                }
            }
            code = RecursiveParse(node->Children, nullptr);
        }

        if (m_Replaying)
            continue;
        if (m_Unwinding) {
            if (myIndex == m_ResumeIndex) {
                // This element is the one the end tag closes; those above it
                // are re-opened in its parent, as many as the allowance
                // lets, the outermost first; the others stay closed.
                m_OpenKeywords.erase(m_OpenKeywords.begin() + static_cast<std::ptrdiff_t>(myIndex));
                const std::size_t cut = m_OpenKeywords.size() - myIndex;
                const std::size_t reopened = ReopenableCount(cut);
                m_OpenKeywords.resize(myIndex + reopened);
                m_Reopened += reopened;
                m_NotReopened += cut - reopened;
                m_Replaying = reopened != 0;
                m_Unwinding = false;
                closedByEndTag = true;
                if (!m_Replaying) {
                    // Nothing to re-open: the element was closed by its own
                    // end tag, and its parent reads on after it.
                    return PARSE_CLOSED;
                }
            }
            break;
        }
        if (code == PARSE_END_OF_DATA) {
            m_OpenKeywords.pop_back();
            return code;
        }
        if (code == PARSE_PENDING_TAG)
            continue;
        if ((keyword->IsContainer && code == PARSE_UNCLOSED) || keyword->TableContainer || code == PARSE_CLOSED ||
            code == PARSE_LEAF || code == PARSE_SKIPPED || code == PARSE_TEXT) {
            NodeRef self;
            if (!AddTreeNode(self, children, *keyword, true)) {
                m_OpenKeywords.pop_back();
                return PARSE_END_OF_DATA;
            }
            continue;
        }
        if (!stream.FetchTo(TAG_END, true))
            break;
    }

    if (!m_Unwinding && !m_Replaying && !closedByEndTag)
        m_OpenKeywords.pop_back();
    if (cmp == KT::CMP_CLOSE)
        ret = EqualNoCase(KeywordText(), keyword->CloseTag) ? PARSE_CLOSED : PARSE_PENDING_TAG;
    return ret;
}

std::size_t HtmlDocParser::ReopenableCount(std::size_t cut) const
{
    const std::uint64_t allowance =
        REOPEN_ALLOWANCE + std::uint64_t{m_StreamParser->GetCurrentStreamOffset()} / REOPEN_BYTES;
    if (m_Reopened >= allowance)
        return 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(cut, allowance - m_Reopened));
}

HtmlDocParser::ParseCode HtmlDocParser::HandleUnrecognisedTag(NodeList& children)
{
    const std::string_view buffer = KeywordText();
    // The first '<' that starts a tag.
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i + 1 < buffer.size(); ++i) {
        if (buffer[i] != TAG_BEGIN)
            continue;
        const char next = buffer[i + 1];
        if (Vorsk::IsAlphaClass::IsAlpha(static_cast<unsigned char>(next)) ||
            (next != '\0' && TAG_START_MARKS.find(next) != std::string_view::npos)) {
            start = i;
            break;
        }
    }
    if (start == 0)
        return PARSE_TEXT; // an unrecognised tag, end tag or declaration: dropped

    std::string text;
    ParseCode result;
    if (start != std::string_view::npos) {
        text.assign(buffer.substr(0, start));
        const std::string pending(buffer.substr(start));
        SetKeywordText(pending);
        result = PARSE_PENDING_TAG;
    } else {
        text.assign(buffer);
        text.push_back(TAG_END);
        result = PARSE_TEXT;
    }

    std::string clean;
    Vorsk::BeautifyString(text, clean, false, true);
    if (clean.empty() || (clean == " " && m_EndsWithSpace))
        return result;
    NodeRef block = NewNode(ORPHAN_TEXT_NAME, KT::KW_TEXT);
    block->Text = m_Tree.m_StringStore.Add(clean, clean.size() < SHARED_TEXT_LENGTH);
    block->TextSize = static_cast<std::uint32_t>(clean.size());
    block->RawSize = static_cast<std::uint32_t>(text.size());
    const std::uint32_t offset = m_StreamParser->GetCurrentStreamOffset() + 1;
    block->OffsetFromSource = offset > block->TextSize ? offset - block->TextSize : 0;
    m_EndsWithSpace = clean.back() == ' ';
    children.push_back(std::move(block));
    ++m_Tree.m_NodeNumber;
    return result;
}

void HtmlDocParser::AppendTextBlock(NodeList& children, NodeRef&& block, std::uint32_t size)
{
    m_EndsWithSpace = size != 0 && block->Text[size - 1] == ' ';
    children.push_back(std::move(block));
    ++m_Tree.m_NodeNumber;
}

bool HtmlDocParser::AddTreeNode(NodeRef& node, NodeList& children, const KeywordInfo& keyword, bool continuation)
{
    VorskFile::BinaryStreamParser& stream = *m_StreamParser;
    node = NodeRef();
    if (!m_Replaying && !keyword.IsLeaf) {
        // The '>' that ends the current tag, unless the next tag cut it off.
        if (stream.GetCurrentChar() != TAG_BEGIN && !stream.Fetch(1, false, false))
            return false;
    }
    const bool title = !continuation && HtmlKeywordTable::IsKeywordID(keyword, KT::KW_TITLE);
    if (!continuation)
        AddElementNode(children, keyword);
    if (children.empty())
        return false;
    node = children.back();
    if (keyword.IsLeaf || m_Replaying)
        return true;

    // The text that follows the tag: a tag-text block of the element.
    const std::uint32_t blockOffset = stream.GetCurrentStreamOffset();
    const char* blockText = nullptr;
    std::uint32_t blockSize = 0;
    VorskFile::MemoryBuffer& buffer = *m_TextBuffer;
    buffer.Clear();
    bool nextTag = false;
    if (!title) {
        const bool found = stream.FetchIntoTo(m_TextBuffer, std::string_view(&TAG_BEGIN, 1), nullptr, true, false);
        const bool isSpace = !keyword.Preformatted && BeautifyString(buffer);
        m_TagOffset = stream.GetCurrentStreamOffset();
        const std::uint32_t size = buffer.Size();
        if (size != 0 && !(m_EndsWithSpace && isSpace)) {
            blockText = m_Tree.m_StringStore.AddBuffer(buffer, size <= SHARED_TEXT_LENGTH);
            blockSize = size;
        }
        if (found)
            nextTag = stream.FetchTo(TAG_END, true);
    } else {
        const bool found = stream.FetchIntoTo(m_TextBuffer, keyword.CloseTag, nullptr, true, false);
        if (found)
            stream.Fetch(1, false, false);
        m_TagOffset = stream.GetCurrentStreamOffset();
        if (found)
            nextTag = stream.FetchTo(TAG_END, true);
        if (buffer.Size() != 0) {
            std::string raw;
            buffer.SeekG(0);
            buffer.Copy(raw, buffer.Size());
            std::string clean;
            Vorsk::BeautifyString(raw, clean, true, true);
            WipeEmbeddedTag(clean);
            if (!clean.empty()) {
                blockText = m_Tree.m_StringStore.Add(clean, clean.size() <= SHARED_TEXT_LENGTH);
                blockSize = static_cast<std::uint32_t>(clean.size());
            }
        }
        // The content loop sees the title's end.
        SetKeywordText(keyword.CloseTag);
    }

    if (blockText != nullptr && !(title && m_TitleSeen)) {
        NodeRef block = NewNode(TAG_TEXT_NAME, KT::KW_TEXT);
        block->OffsetFromSource = blockOffset;
        block->RawSize = m_TagOffset - blockOffset;
        block->Text = blockText;
        block->TextSize = blockSize;
        AppendTextBlock(node->Children, std::move(block), blockSize);
        if (title) {
            m_TitleSeen = true;
            if (m_Tree.m_Charset != Vorsk::CHARSET_UNSUPPORTED && m_Tree.m_Summary.Title.empty())
                DecodeSGMLText(m_Tree.m_Charset, blockText, blockSize, m_Tree.m_Summary.Title);
        }
    }
    if (nextTag) {
        node = children.back();
        return true;
    }
    node = NodeRef();
    return false;
}

void HtmlDocParser::AddElementNode(NodeList& children, const KeywordInfo& keyword)
{
    NodeRef element = NewNode(keyword.Name.c_str(), keyword.ID);
    element->OffsetFromSource = m_TagOffset;
    element->RawSize = m_StreamParser->GetCurrentStreamOffset() - m_TagOffset;
    Node* const added = element.Get();
    children.push_back(std::move(element));
    if (!m_Replaying && !KT::FindParamInfo(static_cast<KT::KeywordID>(keyword.ID & 0xFF)).empty())
        ParseParam(keyword, children, added);
}

bool HtmlDocParser::IsTooDeep() const
{
    return m_OpenKeywords.size() > MAX_OPEN_ELEMENTS;
}

void HtmlDocParser::NoteNotOpened(const KeywordInfo& keyword)
{
    ++m_NotOpened;
    for (NotOpenedKind& kind : m_NotOpenedKinds) {
        if (kind.Keyword == &keyword) {
            ++kind.Count;
            return;
        }
    }
    m_NotOpenedKinds.push_back(NotOpenedKind{&keyword, 1});
}

bool HtmlDocParser::IsEndTagOfNotOpened(std::string_view text)
{
    if (text.substr(0, 2) != "</")
        return false;
    for (NotOpenedKind& kind : m_NotOpenedKinds) {
        if (kind.Count != 0 && EqualNoCase(kind.Keyword->CloseTag, text)) {
            --kind.Count;
            return true;
        }
    }
    return false;
}

void HtmlDocParser::GetOrphanText(NodeList& children)
{
    VorskFile::BinaryStreamParser& stream = *m_StreamParser;
    const std::uint32_t offset = stream.GetCurrentStreamOffset();
    VorskFile::MemoryBuffer& buffer = *m_TextBuffer;
    buffer.Clear();
    stream.FetchIntoTo(m_TextBuffer, std::string_view(&TAG_BEGIN, 1), nullptr, true, false);
    const bool isSpace = BeautifyString(buffer);
    const std::uint32_t size = buffer.Size();
    if (size == 0 || (m_EndsWithSpace && isSpace))
        return;
    NodeRef block = NewNode(ORPHAN_TEXT_NAME, KT::KW_TEXT);
    block->OffsetFromSource = offset;
    block->RawSize = stream.GetCurrentStreamOffset() - offset;
    block->Text = m_Tree.m_StringStore.AddBuffer(buffer, size <= SHARED_TEXT_LENGTH);
    block->TextSize = size;
    AppendTextBlock(children, std::move(block), size);
}

bool HtmlDocParser::HandleSkip(const KeywordInfo& keyword)
{
    VorskFile::BinaryStreamParser& stream = *m_StreamParser;
    const std::string& close = keyword.CloseTag;
    const bool endsWithTagEnd = !close.empty() && close.back() == TAG_END;
    // The close form less a final '>'.
    const std::string_view prefix = std::string_view(close).substr(0, close.size() - (endsWithTagEnd ? 1 : 0));

    // A comment or processing instruction may already end inside the tag
    // text: "<!-- a > b -->" is fetched as its text up to the last '>'.
    std::string_view tagText = KeywordText();
    if (stream.GetKeywordLen() == VorskFile::BinaryStreamParser::KEYWORD_SIZE && stream.GetUnsavedDataLen() != 0) {
        // The tag was longer than the keyword buffer: its end is in the tail.
        tagText = std::string_view(stream.GetUnsavedData(), stream.GetUnsavedDataLen());
        if (tagText.size() <= close.size())
            return true;
    }
    if (endsWithTagEnd && tagText.size() >= prefix.size() && EqualNoCase(tagText.substr(tagText.size() - prefix.size()), prefix))
        return true;

    if (!endsWithTagEnd) {
        // Up to and through the close form; the stream then rests on the
        // character after it, normally the '>' of the end tag.
        return stream.FetchBeyond(close, false);
    }
    // A close form ending with '>' ("-->", "%>", ">"): find a '>' preceded
    // by the rest of the form and rest on it.
    for (;;) {
        if (!stream.FetchTo(TAG_END, true))
            return false;
        const std::string_view head = KeywordText();
        // The tail belongs to this fetch only when it overflowed the keyword.
        const std::string_view tail = head.size() == VorskFile::BinaryStreamParser::KEYWORD_SIZE
                                          ? std::string_view(stream.GetUnsavedData(), stream.GetUnsavedDataLen())
                                          : std::string_view();
        std::string before;
        if (tail.size() >= prefix.size()) {
            before.assign(tail.substr(tail.size() - prefix.size()));
        } else {
            // The overflow was short, so the keyword and the tail join up.
            const std::size_t fromHead = std::min(prefix.size() - tail.size(), head.size());
            before.assign(head.substr(head.size() - fromHead));
            before.append(tail);
        }
        if (before.size() == prefix.size() && EqualNoCase(before, prefix))
            return true;
        if (!stream.Fetch(1, false, false))
            return false;
    }
}

void HtmlDocParser::EmulateMissingKeyword(NodeRef& node, NodeList& children, const KeywordInfo& keyword)
{
    node = NewNode(keyword.Name.c_str(), keyword.ID);
    children.push_back(node);
}

} // namespace VorskParser
