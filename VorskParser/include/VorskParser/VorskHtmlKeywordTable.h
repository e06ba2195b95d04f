#pragma once
// HtmlKeywordTable: the HTML tags that the tolerant document parser
// recognises (HtmlDocParser), and the tag knowledge that the parser, the
// document tree and the HTML converter share.
//
// A table object holds one shared KeywordInfo record per tag form of one of
// three row tables, reachable by its open form ("<td") and by its keyword
// id. It is filled by its constructor and only read afterwards, so any
// number of threads may share it.
//
// The class-wide knowledge (the table-nesting rule of CompareKeywords, the
// space tags with the whitespace they stand for, the parameter descriptions
// and the list of every known HTML tag name) is constant data or built once
// per process on first use, thread-safely, and never changed afterwards.
//
// An id word carries a keyword id in its low byte and NodeAtt / HiddenAtt
// bits above it.

#include <VorskParser/VorskParserExport.h>

#include <VorskBase/VorskRefCount.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VorskParser {

class VORSKPARSER_EXPORT HtmlKeywordTable {
public:
    // Keyword ids (the low byte of an id word). 30, 37, 52 and 71 are unused.
    enum KeywordID : std::uint32_t {
        KW_TITLE = 0,
        KW_ADDRESS = 1,
        KW_STYLE = 2,
        KW_TBODY = 3,
        KW_IFRAME = 4,
        KW_DIV = 5,
        KW_BIG = 6,
        KW_CITE = 7,
        KW_COMMENT = 8,
        KW_TFOOT = 9,
        KW_LINK = 10,
        KW_OL = 11,
        KW_H1 = 12,
        KW_DFN = 13,
        KW_BASE = 14,
        KW_TR = 15,
        KW_SELECT = 16,
        KW_UL = 17,
        KW_H2 = 18,
        KW_VAR = 19,
        KW_FRAME = 20,
        KW_TH = 21,
        KW_P = 22,
        KW_LI = 23,
        KW_IMG = 24,
        KW_U = 25,
        KW_FORM = 26,
        KW_TD = 27,
        KW_BR = 28,
        KW_STRONG = 29,
        KW_A = 31,
        KW_AREA = 32,
        KW_CENTER = 33,
        KW_I = 34,
        KW_SCRIPT = 35,
        KW_B = 36,
        KW_STRIKE = 38,
        KW_THEAD = 39,
        KW_H3 = 40,
        KW_APPLET = 41,
        KW_H4 = 42,
        KW_BDO = 43,
        KW_H5 = 44,
        KW_DEL = 45,
        KW_H6 = 46,
        KW_OBJECT = 47,
        KW_S = 48,
        KW_HR = 49,
        KW_TABLE = 50,
        KW_EM = 51,
        KW_MENU = 53,
        KW_PRE = 54,
        KW_META = 55,
        KW_NOFRAMES = 56,
        KW_XML = 57,
        KW_ASP = 58,
        KW_SUP = 59,
        KW_SUB = 60,
        KW_BLOCKQUOTE = 61,
        KW_DIR = 62,
        KW_DT = 63,
        KW_DL = 64,
        KW_DD = 65,
        KW_LISTING = 66,
        KW_MARQUEE = 67,
        KW_XMP = 68,
        KW_OPTION = 69,
        KW_MARIVELLCHANGES = 70,
        KW_HIDDEN_TEXT = 72, // hidden-text nodes of the document tree
        KW_TEXT = 73,        // text blocks of the document tree
        KW_NONE = 255,       // the tree's master node; fallback of FindParamInfo
    };

    // Bits of an id word above the keyword id.
    enum NodeAtt : std::uint32_t {
        ATT_TITLE = 0x100,
        ATT_BIG = 0x200,
        ATT_BOLD = 0x400,
        ATT_ITALIC = 0x800,
        ATT_UNDERLINE = 0x1000,
        ATT_LINK = 0x40000, // a tree node that received a link parameter
        ATT_ALL = 0xFFFFFFFF,
    };

    // Bits of a hidden-text node's id word.
    enum HiddenAtt : std::uint32_t {
        HIDDEN_CAPTION = 0x10000,
        HIDDEN_KEYWORDS = 0x20000,
    };

    // Id words combine a keyword id with attribute bits.
    friend constexpr std::uint32_t operator|(KeywordID id, NodeAtt bits) { return std::uint32_t{id} | bits; }
    friend constexpr std::uint32_t operator|(KeywordID id, HiddenAtt bits) { return std::uint32_t{id} | bits; }
    friend constexpr std::uint32_t operator|(NodeAtt a, NodeAtt b) { return std::uint32_t{a} | b; }

    // The row table a table object is filled from; any other value gives an
    // empty table.
    enum PrtType : std::int32_t {
        DEFAULT_PRT = 0,
        NOTAG_PRT = 1,
        CHANGEDETECTOR_PRT = 2,
    };

    // How a tag token met while an element is open relates to it.
    enum CmpResult : std::int32_t {
        CMP_NONE = 0,    // no effect on the element
        CMP_NESTED = 1,  // table structure that belongs inside it (an end tag: not stray)
        CMP_CLOSE = 2,   // ends the element
        CMP_IMPLIED = 3, // an element must be inserted first (its open form is returned)
    };

