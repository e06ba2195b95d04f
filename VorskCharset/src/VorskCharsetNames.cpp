// The names of the charsets: canonical names for CharsetName, aliases for
// CharsetID, and which charsets are implemented and wide.

#include <VorskCharset/VorskConv.h>

#include <VorskBase/VorskString.h>

#include <map>

namespace VorskCharset::Conv {

namespace {

struct CharsetRow {
    Vorsk::CHARSET id;
    const char16_t* name;
    bool implemented;
    bool wide;
};

constexpr CharsetRow CHARSETS[] = {
    {-1, u"Unsupported", false, true},
    {0, u"Unsure", false, true},
    {1, u"StandardEncoding", true, false},
    {2, u"PDFDocEncoding", true, false},
    {3, u"WinAnsiEncoding", true, false},
    {437, u"IBM437", true, false},
    {850, u"IBM850", true, false},
    {1200, u"UCS2", true, true},
    {1201, u"UCS2LE", true, true},
    {1210, u"UCS2BE", true, true},
    {1211, u"UCS4", true, true},
    {1250, u"CP1250", true, false},
    {1252, u"CP1252", true, false},
    {10000, u"MAC", true, false},
    {20127, u"US-ASCII", true, false},
    {28591, u"ISO-8859-1", true, false},
    {28592, u"ISO-8859-2", true, false},
    {65001, u"UTF-8", true, false},
    {65010, u"UTF-16", true, false},
};

struct AliasRow {
    const char16_t* name;
    Vorsk::CHARSET id;
};

// "UCS2" names 1201, the internal form, although 1200's canonical name is
// "UCS2"; "ISO-8859-1" accepts a frequent misspelling.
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
    static const std::u16string none;
    const auto& names = Names();
    const auto found = names.find(id);
    return found != names.end() ? found->second : none;
}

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
    return row == nullptr || row->wide;
}

} // namespace VorskCharset::Conv
