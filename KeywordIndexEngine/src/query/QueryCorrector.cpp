#include <KeywordIndexEngine/QueryCorrector.h>

#include <KeywordIndexEngine/KIEQuerySyntax.h>
#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>
#include <KeywordIndexEngine/WordCorrectorLexicon.h>

#include "KIEQueryParse.h"
#include "KIEQueryPrinter.h"

#include <Tolvan/QueryCorrection.h>
#include <Tolvan/QueryException.h>

#include <VorskAlgo/VorskDidYouMeanEditDistance.h>
#include <VorskBase/VorskString.h>
#include <VorskCharset/VorskUnicode.h>
#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskStopWords.h>

#include <antlr/ANTLRException.hpp>

#include <algorithm>
#include <cstdint>

namespace Tolvan {

namespace QueryCorrectorDetail {

using Types = KIEQueryTokenTypes;

bool IsCustomFieldOperator(int type)
{
    return type >= Types::EQUAL_ && type <= Types::GREATEREQUAL_;
}

// Letters and digits of Latin-1 make words; every other character, and
// every character above U+00FF, bounds them.
bool IsWordCharacter(char16_t c)
{
    if (c > 0xFF)
        return false;
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDD) || (c >= 0xDF && c <= 0xF6) ||
           (c >= 0xF8 && c <= 0xFD) || c == 0xFF;
}

// The first occurrence of `word` in `text` at or after `from` that has no
// word character on either side, or npos.
std::size_t FindWholeWord(const std::u16string& text, const std::u16string& word, std::size_t from)
{
    if (word.empty())
        return std::u16string::npos;
    for (std::size_t at = text.find(word, from); at != std::u16string::npos; at = text.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        if ((at == 0 || !IsWordCharacter(text[at - 1])) && (end == text.size() || !IsWordCharacter(text[end])))
            return at;
    }
    return std::u16string::npos;
}

// Runs of spaces at the end of `out` become one, unless the only other
// character is its first.
void CutTrailingSpaces(std::u16string& out)
{
    if (out.empty() || out.back() != u' ')
        return;
    const std::size_t last = out.find_last_not_of(u' ');
    if (last != std::u16string::npos && last != 0)
        out.resize(last + 2);
}

// Narrow text taken over byte by byte, as field names are.
std::u16string Widen(const std::string& text)
{
    std::u16string wide;
    wide.reserve(text.size());
    for (const char c : text)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return wide;
}

// The slice's lexicon as a source of field names.
class LexiconFieldNames : public KIECustomFieldNames {
public:
    explicit LexiconFieldNames(const Vorsk::SmartPtr<Lexicon>& lexicon) : m_Lexicon(lexicon) {}
    void GetCustomFieldsNameList(std::set<std::string>& names) const override
    {
        m_Lexicon->GetCustomFieldsNameList(names);
    }

private:
    Vorsk::SmartPtr<Lexicon> m_Lexicon;
};

} // namespace QueryCorrectorDetail

struct QueryCorrector::Tree {
    KIEQueryTree Query;
};

const std::set<std::string>& QueryCorrector::ProtectedFields()
{
    static const std::set<std::string> fields{"@uri", "@sysuri"};
    return fields;
}

QueryCorrector::QueryCorrector(const std::u16string& query, bool keepOtherCharacters,
                               const std::u16string& correctionText, const KIECustomFieldNames* fieldNames,
                               const Vorsk::SmartPtr<WordCorrectorLexicon>& wordCorrector,
                               const VorskLanguage::Language& language, const VorskLanguage::StopWords* stopWords)
    : m_Tree(std::make_unique<Tree>()), m_FieldNames(fieldNames), m_WordCorrector(wordCorrector),
      m_CorrectionText(correctionText), m_Language(language), m_StopWords(stopWords)
{
    // A syntax error leaves the tree the parser built so far, which is
    // corrected all the same.
    try {
        ParseQueryTree(query, language, QueryCharacters(keepOtherCharacters), m_Tree->Query);
    } catch (const QueryException&) {
    } catch (const antlr::ANTLRException&) {
    }
    if (m_Tree->Query) {
        // ExtractWords leaves `node` on the last node it read (a value's
        // offset word); the next expression follows that one.
        for (antlr::RefAST node = m_Tree->Query.Root(); node; node = node->getNextSibling())
            KIEQueryPrinter::ExtractWords(node, m_QueryWords);
    }
}

