/*
 * Maps HTML tag names to NodeTypeEnum values and tells which white space goes before and after the
 * text of a node type. Two constant arrays hold the data; the constructor copies them into m_Names
 * and m_Spacing, and the const query methods only read those. One shared table is built by the
 * first GetInstance call, under a mutex, and published through the atomic ms_pInstance, so later
 * calls take the pointer without locking. A static owner object deletes the table at unload.
 */
#include <VorskParser/VorskHtmlNodeTypeTable.h>

#include <mutex>

namespace VorskNewParser {

namespace {

struct NameRow {
    const char16_t* name;
    NodeTypeEnum type;
};

// Several names may lead to one type: "sub" and "subscript" both give NODE_SUB, "?xml" and
// "?xml:namespace" both give NODE_XML. A type therefore does not always lead back to a single
// name.
constexpr NameRow NODE_NAMES[] = {
    {u"a", NODE_A},
    {u"abbr", NODE_ABBR},
    {u"acronym", NODE_ACRONYM},
    {u"address", NODE_ADDRESS},
    {u"applet", NODE_APPLET},
    {u"area", NODE_AREA},
    {u"asp", NODE_ASP},
    {u"b", NODE_B},
    {u"base", NODE_BASE},
    {u"basefont", NODE_BASEFONT},
    {u"bdo", NODE_BDO},
    {u"big", NODE_BIG},
    {u"blockquote", NODE_BLOCKQUOTE},
    {u"body", NODE_BODY},
    {u"br", NODE_BR},
    {u"button", NODE_BUTTON},
    {u"caption", NODE_CAPTION},
    {u"center", NODE_CENTER},
    {u"cite", NODE_CITE},
    {u"code", NODE_CODE},
    {u"col", NODE_COL},
    {u"colgroup", NODE_COLGROUP},
    {u"!--", NODE_COMMENT},
    {u"dd", NODE_DD},
    {u"del", NODE_DEL},
    {u"dfn", NODE_DFN},
    {u"dir", NODE_DIR},
    {u"div", NODE_DIV},
    {u"dl", NODE_DL},
    {u"!doctype", NODE_DOCTYPE},
    {u"dt", NODE_DT},
    {u"em", NODE_EM},
    {u"embed", NODE_EMBED},
    {u"fieldset", NODE_FIELDSET},
    {u"font", NODE_FONT},
    {u"form", NODE_FORM},
    {u"frame", NODE_FRAME},
    {u"frameset", NODE_FRAMESET},
    {u"h1", NODE_H1},
    {u"h2", NODE_H2},
    {u"h3", NODE_H3},
    {u"h4", NODE_H4},
    {u"h5", NODE_H5},
    {u"h6", NODE_H6},
    {u"head", NODE_HEAD},
    {u"hidden", NODE_HIDDEN},
    {u"hr", NODE_HR},
    {u"html", NODE_HTML},
    {u"i", NODE_I},
    {u"ins", NODE_INS},
    {u"iframe", NODE_IFRAME},
    {u"ilayer", NODE_ILAYER},
    {u"input", NODE_INPUT},
    {u"img", NODE_IMG},
    {u"image", NODE_IMAGE},
    {u"kbd", NODE_KBD},
    {u"label", NODE_LABEL},
    {u"layer", NODE_LAYER},
    {u"legend", NODE_LEGEND},
    {u"li", NODE_LI},
    {u"link", NODE_LINK},
    {u"listing", NODE_LISTING},
    {u"map", NODE_MAP},
    {u"marquee", NODE_MARQUEE},
    {u"menu", NODE_MENU},
    {u"meta", NODE_META},
    {u"nobr", NODE_NOBR},
    {u"noembed", NODE_NOEMBED},
    {u"noindex", NODE_NOINDEX},
    {u"noframes", NODE_NOFRAMES},
    {u"nolayer", NODE_NOLAYER},
    {u"noscript", NODE_NOSCRIPT},
    {u"object", NODE_OBJECT},
    {u"ol", NODE_OL},
    {u"option", NODE_OPTION},
    {u"p", NODE_P},
    {u"param", NODE_PARAM},
    {u"plaintext", NODE_PLAINTEXT},
    {u"pre", NODE_PRE},
    {u"s", NODE_S},
    {u"script", NODE_SCRIPT},
    {u"select", NODE_SELECT},
    {u"small", NODE_SMALL},
    {u"span", NODE_SPAN},
    {u"spacer", NODE_SPACER},
    {u"strike", NODE_STRIKE},
    {u"strong", NODE_STRONG},
    {u"style", NODE_STYLE},
    {u"sub", NODE_SUB},
    {u"subscript", NODE_SUB},
    {u"sup", NODE_SUP},
    {u"superscript", NODE_SUP},
    {u"table", NODE_TABLE},
    {u"tbody", NODE_TBODY},
    {u"td", NODE_TD},
    {u"textarea", NODE_TEXTAREA},
    {u"tfoot", NODE_TFOOT},
    {u"th", NODE_TH},
    {u"thead", NODE_THEAD},
    {u"title", NODE_TITLE},
    {u"tr", NODE_TR},
    {u"tt", NODE_TT},
    {u"u", NODE_U},
    {u"ul", NODE_UL},
    {u"var", NODE_VAR},
    {u"xhtml", NODE_XHTML},
    {u"?xml", NODE_XML},
    {u"?xml:namespace", NODE_XML},
    {u"xmlcomment", NODE_XMLCOMMENT},
    {u"xmp", NODE_XMP},
};

struct SpacingRow {
    NodeTypeEnum type;
    const char16_t* before;
    const char16_t* after;
};

// The first string becomes the prefix of its type and the second the postfix. A row counts even if
// one side is empty: NODE_TD has nothing before it and a line break after it.
constexpr SpacingRow SPACING[] = {
    {NODE_ADDRESS, u"\n", u""},
    {NODE_BLOCKQUOTE, u"\n\n\t", u"\n\n"},
    {NODE_BR, u"\n", u""},
    {NODE_CENTER, u"\n\t", u"\n"},
    {NODE_DD, u"\n\t", u""},
    {NODE_DIR, u"\n\n\t", u"\n\n"},
    {NODE_DIV, u"\n", u"\n"},
    {NODE_DL, u"\n\n", u"\n\n"},
    {NODE_DT, u"\n", u""},
    {NODE_FORM, u"\n\n", u"\n\n"},
    {NODE_H1, u"\n\n", u"\n\n"},
    {NODE_H2, u"\n\n", u"\n\n"},
    {NODE_H3, u"\n\n", u"\n\n"},
    {NODE_H4, u"\n\n", u"\n\n"},
    {NODE_H5, u"\n\n", u"\n\n"},
    {NODE_H6, u"\n\n", u"\n\n"},
    {NODE_HR, u"\n\n", u""},
    {NODE_IMG, u" ", u""},
    {NODE_LI, u"\n\t", u""},
    {NODE_LISTING, u"\n\n", u"\n\n"},
    {NODE_MARQUEE, u"\n\t", u"\n"},
    {NODE_MENU, u"\n\n\t", u"\n\n"},
    {NODE_OL, u"\n\n\t", u"\n\n"},
    {NODE_OPTION, u"\t", u"\n"},
    {NODE_P, u"\n\n", u"\n"},
    {NODE_PRE, u"\n\n", u"\n\n"},
    {NODE_SELECT, u"\n\n", u"\n\n"},
    {NODE_TABLE, u"\n", u"\n"},
    {NODE_TBODY, u"\n", u"\n"},
    {NODE_TD, u"", u"\n"},
    {NODE_TFOOT, u"\n", u"\n"},
    {NODE_THEAD, u"\n", u"\n"},
    {NODE_TR, u"\n", u"\n"},
    {NODE_UL, u"\n\n\t", u"\n\n"},
    {NODE_XMP, u"\n\n", u"\n\n"},
};

// Sized for the name table from the start.
constexpr std::size_t NAME_BUCKETS = 100;

// The spacing methods return references, so the answer for a type without a row needs an object
// that outlives the call.
const std::u16string EMPTY_SPACES;

// Guards the first build only; the instance is read without it.
std::mutex g_InstanceLock;

} // namespace

std::atomic<HtmlKeywordTable*> HtmlKeywordTable::ms_pInstance{nullptr};

// Destroys the table when the library unloads, so that IsCreated answers
// false afterwards. No thread may use the table then.
struct HtmlKeywordTableOwner {
    // The pointer is cleared before the destructor runs. If no table was built, exchange yields
    // null and delete does nothing.
    ~HtmlKeywordTableOwner() { delete HtmlKeywordTable::ms_pInstance.exchange(nullptr); }
};

namespace {
// Static objects of one source file are destroyed in reverse order of definition, so the table
// goes before EMPTY_SPACES does.
HtmlKeywordTableOwner g_Owner;
} // namespace

bool HtmlKeywordTable::IsCreated()
{
    return ms_pInstance.load(std::memory_order_acquire) != nullptr;
}

// Checks the pointer once without the lock and once under it. Two threads may both see null at
// first; the one that gets the lock second finds the pointer set and builds nothing. The table
// stays owned by this class, so callers must not delete it.
const HtmlKeywordTable* HtmlKeywordTable::GetInstance()
{
    HtmlKeywordTable* instance = ms_pInstance.load(std::memory_order_acquire);
    if (instance != nullptr)
        return instance;
    std::lock_guard<std::mutex> lock(g_InstanceLock);
    // Relaxed order is enough, because the mutex already orders this read after the store of a
    // thread that held it before.
    instance = ms_pInstance.load(std::memory_order_relaxed);
    if (instance == nullptr) {
        instance = new HtmlKeywordTable;
        // The release store pairs with the acquire loads: a thread that sees the pointer also sees
        // the filled containers.
        ms_pInstance.store(instance, std::memory_order_release);
    }
    return instance;
}

HtmlKeywordTable::HtmlKeywordTable() : m_Names(NAME_BUCKETS)
{
    // A name already present keeps its first value.
    for (const NameRow& row : NODE_NAMES)
        m_Names.emplace(row.name, row.type);
    for (const SpacingRow& row : SPACING)
        m_Spacing.emplace(row.type, std::make_pair(std::u16string(row.before), std::u16string(row.after)));
}

HtmlKeywordTable::~HtmlKeywordTable() = default;

NodeTypeEnum HtmlKeywordTable::NodeType(const std::u16string& name) const
{
    const auto found = m_Names.find(name);
    return found == m_Names.end() ? NODE_UNKNOWN : found->second;
}

bool HtmlKeywordTable::IsSpaceTag(NodeTypeEnum type) const
{
    return m_Spacing.find(type) != m_Spacing.end();
}

// Asks about one side only. For NODE_TD the one-argument form answers true, while this one answers
// false for the side before and true for the side after.
bool HtmlKeywordTable::IsSpaceTag(NodeTypeEnum type, bool after) const
{
    const auto found = m_Spacing.find(type);
    if (found == m_Spacing.end())
        return false;
    return !(after ? found->second.second : found->second.first).empty();
}

// The reference points into the table or to EMPTY_SPACES, so it must not be used once the table is
// destroyed.
const std::u16string& HtmlKeywordTable::KeywordPrefixSpaces(NodeTypeEnum type) const
{
    const auto found = m_Spacing.find(type);
    return found == m_Spacing.end() ? EMPTY_SPACES : found->second.first;
}

const std::u16string& HtmlKeywordTable::KeywordPostfixSpaces(NodeTypeEnum type) const
{
    const auto found = m_Spacing.find(type);
    return found == m_Spacing.end() ? EMPTY_SPACES : found->second.second;
}

} // namespace VorskNewParser
