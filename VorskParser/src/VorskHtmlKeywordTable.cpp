#include <VorskParser/VorskHtmlKeywordTable.h>

#include <VorskBase/VorskString.h>
#include "VorskAsciiText.h"

#include <algorithm>
#include <cstring>

namespace VorskParser {

using KT = HtmlKeywordTable;

namespace {

// Flag words of the rows.
constexpr std::uint32_t F_CONTAINER = KT::FLAG_CONTAINER;                                // 1
constexpr std::uint32_t F_PARAMS = KT::FLAG_HAS_PARAMS;                                  // 2
constexpr std::uint32_t F_LEAF = KT::FLAG_LEAF;                                          // 8
constexpr std::uint32_t F_SKIP = KT::FLAG_SKIP_CONTENT | KT::FLAG_CONTAINER;             // 65
constexpr std::uint32_t F_PRE = KT::FLAG_CONTAINER | KT::FLAG_TABLE_CONTAINER | KT::FLAG_PREFORMATTED; // 21
constexpr std::uint32_t F_FORM = KT::FLAG_CONTAINER | KT::FLAG_TABLE_CONTAINER;          // 5
constexpr std::uint32_t F_TABLE = KT::FLAG_CONTAINER | KT::FLAG_TABLE_CONTAINER | KT::FLAG_TABLE; // 37
constexpr std::uint32_t F_TABLE_PART = KT::FLAG_TABLE_CONTAINER | KT::FLAG_TABLE_CHILD;  // 260
constexpr std::uint32_t F_CELL = KT::FLAG_TABLE_CHILD;                                   // 256
constexpr std::uint32_t F_META = KT::FLAG_HAS_PARAMS | KT::FLAG_EMBEDS_TAGS | KT::FLAG_COLLECT_META; // 642
constexpr std::uint32_t F_META_NOTAG = KT::FLAG_HAS_PARAMS | KT::FLAG_EMBEDS_TAGS;       // 130

// The characters that end a tag name.
bool IsNameEnd(char c)
{
    return c == '\r' || c == '\n' || c == '>' || c == ' ' || c == '\t';
}

// A table level of the nesting rule: the depth of a table-structure tag,
// and the parent a cell needs.
struct TableLevel {
    const char* Key;
    std::uint32_t Level;
    bool NeedsParent;
    const char* ImpliedParent;
};

constexpr TableLevel TABLE_LEVELS[] = {
    {"table", 0, false, ""}, {"thead", 1, false, ""}, {"tbody", 1, false, ""}, {"tfoot", 1, false, ""},
    {"tr", 2, false, ""},    {"th", 3, true, "<tr"},  {"td", 3, true, "<tr"},
};

const TableLevel* FindTableLevel(std::string_view name)
{
    for (const TableLevel& level : TABLE_LEVELS) {
        if (name == level.Key)
            return &level;
    }
    return nullptr;
}

KT::KeywordSpacesMap BuildSpacesMap()
{
    const std::u16string lf = u"\n";
    const std::u16string lf2 = u"\n\n";
    const std::u16string lf2Tab = u"\n\n\t";
    const std::u16string lfTab = u"\n\t";
    const std::u16string tab = u"\t";
    const std::u16string none;
    return KT::KeywordSpacesMap{
        {KT::KW_ADDRESS, {lf, none}},      {KT::KW_TBODY, {lf, lf}},          {KT::KW_DIV, {lf, lf}},
        {KT::KW_TFOOT, {lf, lf}},          {KT::KW_OL, {lf2Tab, lf2}},        {KT::KW_H1, {lf2, lf2}},
        {KT::KW_TR, {lf, lf}},             {KT::KW_SELECT, {lf2, lf2}},       {KT::KW_UL, {lf2Tab, lf2}},
        {KT::KW_H2, {lf2, lf2}},           {KT::KW_P, {lf2, lf}},             {KT::KW_LI, {lfTab, none}},
        {KT::KW_FORM, {lf2, lf2}},         {KT::KW_TD, {none, lf}},           {KT::KW_BR, {lf, none}},
        {KT::KW_CENTER, {lfTab, lf}},      {KT::KW_THEAD, {lf, lf}},          {KT::KW_H3, {lf2, lf2}},
        {KT::KW_H4, {lf2, lf2}},           {KT::KW_H5, {lf2, lf2}},           {KT::KW_H6, {lf2, lf2}},
        {KT::KW_HR, {lf2, none}},          {KT::KW_TABLE, {lf, lf}},          {KT::KW_MENU, {lf2Tab, lf2}},
        {KT::KW_PRE, {lf2, lf2}},          {KT::KW_BLOCKQUOTE, {lf2Tab, lf2}}, {KT::KW_DIR, {lf2Tab, lf2}},
        {KT::KW_DT, {lf, none}},           {KT::KW_DL, {lf2, lf2}},           {KT::KW_DD, {lfTab, none}},
        {KT::KW_LISTING, {lf2, lf2}},      {KT::KW_MARQUEE, {lfTab, lf}},     {KT::KW_XMP, {lf2, lf2}},
        {KT::KW_OPTION, {tab, lf}},
    };
}

using ParamMap = std::map<std::uint32_t, KT::ParamInfoList>;

ParamMap BuildParamMap()
{
    constexpr std::uint32_t CAPTION = KT::HIDDEN_CAPTION;
    constexpr std::uint32_t KEYWORDS = KT::HIDDEN_KEYWORDS;
    ParamMap map;
    map[KT::KW_NONE] = {};
    map[KT::KW_A] = {{"href", KT::PARAM_LINK, 0}, {"alt", KT::PARAM_CAPTION, CAPTION}, {"name", 0, 0}, {"class", 0, 0}};
    map[KT::KW_FRAME] = {{"src", KT::PARAM_LINK, 0}, {"name", KT::PARAM_CAPTION, CAPTION}};
    map[KT::KW_IFRAME] = {{"src", KT::PARAM_LINK, 0}, {"name", KT::PARAM_CAPTION, CAPTION}};
    map[KT::KW_IMG] = {{"alt", KT::PARAM_CAPTION, CAPTION}, {"src", 0, 0}};
    map[KT::KW_BASE] = {{"href", KT::PARAM_BASE, 0}};
    map[KT::KW_FORM] = {{"action", KT::PARAM_LINK, 0}};
    map[KT::KW_AREA] = {{"href", KT::PARAM_LINK, 0}};
    map[KT::KW_LINK] = {{"href", KT::PARAM_LINK, 0}, {"title", KT::PARAM_CAPTION, CAPTION}};
    map[KT::KW_META] = {
        {"charset", KT::PARAM_CHARSET, 0},
        {"url", KT::PARAM_REDIRECT | KT::PARAM_LINK, 0},
        {"author", KT::PARAM_AUTHOR, 0},
        {"creator", KT::PARAM_AUTHOR, 0},
        {"dc.author", KT::PARAM_AUTHOR, 0},
        {"dc.creator", KT::PARAM_AUTHOR, 0},
        {"subject", KT::PARAM_SUBJECT, 0},
        {"dc.subject", KT::PARAM_SUBJECT, 0},
        {"keywords", KT::PARAM_KEYWORDS, KEYWORDS},
        {"dc.keywords", KT::PARAM_KEYWORDS, KEYWORDS},
    };
    map[KT::KW_TD] = {{"rowspan", 0, 0}, {"colspan", 0, 0}};
    map[KT::KW_TR] = {{"rowspan", 0, 0}, {"colspan", 0, 0}};
    return map;
}

} // namespace

// ---- Row tables -------------------------------------------------------------

const KT::staticKeywordInfo KT::m_sDEFAULT_PRT[] = {
    {"<title", "title", "</title", KW_TITLE | ATT_TITLE, F_CONTAINER},
    {"<pre", "pre", "</pre", KW_PRE, F_PRE},
    {"<h1", "h1", "</h1", KW_H1 | ATT_BIG, F_CONTAINER},
    {"<h2", "h2", "</h2", KW_H2 | ATT_BIG, F_CONTAINER},
    {"<h3", "h3", "</h3", KW_H3 | ATT_BOLD, F_CONTAINER},
    {"<h4", "h4", "</h4", KW_H4 | ATT_BOLD, F_CONTAINER},
    {"<h5", "h5", "</h5", KW_H5 | ATT_BOLD, F_CONTAINER},
    {"<h6", "h6", "</h6", KW_H6 | ATT_BOLD, F_CONTAINER},
    {"<a", "a", "</a", KW_A | ATT_UNDERLINE, F_CONTAINER},
    {"<img", "img", "</img", KW_IMG | ATT_BIG, 0},
    {"<b", "b", "</b", KW_B | ATT_BOLD, F_CONTAINER},
    {"<big", "big", "</big", KW_BIG | ATT_BIG, F_CONTAINER},
    {"<strong", "strong", "</strong", KW_STRONG | ATT_BOLD, F_CONTAINER},
    {"<i", "i", "</i", KW_I | ATT_ITALIC, F_CONTAINER},
    {"<em", "em", "</em", KW_EM | ATT_ITALIC, F_CONTAINER},
    {"<address", "address", "</address", KW_ADDRESS | ATT_ITALIC, F_CONTAINER},
    {"<cite", "cite", "</cite", KW_CITE | ATT_ITALIC, F_CONTAINER},
    {"<dfn", "dfn", "</dfn", KW_DFN | ATT_ITALIC, F_CONTAINER},
    {"<var", "var", "</var", KW_VAR | ATT_ITALIC, F_CONTAINER},
    {"<u", "u", "</u", KW_U | ATT_UNDERLINE, F_CONTAINER},
    {"<sup", "sup", "</sup", KW_SUP, F_CONTAINER},
    {"<sub", "sub", "</sub", KW_SUB, F_CONTAINER},
    {"<dd", "dd", "</dd", KW_DD, F_CONTAINER},
    {"<dt", "dt", "</dt", KW_DT, F_CONTAINER},
    {"<dl", "dl", "</dl", KW_DL, F_CONTAINER},
    {"<blockquote", "blockquote", "</blockquote", KW_BLOCKQUOTE, F_CONTAINER},
    {"<meta", "meta", ">", KW_META, F_META},
    {"<base", "base", ">", KW_BASE, F_PARAMS},
    {"<frame", "frame", ">", KW_FRAME, 0},
    {"<form", "form", "</form", KW_FORM, F_FORM},
    {"<area", "area", ">", KW_AREA, 0},
    {"<iframe", "iframe", "</iframe", KW_IFRAME, F_CONTAINER},
    {"<link", "link", ">", KW_LINK, 0},
    {"<p", "p", "</p", KW_P, F_LEAF},
    {"</p", "p", "</p", KW_P, F_LEAF},
    {"<br", "br", "</br", KW_BR, F_LEAF},
    {"</br", "br", "</br", KW_BR, F_LEAF},
    {"<hr", "hr", "</hr", KW_HR, F_LEAF},
    {"<table", "table", "</table", KW_TABLE, F_TABLE},
    {"<thead", "thead", "</thead", KW_THEAD | ATT_BIG, F_TABLE_PART},
    {"<tbody", "tbody", "</tbody", KW_TBODY, F_TABLE_PART},
    {"<tfoot", "tfoot", "</tfoot", KW_TFOOT, F_TABLE_PART},
    {"<tr", "tr", "</tr", KW_TR, F_TABLE_PART},
    {"<th", "th", "</th", KW_TH | ATT_BIG, F_CELL},
    {"<td", "td", "</td", KW_TD, F_CELL},
    {"<menu", "menu", "</menu", KW_P, F_LEAF},
    {"<center", "center", "</center", KW_CENTER | ATT_BIG, F_CONTAINER},
    {"<div", "div", "</div", KW_DIV, F_CONTAINER},
    {"<dir", "dir", "</dir", KW_DIR, F_CONTAINER},
    {"<ol", "ol", "</ol", KW_OL, F_CONTAINER},
    {"<ul", "ul", "</ul", KW_UL, F_CONTAINER},
    {"<li", "li", "</li", KW_LI, 0},
    {"<select", "select", "</select", KW_SELECT, F_CONTAINER},
    {"<option", "option", "</option", KW_OPTION, 0},
    {"<%", "asp", "%>", KW_ASP, F_SKIP},
    {"<script", "script", "</script", KW_SCRIPT, F_SKIP},
    {"<strike", "strike", "</strike", KW_STRIKE, F_SKIP},
    {"<style", "style", "</style", KW_STYLE, F_SKIP},
    {"<?xml", "XML", ">", KW_XML, F_SKIP},
    {"<!--", "comment", "-->", KW_COMMENT, F_SKIP},
    {"<applet", "applet", "</applet", KW_APPLET, F_SKIP},
    {"<bdo", "bdo", "</bdo", KW_BDO, F_SKIP},
    {"<del", "del", "</del", KW_DEL, F_SKIP},
    {"<object", "object", "</object", KW_OBJECT, F_SKIP},
    {"<s", "s", "</s", KW_S, F_SKIP},
    {"<noframes", "noframes", "</noframes", KW_NOFRAMES, F_SKIP},
};
const std::uint32_t KT::m_sDEFAULT_SIZE = sizeof(m_sDEFAULT_PRT) / sizeof(m_sDEFAULT_PRT[0]);

const KT::staticKeywordInfo KT::m_sNOTAG_PRT[] = {
    {"<meta", "meta", ">", KW_META, F_META_NOTAG},
    {"<applet", "applet", "</applet", KW_APPLET, F_SKIP},
    {"<bdo", "bdo", "</bdo", KW_BDO, F_SKIP},
    {"<del", "del", "</del", KW_DEL, F_SKIP},
    {"<object", "object", "</object", KW_OBJECT, F_SKIP},
    {"<noframes", "noframes", "</noframes", KW_NOFRAMES, F_SKIP},
    {"<s", "s", "</s", KW_S, F_SKIP},
    {"<script", "script", "</script", KW_SCRIPT, F_SKIP},
    {"<strike", "strike", "</strike", KW_STRIKE, F_SKIP},
    {"<style", "style", "</style", KW_STYLE, F_SKIP},
    {"<?xml", "XML", ">", KW_XML, F_SKIP},
    {"<!--", "comment", "-->", KW_COMMENT, F_SKIP},
};
const std::uint32_t KT::m_sNOTAG_SIZE = sizeof(m_sNOTAG_PRT) / sizeof(m_sNOTAG_PRT[0]);

const KT::staticKeywordInfo KT::m_sCHANGEDETECTOR_PRT[] = {
    {"<title", "title", "</title", KW_TITLE | ATT_TITLE, F_CONTAINER},
    {"<a", "a", "</a", KW_A, F_CONTAINER},
    {"<link", "link", "</link", KW_LINK, F_CONTAINER},
    {"<img", "img", "</img", KW_IMG, 0},
    {"<MarivellChanges", "MarivellChanges", "</MarivellChanges", KW_MARIVELLCHANGES, F_CONTAINER},
    {"<meta", "meta", ">", KW_META, F_META_NOTAG},
    {"<base", "base", ">", KW_BASE, F_PARAMS},
    {"<frame", "frame", ">", KW_FRAME, F_PARAMS},
    {"<form", "form", ">", KW_FORM, F_PARAMS},
    {"<area", "area", ">", KW_AREA, F_PARAMS},
    {"<iframe", "iframe", ">", KW_IFRAME, F_PARAMS},
    {"<p", "p", "</p", KW_P, F_LEAF},
    {"</p", "p", "</p", KW_P, F_LEAF},
    {"<br", "br", "</br", KW_BR, F_LEAF},
    {"</br", "br", "</br", KW_BR, F_LEAF},
    {"<hr", "hr", "</hr", KW_HR, F_LEAF},
    {"<table", "table", "</table", KW_TABLE, F_TABLE},
    {"<thead", "thead", "</thead", KW_THEAD | ATT_BIG, F_TABLE_PART},
    {"<tbody", "tbody", "</tbody", KW_TBODY, F_TABLE_PART},
    {"<tfoot", "tfoot", "</tfoot", KW_TFOOT, F_TABLE_PART},
    {"<tr", "tr", "</tr", KW_TR, F_TABLE_PART},
    {"<th", "th", "</th", KW_TH | ATT_BIG, F_CELL},
    {"<td", "td", "</td", KW_TD, F_CELL},
    {"<menu", "menu", "</menu", KW_P, F_LEAF},
    {"<center", "center", "</center", KW_CENTER | ATT_BIG, F_CONTAINER | F_LEAF},
    {"<div", "div", "</div", KW_DIV, F_CONTAINER | F_LEAF},
    {"<ol", "ol", "</ol", KW_OL, F_CONTAINER | F_LEAF},
    {"<ul", "ul", "</ul", KW_UL, F_CONTAINER | F_LEAF},
    {"<li", "li", "</li", KW_LI, F_LEAF},
    {"<select", "select", "</select", KW_SELECT, F_SKIP},
    {"<option", "option", "</option", KW_OPTION, F_SKIP},
    {"<script", "script", "</script", KW_SCRIPT, F_SKIP},
    {"<strike", "strike", "</strike", KW_STRIKE, F_SKIP},
    {"<style", "style", "</style", KW_STYLE, F_SKIP},
    {"<?xml", "XML", ">", KW_XML, F_SKIP},
    {"<!--", "comment", "-->", KW_COMMENT, F_CONTAINER},
    {"<applet", "applet", "</applet", KW_APPLET, F_SKIP},
    {"<bdo", "bdo", "</bdo", KW_BDO, F_SKIP},
    {"<del", "del", "</del", KW_DEL, F_SKIP},
    {"<object", "object", "</object", KW_OBJECT, F_SKIP},
    {"<s", "s", "</s", KW_S, F_SKIP},
    {"<noframes", "noframes", "</noframes", KW_NOFRAMES, F_SKIP},
};
const std::uint32_t KT::m_sCHANGEDETECTOR_SIZE = sizeof(m_sCHANGEDETECTOR_PRT) / sizeof(m_sCHANGEDETECTOR_PRT[0]);

const char* const KT::m_sALL_TAG_LIST[] = {
    "a",        "acronym",  "address",  "applet",   "area",     "b",        "base",     "basefont",
    "bdo",      "big",      "blockquote", "body",   "br",       "button",   "caption",  "center",
    "cite",     "code",     "col",      "colgroup", "dd",       "del",      "dfn",      "dir",
    "div",      "dl",       "dt",       "em",       "fieldset", "font",     "form",     "frame",
    "frameset", "h1",       "h2",       "h3",       "h4",       "h5",       "h6",       "head",
    "hr",       "html",     "i",        "iframe",   "img",      "input",    "ins",      "isindex",
    "kbd",      "label",    "legend",   "li",       "link",     "map",      "marivellchanges",
    "marivellquery", "menu", "meta",    "noframes", "noscript", "object",   "ol",       "option",
    "p",        "param",    "pre",      "q",        "s",        "samp",     "script",   "select",
    "small",    "span",     "strike",   "strong",   "style",    "sub",      "sup",      "table",
    "tbody",    "td",       "textarea", "tfoot",    "th",       "thead",    "title",    "tr",
    "tt",       "u",        "ul",       "var",
};
const std::uint32_t KT::m_sALL_TAG_LIST_SIZE = sizeof(m_sALL_TAG_LIST) / sizeof(m_sALL_TAG_LIST[0]);

// ---- Table objects --------------------------------------------------------------

HtmlKeywordTable::HtmlKeywordTable(PrtType type)
{
    switch (type) {
    case DEFAULT_PRT:
        FillKeywordTable(m_sDEFAULT_PRT, m_sDEFAULT_SIZE);
        break;
    case NOTAG_PRT:
        FillKeywordTable(m_sNOTAG_PRT, m_sNOTAG_SIZE);
        break;
    case CHANGEDETECTOR_PRT:
        FillKeywordTable(m_sCHANGEDETECTOR_PRT, m_sCHANGEDETECTOR_SIZE);
        break;
    }
}

HtmlKeywordTable::~HtmlKeywordTable()
{
    m_Ids.clear();
    m_OpenTags.clear();
}

bool HtmlKeywordTable::FillKeywordTable(const staticKeywordInfo* rows, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        const staticKeywordInfo& row = rows[i];
        KeywordRef record(new KeywordInfo);
        record->OpenTag = Vorsk::ToLower(row.OpenTag);
        record->Name = Vorsk::ToLower(row.Name);
        record->CloseTag = Vorsk::ToLower(row.CloseTag);
        record->ID = row.ID;
        record->IsContainer = (row.Flags & FLAG_CONTAINER) != 0;
        record->HasParams = (row.Flags & FLAG_HAS_PARAMS) != 0;
        record->TableContainer = (row.Flags & FLAG_TABLE_CONTAINER) != 0;
        record->IsLeaf = (row.Flags & FLAG_LEAF) != 0;
        record->SkipContent = (row.Flags & FLAG_SKIP_CONTENT) != 0;
        record->Preformatted = (row.Flags & FLAG_PREFORMATTED) != 0;
        record->IsTable = (row.Flags & FLAG_TABLE) != 0;
        record->EmbedsTags = (row.Flags & FLAG_EMBEDS_TAGS) != 0;
        record->IsTableChild = (row.Flags & FLAG_TABLE_CHILD) != 0;
        record->CollectMeta = (row.Flags & FLAG_COLLECT_META) != 0;
        // The first row of a key wins.
        m_OpenTags.emplace(record->OpenTag, record);
        m_Ids.emplace(record->ID & 0xFF, record);
    }
    return true;
}

