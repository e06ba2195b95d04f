// The names of the charsets: canonical names for CharsetName, aliases for
// CharsetID, and which charsets are implemented and wide.

#include <VorskCharset/VorskConv.h>

#include <VorskBase/VorskString.h>

#include <map>

namespace VorskCharset::Conv {

namespace {

// One charset with its canonical name and two flags. IsImplemented and IsWCCS scan these rows
// directly, while CharsetName goes through a map built from them, so an added row reaches all
// three. CharsetID reads only ALIASES, so the name needs a row there too.
struct CharsetRow {
    Vorsk::CHARSET id;
    const char16_t* name;
    // False only in the rows of -1 and 0: those ids have a name, yet IsImplemented answers for
    // them as for an unknown id.
    bool implemented;
    // True for -1, 0, 1200, 1201, 1210 and 1211. The rows of 65001 and 65010 hold false, so
    // IsWCCS(65010) is false even though its name is UTF-16.
    bool wide;
};

// Ids must stay distinct: FindRow stops at the first match and the emplace in Names keeps the
// first name, so a second row for an id would be ignored. Row order has no other effect.
constexpr CharsetRow CHARSETS[] = {
    {-1, u"Unsupported", false, true},
    {0, u"Unsure", false, true},
    {1, u"StandardEncoding", true, false},
    {2, u"PDFDocEncoding", true, false},
    {3, u"WinAnsiEncoding", true, false},
    {437, u"IBM437", true, false},
    {850, u"IBM850", true, false},
    {866, u"IBM866", true, false},
    {874, u"CP874", true, false},
    {1200, u"UCS2", true, true},
    {1201, u"UCS2LE", true, true},
    {1210, u"UCS2BE", true, true},
    {1211, u"UCS4", true, true},
    {1250, u"CP1250", true, false},
    {1251, u"CP1251", true, false},
    {1252, u"CP1252", true, false},
    {1253, u"CP1253", true, false},
    {1254, u"CP1254", true, false},
    {1255, u"CP1255", true, false},
    {1256, u"CP1256", true, false},
    {1257, u"CP1257", true, false},
    {1258, u"CP1258", true, false},
    {10000, u"MAC", true, false},
    {20127, u"US-ASCII", true, false},
    {20866, u"KOI8-R", true, false},
    {21866, u"KOI8-U", true, false},
    {28591, u"ISO-8859-1", true, false},
    {28592, u"ISO-8859-2", true, false},
    {28593, u"ISO-8859-3", true, false},
    {28594, u"ISO-8859-4", true, false},
    {28595, u"ISO-8859-5", true, false},
    {28596, u"ISO-8859-6", true, false},
    {28597, u"ISO-8859-7", true, false},
    {28598, u"ISO-8859-8", true, false},
    {28599, u"ISO-8859-9", true, false},
    {28600, u"ISO-8859-10", true, false},
    {28601, u"ISO-8859-11", true, false},
    {28603, u"ISO-8859-13", true, false},
    {28604, u"ISO-8859-14", true, false},
    {28605, u"ISO-8859-15", true, false},
    {28606, u"ISO-8859-16", true, false},
    {65001, u"UTF-8", true, false},
    {65010, u"UTF-16", true, false},
};

// An accepted spelling and its id. Many rows may share an id, but a spelling that equals an
// earlier one under Vorsk::WNoCase is dropped by emplace, so the first row wins.
struct AliasRow {
    const char16_t* name;
    Vorsk::CHARSET id;
};

// "UCS2" names 1201, the internal form, although 1200's canonical name is
// "UCS2"; "ISO-8859-1" accepts a frequent misspelling. The Windows code
// pages that came with the generated tables answer to "WINDOWS-" and their
// number as well.
constexpr AliasRow ALIASES[] = {
    {u"UCS2", 1201},
    {u"UNICODE", 1201},
    {u"UCS2LE", 1201},
    {u"UCS-2LE", 1201},
    {u"UCS2-LE", 1201},
    {u"UCS2BE", 1210},
    {u"UCS-2BE", 1210},
    {u"UCS2-BE", 1210},
    {u"UCS4", 1211},
    {u"CP1250", 1250},
    {u"CP1252", 1252},
    {u"WINDOWS-1252", 1252},
    {u"US-ASCII", 20127},
    {u"ISO-8859-1", 28591},
    {u"Latin-1", 28591},
    {u"Latin 1", 28591},
    {u"ISO Latin-1", 28591},
    {u"ISO Latin 1", 28591},
    {u"ISO-8559-1", 28591},
    {u"ISO-8859-2", 28592},
    {u"IBM866", 866},
    {u"CP874", 874},
    {u"WINDOWS-874", 874},
    {u"CP1251", 1251},
    {u"WINDOWS-1251", 1251},
    {u"CP1253", 1253},
    {u"WINDOWS-1253", 1253},
    {u"CP1254", 1254},
    {u"WINDOWS-1254", 1254},
    {u"CP1255", 1255},
    {u"WINDOWS-1255", 1255},
    {u"CP1256", 1256},
    {u"WINDOWS-1256", 1256},
    {u"CP1257", 1257},
    {u"WINDOWS-1257", 1257},
    {u"CP1258", 1258},
    {u"WINDOWS-1258", 1258},
    {u"KOI8-R", 20866},
    {u"KOI8-U", 21866},
    {u"ISO-8859-3", 28593},
    {u"ISO-8859-4", 28594},
    {u"ISO-8859-5", 28595},
    {u"ISO-8859-6", 28596},
    {u"ISO-8859-7", 28597},
    {u"ISO-8859-8", 28598},
    {u"ISO-8859-9", 28599},
    {u"ISO-8859-10", 28600},
    {u"ISO-8859-11", 28601},
    {u"ISO-8859-13", 28603},
    {u"ISO-8859-14", 28604},
    {u"ISO-8859-15", 28605},
    {u"ISO-8859-16", 28606},
    {u"UTF-8", 65001},
    {u"UTF8", 65001},
    {u"UTF-16", 65010},
    {u"MAC", 10000},
    {u"MacRomanEncoding", 10000},
    {u"IBM850", 850},
    {u"IBM437", 437},
    {u"PDFDocEncoding", 2},
    {u"StandardEncoding", 1},
    {u"WinAnsiEncoding", 3},
};

// Returns a pointer into the constant table, valid for the whole run, or null for an id without a
// row; each caller decides what null means.
const CharsetRow* FindRow(Vorsk::CHARSET id)
{
    for (const CharsetRow& row : CHARSETS) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

const std::map<Vorsk::CHARSET, std::u16string>& Names()
{
    // A local static is initialised once, even when threads race, so a caller that runs before
    // TABLES_BUILT still gets the complete map.
    static const std::map<Vorsk::CHARSET, std::u16string> names = [] {
        std::map<Vorsk::CHARSET, std::u16string> map;
        for (const CharsetRow& row : CHARSETS)
            map.emplace(row.id, row.name);
        return map;
    }();
    return names;
}

const std::map<std::u16string, Vorsk::CHARSET, Vorsk::WNoCase>& Aliases()
{
    // The comparator also decides which spellings find treats as equal. Variants with a hyphen or
    // a space have rows of their own, such as "UCS2LE" and "UCS-2LE".
    static const std::map<std::u16string, Vorsk::CHARSET, Vorsk::WNoCase> aliases = [] {
        std::map<std::u16string, Vorsk::CHARSET, Vorsk::WNoCase> map;
        for (const AliasRow& row : ALIASES)
            map.emplace(row.name, row.id);
        return map;
    }();
    return aliases;
}

// Both tables are built when the library loads and only read afterwards.
[[maybe_unused]] const bool TABLES_BUILT = (Names(), Aliases(), true);

} // namespace

const std::u16string& CharsetName(Vorsk::CHARSET id)
{
    // Static because the result is a reference: the empty string for an unknown id has to outlive
    // the call, as the map's strings do.
    static const std::u16string none;
    const auto& names = Names();
    const auto found = names.find(id);
    return found != names.end() ? found->second : none;
}

// Not a full inverse of CharsetName: 1200 gives "UCS2", which comes back as 1201, and "Unsure" has
// no alias, so it gives CHARSET_UNSUPPORTED.
Vorsk::CHARSET CharsetID(const std::u16string& name)
{
    const auto& aliases = Aliases();
    const auto found = aliases.find(name);
    return found != aliases.end() ? found->second : Vorsk::CHARSET_UNSUPPORTED;
}

bool IsImplemented(Vorsk::CHARSET id)
{
    const CharsetRow* row = FindRow(id);
    return row != nullptr && row->implemented;
}

bool IsWCCS(Vorsk::CHARSET id)
{
    const CharsetRow* row = FindRow(id);
    // An id without a row counts as wide: for 5, IsWCCS is true while IsImplemented is false.
    return row == nullptr || row->wide;
}

} // namespace VorskCharset::Conv
