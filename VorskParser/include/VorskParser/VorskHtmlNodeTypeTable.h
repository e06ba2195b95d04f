#pragma once
// The node-type table of the streaming HTML side: lower-case tag names, as
// HtmlStreamParserBaseT::ParseTag gives them, to numeric node types, and
// for the tags that separate words, the white space that belongs before
// and after their text.
//
// The node types are compared with fixed numbers by callers in other
// libraries: they never change. "!--" and "!doctype" are the names that
// ParseTag gives for comments and document type declarations. The tree
// parser's keyword table (a separate table) has identifiers of its own.
//
// The table is a process-wide singleton, built on first use by whichever
// thread gets there first and only read afterwards.

#include <VorskParser/VorskParserExport.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

namespace VorskNewParser {

// 0 for a name the table does not know. An alias shares the number of its
// tag: subscript is NODE_SUB, superscript NODE_SUP, ?xml:namespace NODE_XML.
enum NodeTypeEnum : std::int32_t {
    NODE_UNKNOWN = 0,
    NODE_A = 1,
    NODE_ABBR = 2,
    NODE_ACRONYM = 3,
    NODE_ADDRESS = 4,
    NODE_APPLET = 5,
    NODE_AREA = 6,
    NODE_ASP = 7,
    NODE_B = 8,
    NODE_BASE = 9,
    NODE_BASEFONT = 10,
    NODE_BDO = 11,
    NODE_BIG = 12,
    NODE_BLOCKQUOTE = 13,
    NODE_BODY = 14,
    NODE_BR = 15,
    NODE_BUTTON = 16,
    NODE_CAPTION = 17,
    NODE_CENTER = 18,
    NODE_CITE = 19,
    NODE_CODE = 20,
    NODE_COL = 21,
    NODE_COLGROUP = 22,
    NODE_COMMENT = 23,
    NODE_DD = 24,
    NODE_DEL = 25,
    NODE_DFN = 26,
    NODE_DIR = 27,
    NODE_DIV = 28,
    NODE_DL = 29,
    NODE_DOCTYPE = 30,
    NODE_DT = 31,
    NODE_EM = 32,
    NODE_EMBED = 33,
    NODE_FIELDSET = 34,
    NODE_FONT = 35,
    NODE_FORM = 36,
    NODE_FRAME = 37,
    NODE_FRAMESET = 38,
    NODE_H1 = 39,
    NODE_H2 = 40,
    NODE_H3 = 41,
    NODE_H4 = 42,
    NODE_H5 = 43,
    NODE_H6 = 44,
    NODE_HEAD = 45,
    NODE_HIDDEN = 46,
    NODE_HR = 47,
    NODE_HTML = 48,
    NODE_I = 49,
    NODE_INS = 50,
    NODE_IFRAME = 51,
    NODE_ILAYER = 52,
    NODE_INPUT = 53,
    NODE_IMG = 54,
    NODE_IMAGE = 55,
    NODE_KBD = 56,
    NODE_LABEL = 57,
    NODE_LAYER = 58,
    NODE_LEGEND = 59,
    NODE_LI = 60,
    NODE_LINK = 61,
    NODE_LISTING = 62,
    NODE_MAP = 63,
    NODE_MARQUEE = 64,
    NODE_MENU = 65,
    NODE_META = 66,
    NODE_NOBR = 67,
    NODE_NOEMBED = 68,
    NODE_NOINDEX = 69,
    NODE_NOFRAMES = 70,
    NODE_NOLAYER = 71,
    NODE_NOSCRIPT = 72,
    NODE_OBJECT = 73,
    NODE_OL = 74,
    NODE_OPTION = 75,
    NODE_P = 76,
    NODE_PARAM = 77,
    NODE_PLAINTEXT = 78,
    NODE_PRE = 79,
    NODE_S = 80,
    NODE_SCRIPT = 81,
    NODE_SELECT = 82,
    NODE_SMALL = 83,
    NODE_SPAN = 84,
    NODE_SPACER = 85,
    NODE_STRIKE = 86,
    NODE_STRONG = 87,
    NODE_STYLE = 88,
    NODE_SUB = 89,
    NODE_SUP = 90,
    NODE_TABLE = 91,
    NODE_TBODY = 92,
    NODE_TD = 93,
    NODE_TEXTAREA = 94,
    NODE_TFOOT = 95,
    NODE_TH = 96,
    NODE_THEAD = 97,
    NODE_TITLE = 98,
    NODE_TR = 99,
    NODE_TT = 100,
    NODE_U = 101,
    NODE_UL = 102,
    NODE_VAR = 103,
    NODE_XHTML = 104,
    NODE_XML = 105,
    NODE_XMLCOMMENT = 106,
    NODE_XMP = 107,
};

class VORSKPARSER_EXPORT HtmlKeywordTable {
public:
    static bool IsCreated();
    // The table, built on first use. Never null.
    static const HtmlKeywordTable* GetInstance();

    // The node type of a lower-case tag name; exact and case-sensitive, so
    // "IMG" is NODE_UNKNOWN.
    NodeTypeEnum NodeType(const std::u16string& name) const;

    // Whether the type separates words (has spacing texts).
    bool IsSpaceTag(NodeTypeEnum type) const;
    // Whether the type's text after (`after`) or before its element is not
    // empty.
    bool IsSpaceTag(NodeTypeEnum type, bool after) const;
    // The white space (line feeds, tabs, a space) to put before and after
    // the element's text; empty for a type without spacing.
    const std::u16string& KeywordPrefixSpaces(NodeTypeEnum type) const;
    const std::u16string& KeywordPostfixSpaces(NodeTypeEnum type) const;

    HtmlKeywordTable(const HtmlKeywordTable&) = delete;
    HtmlKeywordTable& operator=(const HtmlKeywordTable&) = delete;

private:
    HtmlKeywordTable();
    ~HtmlKeywordTable();
    friend struct HtmlKeywordTableOwner;

    std::unordered_map<std::u16string, NodeTypeEnum> m_Names;
    std::map<NodeTypeEnum, std::pair<std::u16string, std::u16string>> m_Spacing;

    static std::atomic<HtmlKeywordTable*> ms_pInstance;
};

} // namespace VorskNewParser
