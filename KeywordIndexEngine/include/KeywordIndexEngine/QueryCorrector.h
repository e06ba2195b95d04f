#pragma once
// Did-you-mean for one query against one slice: the plain words of the
// query are looked up in the slice's word-corrector lexicon, misspelt field
// names are matched against the known field names, and the query text is
// written again with the misspelt words replaced.
//
// What is corrected:
//   - a word of at least 4 bytes, not starting with a digit and holding no
//     "*" or "%", that is no stop word: when the lexicon suggests a word it
//     becomes a correction; when the lexicon neither knows the word nor has
//     a suggestion (or is busy), the query is not corrected at all, unless
//     the word stands inside a phrase or a field value (which only ends the
//     walk of that phrase or value);
//   - a field name ('@titel') that is not known: the nearest known name
//     by the did-you-mean distance, when it is 5 or nearer;
//   - words of field values, except those of "@uri" and "@sysuri".
//
// CorrectQuery then writes into the QueryCorrection, when at least one
// correction stems to another form than its word:
//   CorrectedQuery         the correction text with each correction put in
//                          place of the first whole-word occurrence of its
//                          word after the previous replacement (its first
//                          letter upper-cased where the typed word does not
//                          start with a lower-case letter); runs of spaces
//                          before a replacement are cut to one;
//   CorrectedQueryStemmed  the same with each replacement's stemmed base
//                          form;
//   the word corrections   each applied correction, with its position
//                          (GetFirstValue) and length (GetSecondValue) in
//                          CorrectedQuery.
// A correction is not applied when its word does not occur as a whole word
// after the previous replacement, when an equal correction is already in
// the QueryCorrection, or when the corrected word is already a word of the
// query. When every correction stems to its word's own form (also when
// there is none, as for a query the parser could not read at all), both
// texts are set empty. When a word makes the query uncorrectable, the
// QueryCorrection is left unchanged.
//
// A word filter (SetWordFilter) names the words a caller may be shown: a
// word of the query then counts as known to the lexicon, and a suggestion
// is taken, only when the filter accepts it. It serves a caller who may
// read only some of the slice's documents: a word none of them holds is
// treated as one the lexicon has never seen, so that what is proposed, and
// whether anything is, tells that caller nothing of the other documents.
// The filter is asked once per word, and about the words of the query only
// when a suggestion it accepted is there to be written.
//
// Stems are the language's stems of lower-case base forms, as the query
// printer writes them; a language without stemmer gives the base forms.
//
// A corrector serves one thread. The lexicons guard themselves: the
// word-corrector lexicon is only tried (a writer holding it makes words
// unknown); the field names are read once per corrector, at the first field.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <KeywordIndexEngine/KIECustomFieldNames.h>

#include <VorskBase/VorskSmartPtr.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace VorskLanguage {
class Language;
class StopWords;
} // namespace VorskLanguage

namespace Tolvan {

class Lexicon;
class QueryCorrection;
class WordCorrection;
class WordCorrectorLexicon;

class KEYWORDINDEXENGINE_EXPORT QueryCorrector {
public:
    // Parses `query` as every stage of the engine does (preprocessed with
    // `language`; `keepOtherCharacters` as the caller's wildcard setting: the
    // wildcard characters kept, the characters the index does not know
    // blanked);
    // after a syntax error the corrector works on the part the parser built.
    // `correctionText` is the text the corrected query is written from: the
    // query as typed, ligatures expanded. `fieldNames` may be null (no field
    // is known), `stopWords` too (no stop words); `wordCorrector` must be
    // set. The objects given must outlive the corrector.
    QueryCorrector(const std::u16string& query, bool keepOtherCharacters, const std::u16string& correctionText,
                   const KIECustomFieldNames* fieldNames, const Vorsk::SmartPtr<WordCorrectorLexicon>& wordCorrector,
                   const VorskLanguage::Language& language, const VorskLanguage::StopWords* stopWords);
    // The same with the slice's lexicon as the source of the field names
    // and aliases (may be null); the corrector holds a reference on it.
    QueryCorrector(const std::u16string& query, bool keepOtherCharacters, const std::u16string& correctionText,
                   const Vorsk::SmartPtr<Lexicon>& lexicon, const Vorsk::SmartPtr<WordCorrectorLexicon>& wordCorrector,
                   const VorskLanguage::Language& language, const VorskLanguage::StopWords* stopWords);
    ~QueryCorrector();

    QueryCorrector(const QueryCorrector&) = delete;
    QueryCorrector& operator=(const QueryCorrector&) = delete;

    // Takes the words that pass `filter` (lower-cased as the corrector
    // compares them) as the only ones known, for the next CorrectQuery
    // calls; an empty filter accepts every word.
    using WordFilter = std::function<bool(const std::u16string& word)>;
    void SetWordFilter(WordFilter filter);

    // Fills `correction` as told above. Another call corrects the query
    // again, into the correction it is given.
    void CorrectQuery(QueryCorrection& correction);

    // Fields whose values are never corrected (lower case, with "@").
    static const std::set<std::string>& ProtectedFields();

private:
    struct Tree;

    // Walks the tree; false when a word makes the query uncorrectable.
    bool CollectCorrections();
    // `text` is the word as parsed (UTF-8), `wide` the same in UTF-16.
    void CorrectWord(const std::string& text, const std::u16string& wide, bool& uncorrectable);
    void CorrectFieldName(const std::string& field);
    // Whether the filter accepts the word (asked once per word).
    bool Accepts(const std::u16string& word);

    std::unique_ptr<Tree> m_Tree;
    // The lexicon's names, when the corrector was given the lexicon.
    std::unique_ptr<KIECustomFieldNames> m_LexiconFieldNames;
    const KIECustomFieldNames* m_FieldNames;
    Vorsk::SmartPtr<WordCorrectorLexicon> m_WordCorrector;
    std::u16string m_CorrectionText;
    std::vector<std::u16string> m_QueryWords;
    std::vector<Vorsk::SmartPtr<WordCorrection>> m_Corrections;
    const VorskLanguage::Language& m_Language;
    const VorskLanguage::StopWords* m_StopWords;
    // The known field names, read at the first field of the walk.
    std::set<std::string> m_KnownFields;
    bool m_KnownFieldsRead = false;
    WordFilter m_WordFilter;
    std::map<std::u16string, bool> m_Accepted;
    // Whether the words of the query are put to the filter too.
    bool m_FilterQueryWords = false;
};

} // namespace Tolvan