    // Flag bits of a row.
    enum KeywordFlags : std::uint32_t {
        FLAG_CONTAINER = 0x1,
        FLAG_HAS_PARAMS = 0x2,
        FLAG_TABLE_CONTAINER = 0x4,
        FLAG_LEAF = 0x8,
        FLAG_PREFORMATTED = 0x10,
        FLAG_TABLE = 0x20,
        FLAG_SKIP_CONTENT = 0x40,
        FLAG_EMBEDS_TAGS = 0x80,
        FLAG_TABLE_CHILD = 0x100,
        FLAG_COLLECT_META = 0x200,
    };

    // What a parameter's value is used for (ParamInfo::Usage).
    enum ParamUsage : std::uint32_t {
        PARAM_LINK = 1,
        PARAM_CAPTION = 2,
        PARAM_CHARSET = 4,
        PARAM_REDIRECT = 8,
        PARAM_AUTHOR = 16,
        PARAM_KEYWORDS = 32,
        PARAM_SUBJECT = 64,
        PARAM_BASE = 128,
    };

    // One row of a static row table.
    struct staticKeywordInfo {
        const char* OpenTag;
        const char* Name;
        const char* CloseTag;
        std::uint32_t ID; // keyword id | NodeAtt bits
        std::uint32_t Flags;
    };

    // The record of one tag form; its strings are lower case. Never changed
    // once its table is filled.
    struct KeywordInfo {
        std::string OpenTag;
        std::string CloseTag;
        std::string Name;
        std::uint32_t ID = KW_NONE;
        bool IsContainer = false;
        bool HasParams = false;
        bool TableContainer = false;
        bool IsLeaf = false;
        bool SkipContent = false;
        bool Preformatted = false;
        bool IsTable = false;
        bool EmbedsTags = false;
        bool IsTableChild = false;
        bool CollectMeta = false;
    };
    using KeywordRef = Vorsk::RefCount<KeywordInfo>;

    // A parameter of a tag that the parser reads: lower-case name, usage
    // bits, and the kind of hidden text it makes (0 for none).
    struct ParamInfo {
        std::string Name;
        std::uint32_t Usage = 0;
        std::uint32_t Hidden = 0;
    };
    using ParamInfoList = std::vector<ParamInfo>;

    // Keyword id to the whitespace a space tag stands for: prefix, postfix.
    using KeywordSpacesMap = std::map<KeywordID, std::pair<std::u16string, std::u16string>>;

    static const staticKeywordInfo m_sDEFAULT_PRT[];
    static const std::uint32_t m_sDEFAULT_SIZE;
    static const staticKeywordInfo m_sNOTAG_PRT[];
    static const std::uint32_t m_sNOTAG_SIZE;
    static const staticKeywordInfo m_sCHANGEDETECTOR_PRT[];
    static const std::uint32_t m_sCHANGEDETECTOR_SIZE;
    // Every HTML tag name IsHtmlKeyword knows, lower case.
    static const char* const m_sALL_TAG_LIST[];
    static const std::uint32_t m_sALL_TAG_LIST_SIZE;
    static constexpr const char* m_sMASTER_TABLE_TAG = "<table";

    explicit HtmlKeywordTable(PrtType type);
    ~HtmlKeywordTable();
    HtmlKeywordTable(const HtmlKeywordTable&) = delete;
    HtmlKeywordTable& operator=(const HtmlKeywordTable&) = delete;

    // The record of a tag text as it occurs in a page: an open form in any
    // letter case, possibly followed by blanks and attributes, or "<!--"
    // directly followed by comment text. `out` is emptied first.
    bool ValidateKeyword(const char* text, std::uint32_t length, KeywordRef& out) const;
    // The record of a keyword id; an id word with attribute bits is not found.
    bool FindKeywordInfo(KeywordID id, KeywordRef& out) const;
    // The record of an exact lower-case open form ("<td").
    bool FindKeywordInfo(const std::string& openTag, KeywordRef& out) const;

    // Whether the text names a known HTML tag: "<" or "/" first is skipped;
    // up to the first blank or '>' a prefix of a known name counts, and
    // without such a delimiter the rest must equal a name in full when a
    // character was skipped (a prefix counts otherwise).
    static bool IsHtmlKeyword(std::string_view text);
    static bool IsKeywordID(const KeywordInfo& record, KeywordID id) { return (record.ID & 0xFF) == id; }

    // The table-nesting rule: how the tag token `text` relates to the open
    // element `current`. For CMP_IMPLIED the open form of the element to
    // insert is written to `*implied` when it is not null.
    static CmpResult CompareKeywords(const char* text, std::uint32_t length, const KeywordInfo& current,
                                     std::string* implied);

    // Whether the keyword id (not an id word) stands for whitespace.
    static bool IsSpaceTag(const KeywordID& id);
    // The whitespace before and after a space tag; empty for other ids.
    static const std::u16string& KeywordPrefixSpaces(const KeywordID& id);
    static const std::u16string& KeywordPostfixSpaces(const KeywordID& id);
    static const KeywordSpacesMap& SpacesMap();

    // The parameters the parser reads for a keyword id (pass the low byte of
    // an id word); the empty list for ids without any.
    static const ParamInfoList& FindParamInfo(KeywordID id);

private:
    bool FillKeywordTable(const staticKeywordInfo* rows, std::uint32_t count);

    // Ordered by plain byte comparison; looked up with string views.
    std::map<std::string, KeywordRef, std::less<>> m_OpenTags;
    std::map<std::uint32_t, KeywordRef> m_Ids;
};

} // namespace VorskParser