bool HtmlKeywordTable::ValidateKeyword(const char* text, std::uint32_t length, KeywordRef& out) const
{
    out = KeywordRef();
    if (text == nullptr)
        return false;
    // Of the closing forms only "</p" and "</br" are rows.
    if (length >= 2 && text[0] == '<' && text[1] == '/') {
        const bool p = length >= 3 && Ascii::Lower(text[2]) == 'p';
        const bool br = length >= 4 && Ascii::Lower(text[2]) == 'b' && Ascii::Lower(text[3]) == 'r';
        if (!p && !br)
            return false;
    } else if (length < 2 || text[0] != '<') {
        return false;
    }

    constexpr std::uint32_t MAX_TOKEN = 64;
    std::uint32_t tokenLength = 0;
    if (length >= 4 && std::memcmp(text, "<!--", 4) == 0) {
        tokenLength = 4;
    } else {
        while (tokenLength < length && tokenLength < MAX_TOKEN && !IsNameEnd(text[tokenLength]))
            ++tokenLength;
    }
    char token[MAX_TOKEN];
    for (std::uint32_t i = 0; i < tokenLength; ++i)
        token[i] = Ascii::Lower(text[i]);
    const auto found = m_OpenTags.find(std::string_view(token, tokenLength));
    if (found == m_OpenTags.end())
        return false;
    out = found->second;
    return true;
}