QueryCorrector::QueryCorrector(const std::u16string& query, bool keepOtherCharacters,
                               const std::u16string& correctionText, const Vorsk::SmartPtr<Lexicon>& lexicon,
                               const Vorsk::SmartPtr<WordCorrectorLexicon>& wordCorrector,
                               const VorskLanguage::Language& language, const VorskLanguage::StopWords* stopWords)
    : QueryCorrector(query, keepOtherCharacters, correctionText, nullptr, wordCorrector, language, stopWords)
{
    if (lexicon) {
        m_LexiconFieldNames = std::make_unique<QueryCorrectorDetail::LexiconFieldNames>(lexicon);
        m_FieldNames = m_LexiconFieldNames.get();
    }
}

QueryCorrector::~QueryCorrector() = default;

void QueryCorrector::SetWordFilter(WordFilter filter)
{
    m_WordFilter = std::move(filter);
    m_Accepted.clear();
}

bool QueryCorrector::Accepts(const std::u16string& word)
{
    if (!m_WordFilter)
        return true;
    const auto known = m_Accepted.find(word);
    if (known != m_Accepted.end())
        return known->second;
    const bool accepted = m_WordFilter(word);
    m_Accepted.emplace(word, accepted);
    return accepted;
}

void QueryCorrector::CorrectFieldName(const std::string& field)
{
    if (!m_KnownFieldsRead) {
        if (m_FieldNames != nullptr)
            m_FieldNames->GetCustomFieldsNameList(m_KnownFields);
        m_KnownFieldsRead = true;
    }
    std::string lower = field;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (m_KnownFields.count(lower) != 0)
        return;
    VorskAlgo::DidYouMeanEditDistance distance;
    const std::string* nearest = nullptr;
    unsigned int best = 0;
    for (const std::string& name : m_KnownFields) {
        const unsigned int d = distance.GetEditDistance(lower, name);
        if (nearest == nullptr || d < best) {
            nearest = &name;
            best = d;
        }
    }
    static constexpr unsigned int MAX_FIELD_DISTANCE = 5;
    if (nearest != nullptr && best <= MAX_FIELD_DISTANCE)
        m_Corrections.emplace_back(new WordCorrection(QueryCorrectorDetail::Widen(lower),
                                                      QueryCorrectorDetail::Widen(*nearest)));
}

void QueryCorrector::CorrectWord(const std::string& text, const std::u16string& wide, bool& uncorrectable)
{
    if (text.size() < WordCorrectorLexicon::MIN_CORRECTED_LENGTH || (text[0] >= '0' && text[0] <= '9') ||
        text.find_first_of("*%") != std::string::npos)
        return;
    std::u16string word = wide;
    VorskCharset::Unicode::ToLowerCaseInPlace(word);
    if (m_StopWords != nullptr && m_StopWords->IsStopWord(word))
        return;
    std::u16string correction;
    bool known = m_WordCorrector->GetCorrection(word, correction);
    if (!correction.empty() && !Accepts(correction))
        correction.clear();
    if (known && m_FilterQueryWords && !Accepts(word))
        known = false;
    if (!correction.empty())
        m_Corrections.emplace_back(new WordCorrection(word, correction));
    else if (!known)
        uncorrectable = true;
}

