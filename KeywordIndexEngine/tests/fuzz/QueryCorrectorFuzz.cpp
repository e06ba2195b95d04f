// Did-you-mean and pinned results over arbitrary bytes. The first byte
// chooses: with its first bit the rest is a stored fixed-results stream
// (read, then written again and read back, which must compare equal);
// otherwise the rest is a UTF-8 query that the corrector corrects against a
// small word-corrector lexicon and that is pinned and looked up. A
// correction's recorded place must lie inside the corrected query.

#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/FixedResults.h>
#include <KeywordIndexEngine/KIEQuerySyntax.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/QueryCorrector.h>
#include <KeywordIndexEngine/WordCorrectorLexicon.h>

#include <Tolvan/QueryCorrection.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskString.h>
#include <VorskCore/VorskBitVector.h>
#include <VorskLanguage/VorskLanguage.h>

#include <Platform/Utf8.h>

#include "VorskScratchDirectory.h"

#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

class FuzzFieldNames : public Tolvan::KIECustomFieldNames {
public:
    void GetCustomFieldsNameList(std::set<std::string>& names) const override
    {
        names.insert({"@title", "@author", "@uri"});
    }
};

Vorsk::SmartPtr<Tolvan::WordCorrectorLexicon> FuzzLexicon()
{
    // The lexicon's folder, removed when the fuzzer exits. It is made
    // before the lexicon, so as a function-local static it outlives it.
    static const Vorsk::Testing::ScratchDirectory scratch;
    const std::string& folder = scratch.Path();
    Tolvan::KeywordIndexEngineConfig config;
    config.SetIndexFilesPath(std::u16string(folder.begin(), folder.end()));
    Vorsk::SmartPtr<Tolvan::WordCorrectorLexicon> lexicon(new Tolvan::WordCorrectorLexicon(config, false));
    const std::atomic<bool> go{false};
    lexicon->BeginTransaction();
    for (const char16_t* word : {u"color", u"colour", u"running", u"shoes", u"title", u"query"})
        lexicon->AddWord(word, 1000);
    lexicon->PreCommit(go);
    lexicon->Commit(go);
    return lexicon;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const Vorsk::SmartPtr<Tolvan::FileIndexedDocuments> noStore;
    const std::uint8_t mode = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    if (mode & 1) {
        Tolvan::FixedResults results(4, noStore);
        Vorsk::ByteStreamBuf in(bytes);
        Vorsk::BinaryStream stream(in);
        try {
            stream >> results;
        } catch (const Vorsk::Exception&) {
            return 0;
        }
        Vorsk::ByteStreamBuf out;
        Vorsk::BinaryStream written(out);
        written << results;
        Tolvan::FixedResults copy(4, noStore);
        Vorsk::ByteStreamBuf again(out.Bytes());
        Vorsk::BinaryStream reread(again);
        reread >> copy;
        if (!(copy == results))
            __builtin_trap();
        return 0;
    }

    static const Vorsk::SmartPtr<Tolvan::WordCorrectorLexicon> lexicon = FuzzLexicon();
    static const FuzzFieldNames fields;
    static const VorskLanguage::Language porter(VorskLanguage::Language::PORTER_STEMMING);
    const std::u16string query = Platform::WidenUtf8(bytes);
    Tolvan::QueryCorrection correction;
    Tolvan::QueryCorrector(query, (mode & 2) != 0, query, &fields, lexicon, porter, nullptr).CorrectQuery(correction);
    for (const auto& word : correction.GetCorrectedWordV())
        if (std::uint64_t(word->GetFirstValue()) + word->GetSecondValue() > correction.CorrectedQuery().size())
            __builtin_trap();

    // The normal form is the stemmed print of the lower-cased query, with
    // or without the plain-words shortcut.
    const std::int32_t stemming = (mode & 4) != 0 ? 1 : 4;
    std::u16string normal;
    Tolvan::FixedResults::GetPrintedQuery(query, stemming, normal);
    std::optional<Tolvan::QueryException> error;
    const VorskLanguage::Language language(static_cast<VorskLanguage::Language::StemmingType>(stemming));
    const std::u16string printed = Tolvan::KIEQuerySyntax::Print(Vorsk::ToLower(query), language, true, true, &error);
    if (!error && normal != printed)
        __builtin_trap();

    Tolvan::FixedResults results(stemming, noStore);
    const bool pinned = results.AddFixedResult(query, u"file://a", 1, 3, 1, 1);
    Tolvan::FixedResults::IDList ids;
    if (results.GetFixedResultsForQuery(query, Vorsk::BitVector(8, true), ids) != pinned)
        __builtin_trap();
    return 0;
}