bool HtmlKeywordTable::FindKeywordInfo(KeywordID id, KeywordRef& out) const
{
    out = KeywordRef();
    const auto found = m_Ids.find(id);
    if (found == m_Ids.end())
        return false;
    out = found->second;
    return true;
}

bool HtmlKeywordTable::FindKeywordInfo(const std::string& openTag, KeywordRef& out) const
{
    out = KeywordRef();
    const auto found = m_OpenTags.find(openTag);
    if (found == m_OpenTags.end())
        return false;
    out = found->second;
    return true;
}

// ---- Class-wide knowledge -----------------------------------------------------------

bool HtmlKeywordTable::IsHtmlKeyword(std::string_view text)
{
    if (text.empty())
        return false;
    std::string_view rest = text;
    if (rest.front() == '/' || rest.front() == '<')
        rest.remove_prefix(1);
    // A NUL inside the text ends it, as the end of the text does.
    const auto at = [&rest](std::size_t i) { return i < rest.size() ? rest[i] : '\0'; };
    std::size_t n = 0;
    while (n < rest.size() && !IsNameEnd(rest[n]))
        ++n;
    if (n == rest.size())
        n = text.size();
    for (std::uint32_t t = 0; t < m_sALL_TAG_LIST_SIZE; ++t) {
        const char* name = m_sALL_TAG_LIST[t];
        bool equal = true;
        for (std::size_t i = 0; i < n; ++i) {
            const char a = name[i];
            if (a != Ascii::Lower(at(i))) {
                equal = false;
                break;
            }
            if (a == '\0')
                break;
        }
        if (equal)
            return true;
    }
    return false;
}

