// The names of the languages, both ways.

#include <VorskDetection/VorskCharsetLanguageDetection.h>

#include <VorskBase/VorskString.h>

#include <map>

namespace VorskDetection {

namespace {

struct LanguageNameTables {
    std::map<Vorsk::LANGUAGE, std::u16string> names;
    std::map<std::u16string, Vorsk::LANGUAGE, Vorsk::WNoCase> values;

    LanguageNameTables()
    {
        static const char16_t* const NAMES[] = {
            u"Unsupported", u"Unsure",     u"English",   u"French",   u"Japanese", u"German",    u"Spanish",
            u"Korean",      u"Italian",    u"Portuguese", u"Danish",  u"Dutch",    u"Catalan",   u"Basque",
            u"Finnish",     u"Norwegian",  u"Swedish",   u"Icelandic", u"Bulgarian", u"Russian", u"Greek",
            u"Chinese",     u"Croatian",   u"Czech",     u"Hungarian", u"Serbian", u"Polish",    u"Romanian",
            u"Arabic",      u"Hebrew",     u"Esperanto", u"Turkish",  u"Malay",    u"Hindi",     u"Indonesian",
            u"Persian",     u"Thai",       u"Yiddish"};
        Vorsk::LANGUAGE value = Vorsk::LANGUAGE_UNSUPPORTED;
        for (const char16_t* name : NAMES) {
            names.emplace(value, name);
            values.emplace(name, value);
            ++value;
        }
    }
};

const LanguageNameTables& NameTables()
{
    static const LanguageNameTables tables;
    return tables;
}

} // namespace

const std::u16string& CharsetLanguageDetection::LanguageName(Vorsk::LANGUAGE language)
{
    static const std::u16string none;
    const auto& names = NameTables().names;
    const auto found = names.find(language);
    return found == names.end() ? none : found->second;
}

Vorsk::LANGUAGE CharsetLanguageDetection::LanguageID(const std::u16string& name)
{
    const auto& values = NameTables().values;
    const auto found = values.find(name);
    return found == values.end() ? Vorsk::LANGUAGE_UNSUPPORTED : found->second;
}

} // namespace VorskDetection