// The walk visits a node's first child, then its next sibling, and an
// unknown word stops everything that is left of the walk it belongs to.
// Phrases and fields start walks of their own whose outcome is dropped: an
// unknown word inside a phrase or a field value ends only that walk. The
// walk keeps its own stack, as a query may chain thousands of operators.
bool QueryCorrector::CollectCorrections()
{
    using Types = QueryCorrectorDetail::Types;
    struct Step {
        antlr::RefAST Node;
        std::uint32_t Walk;
    };
    std::vector<Step> steps;
    std::uint32_t walks = 0;
    steps.push_back({m_Tree->Query.Root(), 0});
    while (!steps.empty()) {
        const Step step = steps.back();
        steps.pop_back();
        const antlr::RefAST& node = step.Node;
        if (!node)
            continue;
        switch (node->getType()) {
        case Types::DQUOTE_:
            steps.push_back({node->getNextSibling(), ++walks});
            steps.push_back({node->getFirstChild(), ++walks});
            break;
        case Types::FIELDNAME_: {
            const std::string field = node->getText();
            CorrectFieldName(field);
            steps.push_back({node->getNextSibling(), ++walks});
            const antlr::RefAST comparison = node->getFirstChild();
            if (comparison && QueryCorrectorDetail::IsCustomFieldOperator(comparison->getType()) &&
                ProtectedFields().count(Vorsk::ToLower(field)) == 0) {
                antlr::RefAST value = comparison->getNextSibling();
                if (value && value->getType() == Types::LPAREN_)
                    value = value->getFirstChild();
                if (value) {
                    // The value's siblings are walked on their own as well,
                    // so a word may be reached twice; the repeated
                    // correction is dropped when the text is written.
                    steps.push_back({value->getNextSibling(), ++walks});
                    if (value->getType() == Types::WORD_)
                        steps.push_back({value, ++walks});
                    else if (value->getType() == Types::DQUOTE_)
                        steps.push_back({value->getFirstChild(), ++walks});
                }
            }
            break;
        }
        default: {
            if (node->getType() == Types::WORD_) {
                bool uncorrectable = false;
                CorrectWord(node->getText(), KIEQueryNodeText(node), uncorrectable);
                if (uncorrectable) {
                    if (step.Walk == 0)
                        return false;
                    // The steps of one walk lie together on top of the
                    // stack: the walks it started have ended.
                    while (!steps.empty() && steps.back().Walk == step.Walk)
                        steps.pop_back();
                    break;
                }
            }
            steps.push_back({node->getNextSibling(), step.Walk});
            steps.push_back({node->getFirstChild(), step.Walk});
            break;
        }
        }
    }
    return true;
}

void QueryCorrector::CorrectQuery(QueryCorrection& correction)
{
    // Each call starts from the tree again.
    m_Corrections.clear();
    m_FilterQueryWords = false;
    if (!CollectCorrections())
        return;
    if (m_WordFilter && !m_Corrections.empty()) {
        // Which words of the query are known decides what may be
        // corrected. Filtering them only makes more of them unknown, so a
        // walk without a correction, or one that gave up, would not do
        // better with them filtered: they are put to the filter only now.
        m_Corrections.clear();
        m_FilterQueryWords = true;
        if (!CollectCorrections())
            return;
    }

    bool allStemToTheirWords = true;
    for (const Vorsk::SmartPtr<WordCorrection>& k : m_Corrections) {
        std::u16string word;
        std::u16string corrected;
        KIEQueryStemmedWord(&m_Language, k->GetWord(), word);
        KIEQueryStemmedWord(&m_Language, k->GetCorrectedWord(), corrected);
        if (word != corrected)
            allStemToTheirWords = false;
        k->SetStemmedCorrectedWord(corrected);
    }

    std::u16string corrected;
    std::u16string stemmed;
    if (!allStemToTheirWords) {
        const std::u16string lower = Vorsk::ToLower(m_CorrectionText);
        std::size_t position = 0;
        for (const Vorsk::SmartPtr<WordCorrection>& k : m_Corrections) {
            const std::size_t at = QueryCorrectorDetail::FindWholeWord(lower, k->GetWord(), position);
            if (at == std::u16string::npos || correction.IsCorrectionAlreadyThere(k))
                continue;
            if (std::find(m_QueryWords.begin(), m_QueryWords.end(), Vorsk::ToLower(k->GetCorrectedWord())) !=
                m_QueryWords.end())
                continue;
            const std::u16string before = m_CorrectionText.substr(position, at - position);
            corrected += before;
            stemmed += before;
            QueryCorrectorDetail::CutTrailingSpaces(corrected);
            QueryCorrectorDetail::CutTrailingSpaces(stemmed);
            std::u16string replacement = k->GetCorrectedWord();
            if (!replacement.empty() && Vorsk::IsUpper(m_CorrectionText[at]))
                replacement[0] = Vorsk::ToUpper(replacement[0]);
            k->SetFirstValue(static_cast<std::uint32_t>(corrected.size()));
            k->SetSecondValue(static_cast<std::uint32_t>(replacement.size()));
            corrected += replacement;
            stemmed += k->GetStemmedCorrectedWord();
            correction.AddCorrectedWord(k);
            position = at + k->GetWord().size();
        }
        corrected.append(m_CorrectionText, position);
        stemmed.append(m_CorrectionText, position);
    }
    correction.CorrectedQuery(corrected);
    correction.CorrectedQueryStemmed(stemmed);
}

} // namespace Tolvan
