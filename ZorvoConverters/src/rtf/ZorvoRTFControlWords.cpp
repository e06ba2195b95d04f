/*
 * Tells what an RTF control word means by looking it up in a table fixed at compile time. During
 * static initialisation the rows are copied into a hash map, and the lookup and the count read
 * only that map. A lookup gives an action with a number that qualifies it, or null for a word not
 * listed; carrying out the action is left to the caller. The map never changes once built, so
 * lookups need no lock, but they must not run before it exists, as from another source file's
 * static initialiser.
 */
#include "ZorvoRTFControlWords.h"

#include <unordered_map>

namespace ZorvoConvertersNS {

namespace {

struct RTFControlWordEntry {
    // The key has no introducing backslash and no numeric parameter, and its case must match
    // exactly. The text \b0 is therefore looked up as b, while b0 would not be found. The row for
    // an escaped backslash has that one character as its key.
    std::string_view word;
    // The number is read according to the action: a format for FORMAT and FORMAT_OFF, a field for
    // INFO_FIELD, a date part for DATE_PART, a code page for CODE_PAGE, so pc gives 437. The other
    // rows hold 0.
    RTFControlWord entry;
};

using A = RTFAction;

// Words may share an entry: the underline styles listed all give RTF_UNDERLINE, so the style
// itself is lost. The word ulnone carries the same number as ul, and only the action tells them
// apart. A row with NONE differs from no row at all: filetbl is found and returns an entry, where
// an unlisted word returns null.
constexpr RTFControlWordEntry RTF_CONTROL_WORDS[] = {
    {"ud", {0, A::NONE}},
    {"filetbl", {0, A::NONE}},
    {"userprops", {0, A::NONE}},
    {"result", {0, A::NONE}},

    {"file", {RTF_FILE, A::FORMAT}},
    {"b", {RTF_BOLD, A::FORMAT}},
    {"embo", {RTF_BOLD, A::FORMAT}},
    {"impr", {RTF_BOLD, A::FORMAT}},
    {"outl", {RTF_BOLD, A::FORMAT}},
    {"shad", {RTF_BOLD, A::FORMAT}},
    {"ab", {RTF_BOLD, A::FORMAT}},
    {"aoutl", {RTF_BOLD, A::FORMAT}},
    {"ashad", {RTF_BOLD, A::FORMAT}},
    {"i", {RTF_ITALIC, A::FORMAT}},
    {"ai", {RTF_ITALIC, A::FORMAT}},
    {"ul", {RTF_UNDERLINE, A::FORMAT}},
    {"uld", {RTF_UNDERLINE, A::FORMAT}},
    {"uldash", {RTF_UNDERLINE, A::FORMAT}},
    {"uldashd", {RTF_UNDERLINE, A::FORMAT}},
    {"uldashdd", {RTF_UNDERLINE, A::FORMAT}},
    {"uldb", {RTF_UNDERLINE, A::FORMAT}},
    {"ulhwave", {RTF_UNDERLINE, A::FORMAT}},
    {"ulldash", {RTF_UNDERLINE, A::FORMAT}},
    {"ulth", {RTF_UNDERLINE, A::FORMAT}},
    {"ulthd", {RTF_UNDERLINE, A::FORMAT}},
    {"ulthdash", {RTF_UNDERLINE, A::FORMAT}},
    {"ulthdashd", {RTF_UNDERLINE, A::FORMAT}},
    {"ulthdashdd", {RTF_UNDERLINE, A::FORMAT}},
    {"ulthldash", {RTF_UNDERLINE, A::FORMAT}},
    {"ululdbwave", {RTF_UNDERLINE, A::FORMAT}},
    {"ulw", {RTF_UNDERLINE, A::FORMAT}},
    {"ulwave", {RTF_UNDERLINE, A::FORMAT}},
    {"aul", {RTF_UNDERLINE, A::FORMAT}},
    {"auld", {RTF_UNDERLINE, A::FORMAT}},
    {"auldb", {RTF_UNDERLINE, A::FORMAT}},
    {"aulw", {RTF_UNDERLINE, A::FORMAT}},
    {"deleted", {RTF_HIDDEN, A::FORMAT}},
    {"strike", {RTF_HIDDEN, A::FORMAT}},
    {"striked", {RTF_HIDDEN, A::FORMAT}},
    {"v", {RTF_HIDDEN, A::FORMAT}},
    {"webhidden", {RTF_HIDDEN, A::FORMAT}},
    {"astrike", {RTF_HIDDEN, A::FORMAT}},

    {"ulnone", {RTF_UNDERLINE, A::FORMAT_OFF}},
    {"aulnone", {RTF_UNDERLINE, A::FORMAT_OFF}},

    {"title", {RTF_INFO_TITLE, A::INFO_FIELD}},
    {"subject", {RTF_INFO_SUBJECT, A::INFO_FIELD}},
    {"author", {RTF_INFO_AUTHOR, A::INFO_FIELD}},
    {"manager", {RTF_INFO_MANAGER, A::INFO_FIELD}},
    {"company", {RTF_INFO_COMPANY, A::INFO_FIELD}},
    {"operator", {RTF_INFO_OPERATOR, A::INFO_FIELD}},
    {"category", {RTF_INFO_CATEGORY, A::INFO_FIELD}},
    {"keywords", {RTF_INFO_KEYWORDS, A::INFO_FIELD}},
    {"doccomm", {RTF_INFO_COMMENTS, A::INFO_FIELD}},
    {"creatim", {RTF_INFO_CREATED, A::INFO_FIELD}},
    {"printim", {RTF_INFO_PRINTED, A::INFO_FIELD}},
    {"nofchars", {RTF_INFO_CHARACTERS, A::INFO_FIELD}},
    {"nofpages", {RTF_INFO_PAGES, A::INFO_FIELD}},
    {"nofwords", {RTF_INFO_WORDS, A::INFO_FIELD}},
    {"generator", {RTF_INFO_GENERATOR, A::INFO_FIELD}},

    {"yr", {RTF_DATE_YEAR, A::DATE_PART}},
    {"mo", {RTF_DATE_MONTH, A::DATE_PART}},
    {"dy", {RTF_DATE_DAY, A::DATE_PART}},
    {"hr", {RTF_DATE_HOUR, A::DATE_PART}},
    {"min", {RTF_DATE_MINUTE, A::DATE_PART}},
    {"sec", {RTF_DATE_SECOND, A::DATE_PART}},

    {"propname", {0, A::PROPERTY_NAME}},
    {"proptype", {0, A::PROPERTY_TYPE}},
    {"staticval", {0, A::PROPERTY_VALUE}},

    {"\\", {0, A::BACKSLASH}},
    {"bullet", {0, A::BULLET}},
    {"emdash", {0, A::DASH}},
    {"endash", {0, A::DASH}},
    // An optional hyphen only marks where a word may break: no text.
    {"-", {0, A::NONE}},
    {"_", {0, A::DASH}},
    {"|", {0, A::VERTICAL_BAR}},
    {"'", {0, A::HEX_BYTE}},
    {"{", {0, A::OPEN_BRACE}},
    {"ldblquote", {0, A::LEFT_DOUBLE_QUOTE}},
    {"par", {0, A::LINE_FEED}},
    {"row", {0, A::LINE_FEED}},
    {"nestrow", {0, A::LINE_FEED}},
    {"line", {0, A::LINE_FEED}},
    {"lquote", {0, A::LEFT_QUOTE}},
    {"sect", {0, A::TWO_LINE_FEEDS}},
    {"page", {0, A::TWO_LINE_FEEDS}},
    {"}", {0, A::CLOSE_BRACE}},
    {"rdblquote", {0, A::RIGHT_DOUBLE_QUOTE}},
    {"rquote", {0, A::RIGHT_QUOTE}},
    {"emspace", {0, A::SPACE}},
    {"enspace", {0, A::SPACE}},
    {"qmspace", {0, A::SPACE}},
    {"~", {0, A::SPACE}},
    {"nestcell", {0, A::TAB}},
    {"cell", {0, A::TAB}},
    {"tab", {0, A::TAB}},

    {"ansi", {1252, A::CODE_PAGE}},
    {"mac", {10000, A::CODE_PAGE}},
    {"pc", {437, A::CODE_PAGE}},
    {"pca", {850, A::CODE_PAGE}},
    {"ansicpg", {0, A::ANSI_CODE_PAGE}},

    {"fldinst", {0, A::FIELD_INSTRUCTION}},
    {"field", {0, A::FIELD}},
    {"fldrslt", {0, A::FIELD_RESULT}},
    {"plain", {0, A::PLAIN}},
    {"bin", {0, A::BINARY}},

    {"fonttbl", {0, A::FONT_TABLE}},
    {"f", {0, A::FONT}},
    {"fcharset", {0, A::FONT_CHARSET}},
    {"cpg", {0, A::FONT_CODE_PAGE}},
    {"deff", {0, A::DEFAULT_FONT}},
    {"colortbl", {0, A::SKIP_GROUP}},
    {"stylesheet", {0, A::SKIP_GROUP}},
    {"listtable", {0, A::SKIP_GROUP}},
    {"listoverridetable", {0, A::SKIP_GROUP}},
    {"revtbl", {0, A::SKIP_GROUP}},
    {"linkval", {0, A::SKIP_GROUP}},
    {"nextfile", {0, A::SKIP_GROUP}},
    {"template", {0, A::SKIP_GROUP}},
    {"private", {0, A::SKIP_GROUP}},
    {"pn", {0, A::SKIP_GROUP}},
    {"nonesttables", {0, A::SKIP_GROUP}},
    {"docvar", {0, A::SKIP_GROUP}},
    {"bkmkstart", {0, A::SKIP_GROUP}},
    {"bkmkend", {0, A::SKIP_GROUP}},
    {"pict", {0, A::SKIP_GROUP}},
    {"shppict", {0, A::SKIP_GROUP}},
    {"nonshppict", {0, A::SKIP_GROUP}},
    {"do", {0, A::SKIP_GROUP}},
    {"shp", {0, A::SKIP_GROUP}},
    {"atnid", {0, A::SKIP_GROUP}},
    {"annotation", {0, A::SKIP_GROUP}},
    {"fldpriv", {0, A::SKIP_GROUP}},
    {"datafield", {0, A::SKIP_GROUP}},
    {"formfield", {0, A::SKIP_GROUP}},
    {"xe", {0, A::SKIP_GROUP}},
    {"tc", {0, A::SKIP_GROUP}},
    {"tcn", {0, A::SKIP_GROUP}},

    {"upr", {0, A::SKIP_NEXT_GROUP}},
    {"info", {0, A::SUBGROUPS_IGNORE}},
    {"object", {0, A::SUBGROUPS_IGNORE}},
    {"*", {0, A::IGNORE_UNKNOWN}},
    {"u", {0, A::UNICODE}},
    {"uc", {0, A::FALLBACK_COUNT}},
};

using RTFControlWordMap = std::unordered_map<std::string_view, RTFControlWord>;

RTFControlWordMap MakeRTFControlWordMap()
{
    RTFControlWordMap map;
    // Making room for all the rows at once spares rehashing while the map fills.
    map.reserve(std::size(RTF_CONTROL_WORDS));
    // Of two rows with the same word, emplace would keep the first and drop the second without an
    // error. The keys are views of string literals, which last as long as the program.
    for (const RTFControlWordEntry& entry : RTF_CONTROL_WORDS)
        map.emplace(entry.word, entry.entry);
    return map;
}

const RTFControlWordMap RTF_CONTROL_WORD_MAP = MakeRTFControlWordMap();

} // namespace

// The pointer leads into the map, which keeps ownership: it stays valid while the map lives, and
// callers must not delete it. An empty word has no row and gives null.
const RTFControlWord* FindRTFControlWord(std::string_view word)
{
    const auto found = RTF_CONTROL_WORD_MAP.find(word);
    return found != RTF_CONTROL_WORD_MAP.end() ? &found->second : nullptr;
}

std::size_t RTFControlWordCount()
{
    // Counts distinct words, so a word listed twice would make this smaller than the number of
    // rows.
    return RTF_CONTROL_WORD_MAP.size();
}

} // namespace ZorvoConvertersNS
