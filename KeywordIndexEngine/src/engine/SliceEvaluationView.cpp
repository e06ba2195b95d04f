/*
 * Answers the term-document evaluator's questions about a slice by passing them on to the slice,
 * keeping no copy of the answers. The two field questions go through the slice's settings instead,
 * and being listed there turns into the answer no. The lexicon serves only to resolve an alias to
 * its field.
 */
#include "SliceEvaluationView.h"

#include <KeywordIndexEngine/KeywordIndexEngine.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>

namespace Tolvan {

namespace {

// Whether the settings' set lists the field, or the field an alias names.
bool EvaluationViewFieldListed(const KeywordIndexEngineConfig::FieldNameSet& listed, const Lexicon* lexicon,
                               const std::string& field)
{
    if (listed.count(field) != 0)
        return true;
    // An alias is listed when its field is: with "headline" an alias of "title" and only "title"
    // listed, the first lookup misses and this one succeeds. Without a lexicon only the literal
    // name counts.
    std::string aliased;
    return lexicon != nullptr && lexicon->GetFieldForAlias(field, aliased) && listed.count(aliased) != 0;
}

} // namespace

const VorskLanguage::Language& SliceEvaluationView::GetLanguage() const
{
    return m_Slice.GetLanguage();
}

const VorskLanguage::StopWords& SliceEvaluationView::StopWords() const
{
    return m_Slice.StopWords();
}

std::uint32_t SliceEvaluationView::GetNumberOfDocuments() const
{
    return m_Slice.GetNumberOfDocuments();
}

std::uint32_t SliceEvaluationView::GetCurrentDocumentID() const
{
    return m_Slice.GetCurrentDocumentID();
}

bool SliceEvaluationView::IsCustomFieldRankable(const std::string& field) const
{
    return m_Slice.GetConfig()->ReadLocked([&](const KeywordIndexEngineConfig& config) {
        return !EvaluationViewFieldListed(config.GetRankingIgnoredField(), m_Lexicon.Get(), field);
    });
}

bool SliceEvaluationView::IsCustomFieldStemmable(const std::string& field) const
{
    return m_Slice.GetConfig()->ReadLocked([&](const KeywordIndexEngineConfig& config) {
        return !EvaluationViewFieldListed(config.GetStemmingIgnoredField(), m_Lexicon.Get(), field);
    });
}

} // namespace Tolvan
