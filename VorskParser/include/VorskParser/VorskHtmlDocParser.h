#pragma once
// HtmlDocParser: the tolerant, single-pass HTML document parser. It reads a
// page from a binary stream buffer and fills an HtmlDocTree, using an
// HtmlKeywordTable to recognise tags and to decide how they nest. It never
// rejects a page:
// - unrecognised tags are dropped, or kept as text when they hold no tag;
// - missing end tags are implied, missing table rows and cells emulated;
// - an end tag that closes an element other than the innermost closes it,
//   and the elements it cut through are re-opened after it, as long as the
//   re-opening allowance lasts (see REOPEN_ALLOWANCE);
// - past the depth bound an element is not opened (see MAX_OPEN_ELEMENTS);
// - the content of scripts, styles, comments and similar is skipped;
// - tag parameters become node parameters, hidden texts (captions) and the
//   tree's meta data (charset, redirect and base addresses, summary fields,
//   meta name/content pairs).
//
// Every element node holds, in order: the hidden-text nodes of its
// parameters, the text that follows its open tag, then each child element
// followed by the text that follows that child.
//
// Use: create a tree for the page's charset, a parser over the page's
// buffer, call Parse once, destroy the parser, read the tree. The buffer,
// the table and the tree must outlive the parser. Only errors of the buffer,
// exhausted memory and ParserInvalidEncodingException (meta data to decode
// while the tree's charset is unsupported) reach the caller; the nodes built
// so far stay in the tree. A parser is used by one thread at a time.

#include <VorskParser/VorskParserExport.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskParser/VorskHtmlDocTree.h>
#include <VorskParser/VorskHtmlKeywordTable.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace VorskFile {
class BinaryStreamParser;
class MemoryBuffer;
} // namespace VorskFile

namespace VorskParser {

class VORSKPARSER_EXPORT HtmlDocParser {
public:
    // What RecursiveParse tells its caller.
    enum ParseCode : std::uint32_t {
        PARSE_UNCLOSED = 0,     // ended without a close decision (data end, or a mis-nested end tag)
        PARSE_CLOSED = 1,       // closed by its own close form; the stream rests on its '>'
        PARSE_LEAF = 2,         // a leaf tag or a parameter-only tag; the stream rests on its '>'
        PARSE_SKIPPED = 3,      // a skip-content element; the stream rests after its close form
        PARSE_TEXT = 4,         // the tag text was kept as text or dropped; the stream rests on its '>'
        PARSE_PENDING_TAG = 5,  // the keyword buffer holds a tag the caller must process next
        PARSE_END_OF_DATA = 99, // the input ended
    };

    // The depth bound: once more than this many elements are open, a start
    // tag in the innermost one neither opens an element nor closes the
    // innermost (as a row in a cell would): it makes an element node
    // without content in the innermost element (its parameters' hidden
    // texts and links, and its white space, kept), and the text after it,
    // up to the next tag, is the innermost element's. The end tag of an
    // element left unopened is dropped: an end tag matches one of those,
    // of its kind, before any open element. Nor is a missing row or cell
    // emulated there. So the tree's element nodes are at most
    // MAX_OPEN_ELEMENTS + 2 levels deep, the parse's recursion as deep, and
    // every text of the page is kept, in order, however deep its markup
    // nests.
    static constexpr std::uint32_t MAX_OPEN_ELEMENTS = 128;

    // Elements re-opened after mis-nested end tags are the only nodes made
    // without reading input, and one end tag may re-open dozens: a hostile
    // page of such tags would build millions of nodes from a megabyte. So a
    // parse re-opens at most REOPEN_ALLOWANCE elements plus one for every
    // REOPEN_BYTES bytes read so far. Real pages stay far below (the worst of
    // thousands re-opens one element per 500 bytes, never more than one per
    // 128 bytes read up to any point) and build the trees they always built;
    // past the allowance an end tag closes the elements it cuts through, the
    // outermost ones re-opened while the allowance lasts, and the text reads
    // on. The tree then holds at most a small constant number of nodes per
    // byte of input, whatever the markup.
    static constexpr std::uint32_t REOPEN_ALLOWANCE = 1024;
    static constexpr std::uint32_t REOPEN_BYTES = 8;

    HtmlDocParser(Vorsk::BinaryStreamBuf& input, const HtmlKeywordTable& table, HtmlDocTree& tree);
    ~HtmlDocParser();
    HtmlDocParser(const HtmlDocParser&) = delete;
    HtmlDocParser& operator=(const HtmlDocParser&) = delete;

