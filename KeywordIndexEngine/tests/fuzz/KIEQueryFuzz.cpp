// The query front over arbitrary bytes. The first byte chooses how the rest
// is read: as UTF-8 query text or as raw UTF-16 code units, with or without
// keeping unknown characters. The text is preprocessed, lexed and parsed as
// every stage of the engine does; the rest is also lexed and parsed as it
// stands, as if it were already preprocessed. With the third bit, the
// readers of the tree run too: the printer (plain and stemmed), the word
// lists and groups, the parsed query and the expanded query.

#include <KeywordIndexEngine/KIEExpandedQuery.h>
#include <KeywordIndexEngine/KIEParsedQuery.h>
#include <KeywordIndexEngine/KIEQuerySyntax.h>

#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskThesaurus.h>

#include <Platform/Utf8.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const VorskLanguage::Language language(VorskLanguage::Language::NO_STEMMING);
    const std::uint8_t mode = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    std::u16string query;
    if (mode & 1) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            query.push_back(static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                  static_cast<std::uint8_t>(bytes[i + 1]) << 8));
    } else {
        query = Platform::WidenUtf8(bytes);
    }
    const Tolvan::KIEQueryParse parse = Tolvan::KIEQuerySyntax::Parse(query, language, (mode & 2) != 0);
    if (parse.lexerError && !parse.error)
        __builtin_trap();

    const Tolvan::KIEQueryParse raw = Tolvan::KIEQuerySyntax::ParsePreprocessed(bytes);
    std::vector<Tolvan::KIEQueryToken> tokens;
    const bool lexed = Tolvan::KIEQuerySyntax::Tokenize(bytes, tokens);
    // The parser reads the lexer's tokens: a text the lexer takes whole never
    // fails in the lexer during the parse.
    if (lexed && raw.lexerError)
        __builtin_trap();

    if (mode & 4) {
        static const VorskLanguage::Language porter(VorskLanguage::Language::PORTER_STEMMING);
        static const VorskLanguage::Thesaurus* const thesaurus = [] {
            auto* t = new VorskLanguage::Thesaurus(VorskLanguage::Language::NO_STEMMING);
            t->AddKeyword(u"car", {u"automobile", u"motor car"}, VorskLanguage::Thesaurus::Or, false);
            t->AddKeyword(u"a b", {u"near"}, VorskLanguage::Thesaurus::Or, false);
            t->AddKeyword(u"x", {u"y"}, VorskLanguage::Thesaurus::Replace, false);
            return t;
        }();
        namespace Syntax = Tolvan::KIEQuerySyntax;
        Syntax::Print(query, porter, true, true);
        Syntax::Print(query, language, false, (mode & 8) != 0);
        Syntax::ExtractWords(query, language);
        Syntax::ConvertQuery(query, language);
        const Tolvan::KIEParsedQuery parsed(query, language, nullptr);
        const Tolvan::KIEExpandedQuery expanded(query, *thesaurus, (mode & 8) != 0);
    }
    return 0;
}