HtmlKeywordTable::CmpResult HtmlKeywordTable::CompareKeywords(const char* text, std::uint32_t length,
                                                              const KeywordInfo& current, std::string* implied)
{
    if (length <= 1 || text == nullptr)
        return CMP_NONE;

    constexpr std::uint32_t MAX_TOKEN = 64;
    char buffer[MAX_TOKEN];
    std::uint32_t tokenLength = 0;
    const std::uint32_t limit = std::min(length, MAX_TOKEN);
    while (tokenLength < limit) {
        const char c = text[tokenLength];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            break;
        buffer[tokenLength++] = Ascii::Lower(c);
    }
    const std::string_view token(buffer, tokenLength);

    const TableLevel* currentLevel =
        current.OpenTag.empty() ? nullptr : FindTableLevel(std::string_view(current.OpenTag).substr(1));
    const bool isEnd = token.size() >= 2 && token[1] == '/';

    if (token.substr(0, 2) == "</" && currentLevel == nullptr && !current.IsContainer && !current.TableContainer)
        return CMP_CLOSE;
    if (token == current.CloseTag || token == current.OpenTag)
        return CMP_CLOSE;
    if (!current.IsContainer && !current.TableContainer && currentLevel == nullptr)
        return current.EmbedsTags ? CMP_NONE : CMP_CLOSE;

    const std::size_t skip = isEnd ? 2 : 1;
    const TableLevel* tokenLevel = token.size() >= skip ? FindTableLevel(token.substr(skip)) : nullptr;
    if (tokenLevel != nullptr) {
        if (currentLevel == nullptr)
            return current.TableContainer ? CMP_NONE : CMP_CLOSE;
        if (tokenLevel->NeedsParent && current.OpenTag != tokenLevel->ImpliedParent) {
            if (implied != nullptr)
                *implied = tokenLevel->ImpliedParent;
            return CMP_IMPLIED;
        }
        if (tokenLevel->Level < currentLevel->Level && (isEnd || tokenLevel->Level > 0))
            return CMP_CLOSE;
        return CMP_NESTED;
    }

    if (currentLevel == nullptr)
        return CMP_NONE;
    const std::string_view currentKey = currentLevel->Key;
    if (currentKey == "tr" && !current.IsContainer) {
        if (implied != nullptr)
            *implied = "<td";
        return CMP_IMPLIED;
    }
    if (currentKey == "table" && !current.IsContainer) {
        if (implied != nullptr)
            *implied = "<tr";
        return CMP_IMPLIED;
    }
    return CMP_NONE;
}

const HtmlKeywordTable::KeywordSpacesMap& HtmlKeywordTable::SpacesMap()
{
    // Built once, thread-safely, on first use; only read afterwards.
    static const KeywordSpacesMap map = BuildSpacesMap();
    return map;
}

bool HtmlKeywordTable::IsSpaceTag(const KeywordID& id)
{
    return SpacesMap().count(id) != 0;
}

const std::u16string& HtmlKeywordTable::KeywordPrefixSpaces(const KeywordID& id)
{
    static const std::u16string empty;
    const auto& map = SpacesMap();
    const auto found = map.find(id);
    return found == map.end() ? empty : found->second.first;
}

const std::u16string& HtmlKeywordTable::KeywordPostfixSpaces(const KeywordID& id)
{
    static const std::u16string empty;
    const auto& map = SpacesMap();
    const auto found = map.find(id);
    return found == map.end() ? empty : found->second.second;
}

const HtmlKeywordTable::ParamInfoList& HtmlKeywordTable::FindParamInfo(KeywordID id)
{
    static const ParamMap map = BuildParamMap();
    const auto found = map.find(id);
    return found == map.end() ? map.at(KW_NONE) : found->second;
}

} // namespace VorskParser