    // Parses the whole input into the tree, under a new master node. False
    // only when the depth bound left elements unopened (their texts are in
    // the tree all the same). May run again: each run reads the input from
    // its start.
    bool Parse();

    // Removes every NUL byte of `text`, keeping the order of the others.
    static void SkipNullsInplace(std::string& text);

    // The elements that the last Parse closed without re-opening them,
    // because the re-opening allowance was spent: 0 for real pages.
    std::uint64_t GetElementsNotReopened() const { return m_NotReopened; }

    // The start tags that the last Parse did not open, past the depth
    // bound: 0 for real pages.
    std::uint64_t GetElementsNotOpened() const { return m_NotOpened; }

private:
    using KeywordInfo = HtmlKeywordTable::KeywordInfo;
    using KeywordRef = HtmlKeywordTable::KeywordRef;
    using NodeRef = HtmlDocTree::NodeRef;
    using NodeList = HtmlDocTree::NodeList;

    // ---- Structure ----
    void PrepareParser();
    ParseCode RecursiveParse(NodeList& children, const KeywordInfo* emulate);
    ParseCode HandleUnrecognisedTag(NodeList& children);
    std::size_t ReopenableCount(std::size_t cut) const;
    bool AddTreeNode(NodeRef& node, NodeList& children, const KeywordInfo& keyword, bool continuation);
    void AddElementNode(NodeList& children, const KeywordInfo& keyword);
    bool IsTooDeep() const;
    void NoteNotOpened(const KeywordInfo& keyword);
    bool IsEndTagOfNotOpened(std::string_view text);
    void GetOrphanText(NodeList& children);
    bool HandleSkip(const KeywordInfo& keyword);
    void EmulateMissingKeyword(NodeRef& node, NodeList& children, const KeywordInfo& keyword);
    NodeRef NewNode(const char* tagName, std::uint32_t id) const;
    void AppendTextBlock(NodeList& children, NodeRef&& block, std::uint32_t size);
    std::string_view KeywordText() const;
    void SetKeywordText(std::string_view text);

    // ---- Parameters, meta data and text clean-up ----
    void ParseParam(const KeywordInfo& keyword, NodeList& children, HtmlDocTree::HtmlTreeNode* node) const;
    bool IsParamFound(std::string_view text, std::size_t& position, std::string_view name) const;
    bool ExtractValue(std::string_view text, std::size_t& position, std::string& value) const;
    void ParseMetaInfo(std::string_view text) const;
    void RepairEmbeddedTags(const KeywordInfo& keyword);
    bool WipeEmbeddedTag(std::string& text) const;
    bool BeautifyString(VorskFile::MemoryBuffer& buffer) const;

    const HtmlKeywordTable& m_KeywordTable;
    HtmlDocTree& m_Tree;
    std::vector<KeywordRef> m_OpenKeywords;
    std::uint32_t m_ResumeIndex = 0;
    std::uint64_t m_Reopened = 0;     // elements re-opened by this parse
    std::uint64_t m_NotReopened = 0;  // elements closed for want of allowance
    std::uint64_t m_NotOpened = 0;    // start tags left unopened past the depth bound
    // The elements left unopened whose end tags are still to come, by kind:
    // at most one entry per keyword of the table.
    struct NotOpenedKind {
        const KeywordInfo* Keyword = nullptr;
        std::uint64_t Count = 0;
    };
    std::vector<NotOpenedKind> m_NotOpenedKinds;
    std::uint32_t m_TagOffset = 0;
    bool m_Replaying = false;
    bool m_Unwinding = false;
    bool m_TitleSeen = false;
    bool m_EndsWithSpace = false;
    std::unique_ptr<VorskFile::BinaryStreamParser> m_StreamParser;
    Vorsk::RefCount<VorskFile::MemoryBuffer> m_TextBuffer;
    // The tree's copies of the names met so far, by the names' addresses
    // (and checked against the name, since a name copied into an emulated
    // keyword may later sit where another one sat): a node's name costs a
    // short comparison instead of a look-up in the tree's string store.
    struct StoredName {
        const char* name = nullptr;
        const char* stored = nullptr;
    };
    static constexpr std::size_t STORED_NAME_SLOTS = 128;
    mutable std::array<StoredName, STORED_NAME_SLOTS> m_StoredNames{};
    // BeautifyString's working strings, kept so that a text block costs no
    // allocation once they have grown.
    mutable std::string m_PieceScratch;
    mutable std::string m_CleanScratch;
    // ParseParam's lower-case forms of the tag and of a parameter's name.
    mutable std::string m_LowerScratch;
    mutable std::string m_NameScratch;
};

} // namespace VorskParser
