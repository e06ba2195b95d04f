// Verb disambiguation: the knowledge base's suffix tests and ordered rules
// decide whether a word is a verb.

#include <VorskLanguage/VorskContext.h>
#include <VorskLanguage/VorskInformationExtraction.h>

#include <ZorvoKnowledgeBase/KnowledgeBaseLanguage.h>

#include <ZorvoKnowledgeBase/KnowledgeBaseFlatWordMap.h>
#include "VorskWindowTokens.h"

#include <VorskCharset/VorskUnicode.h>

#include <string_view>

namespace VorskLanguage::Quorin {

namespace VerbDisambiguationDetail {

using Condition = KnowledgeBaseImport::DisambiguationCondition;

// A condition tested on the token at absolute index `a` of a window whose
// first and last tokens are at `first` and `last`.
class ConditionTest {
public:
    ConditionTest(const TokenList& list, std::uint32_t a, std::uint32_t first, std::uint32_t last)
        : m_List(list), m_Current(list[a]), m_A(a), m_First(first), m_Last(last)
    {
    }

    // The conditions are joined by "and", and the first one that fails ends the test. A rule
    // without conditions holds for every token, so in an ordered list it catches whatever the
    // rules before it left over.
    bool AllHold(const KnowledgeBaseImport::DisambiguationRule& rule) const
    {
        for (const auto& condition : rule.conditions)
            if (!Holds(condition))
                return false;
        return true;
    }

    // Neighbour tests compare m_A with the window's ends before they form an index. The indexes
    // are unsigned, so m_A - 1 at index 0 would wrap round, and any step past an end would read a
    // token outside the window.
    bool Holds(const Condition& condition) const
    {
        const std::uint32_t mask = condition.mask1;
        const std::uint32_t second = condition.mask2;
        switch (condition.kind) {
        case InformationExtraction::RULE_PREVIOUS_WORD:
            return m_A != m_First && WordWith(m_A - 1, mask);
        case InformationExtraction::RULE_NEXT_WORD:
            return m_A != m_Last && WordWith(m_A + 1, mask);
        case InformationExtraction::RULE_PREVIOUS_PUNCTUATION:
            return m_A != m_First && PunctuationWith(m_A - 1, mask);
        case InformationExtraction::RULE_NEXT_PUNCTUATION:
            return m_A != m_Last && PunctuationWith(m_A + 1, mask);
        case InformationExtraction::RULE_PUNCTUATION_AFTER_WORD:
            // Two tokens are needed before the current one, so both the first and the second
            // position of the window fail. With m_First 10 and m_A 11, the punctuation would be
            // token 10 but the word would be token 9, outside the window.
            return m_A != m_First && m_A - 1 != m_First && PunctuationWith(m_A - 1, mask) &&
                   WordWith(m_A - 2, second);
        case InformationExtraction::RULE_SUFFIX: {
            // Every string ends with the empty string, so without this check an empty suffix would
            // hold for every word.
            if (!m_Current.IsType(TYPE_WORD) || condition.text.empty())
                return false;
            return CanonView(m_Current).ends_with(condition.text);
        }
        case InformationExtraction::RULE_PREVIOUS_TEXT:
            return m_A != m_First && WordText(m_A - 1, condition.text);
        case InformationExtraction::RULE_NEXT_TEXT:
            return m_A != m_Last && WordText(m_A + 1, condition.text);
        // Walks back over words that match the first mask, then tests the token where it stopped
        // against the second. With m_First 4 and m_A 8, if 7 and 6 match and 5 does not, token 5
        // is tested. If all of them match, the walk stops at token 4 and tests that one.
        case InformationExtraction::RULE_SKIP_BACK: {
            if (m_A == m_First)
                return false;
            std::uint32_t k = m_A - 1;
            while (k != m_First && WordWith(k, mask))
                --k;
            return WordWith(k, second);
        }
        // The mirror of the backward walk: it stops at m_Last at the latest, and that token must
        // then match the second mask.
        case InformationExtraction::RULE_SKIP_FORWARD: {
            if (m_A == m_Last)
                return false;
            std::uint32_t k = m_A + 1;
            while (k != m_Last && WordWith(k, mask))
                ++k;
            return WordWith(k, second);
        }
        // A kind not handled here fails, which keeps any rule containing it from ever holding.
        default:
            return false;
        }
    }

private:
    // A word of the current sentence sharing a bit with the mask.
    bool WordWith(std::uint32_t index, std::uint32_t mask) const
    {
        // The sentence comparison keeps conditions from reaching over a sentence boundary inside
        // the window. It also ends the skipping walks, because a token of another sentence fails
        // both masks.
        const Token token = m_List[index];
        return token.SentenceNumber() == m_Current.SentenceNumber() && AnalysisDetail::IsWordWith(token, mask);
    }
    bool PunctuationWith(std::uint32_t index, std::uint32_t mask) const
    {
        const Token token = m_List[index];
        return token.SentenceNumber() == m_Current.SentenceNumber() && AnalysisDetail::IsPunctuationWith(token, mask);
    }
    bool WordText(std::uint32_t index, const std::u16string& text) const
    {
        // The whole canonical text must be equal, unlike the suffix test, which compares only the
        // end of the word.
        const Token token = m_List[index];
        return token.SentenceNumber() == m_Current.SentenceNumber() && token.IsType(TYPE_WORD) &&
               CanonView(token) == text;
    }
    static std::u16string_view CanonView(const Token& token)
    {
        // A string view must not be built from a null pointer, so a token without canonical text
        // reads as empty. The view only borrows the characters and must not outlive them.
        return token.CanonText() != nullptr ? std::u16string_view(token.CanonText()) : std::u16string_view();
    }

    const TokenList& m_List;
    const Token m_Current;
    const std::uint32_t m_A;
    const std::uint32_t m_First;
    // Inclusive, like m_First: a window of 5 tokens starting at index 20 has 24 here.
    const std::uint32_t m_Last;
};

} // namespace VerbDisambiguationDetail

// Tests a single rule on the token at `it`, which must lie in the window. An empty window is
// turned away first, because first + 0 - 1 would not give a valid last index.
bool InformationExtraction::RuleApply(const KnowledgeBaseImport::DisambiguationRule& rule,
                                      const TokenList::TokenConstIterator& it, const TokenListWindow& window)
{
    if (window.TokenCount() == 0)
        return false;
    const std::uint32_t first = window.TokensBegin().Index();
    const VerbDisambiguationDetail::ConditionTest test(window.List(), it.Index(), first,
                                                       first + window.TokenCount() - 1);
    return test.AllHold(rule);
}

// The first rule that holds decides, so the order of the rules matters. Its isVerb may be false
// and so overrule a defaultResult of true; the default counts only when no rule holds.
bool InformationExtraction::RuleSystemApply(const std::vector<KnowledgeBaseImport::DisambiguationRule>& rules,
                                            const TokenList::TokenConstIterator& it, const TokenListWindow& window,
                                            bool defaultResult)
{
    if (rules.empty() || window.TokenCount() == 0)
        return defaultResult;
    // One test of the token for every rule (RuleApply's, made once).
    const std::uint32_t first = window.TokensBegin().Index();
    const VerbDisambiguationDetail::ConditionTest test(window.List(), it.Index(), first,
                                                       first + window.TokenCount() - 1);
    for (const auto& rule : rules)
        if (test.AllHold(rule))
            return rule.isVerb;
    return defaultResult;
}

// Goes through the window once and adds the verb flag where the verdict is positive; it does not
// take the flag away from a word. A stop request ends the pass midway and leaves the flags set so
// far.
void InformationExtraction::DisambiguateVerbs(const TokenListWindow& window, const Context& context)
{
    using VorskCharset::Unicode;
    const KnowledgeBaseImport::Language& knowledge = *context.LanguageSpecificKnowledge();
    const auto& rules = knowledge.DisambiguationVerbRules();
    const TokenList& list = window.List();
    KnowledgeBaseImport::FlatWordMap<KnowledgeBaseImport::WordFacts> windowFacts;
    const auto end = window.TokensEnd();
    for (auto it = window.TokensBegin(); it != end; ++it) {
        if (context.IsStopped())
            return;
        if (!it->IsType(TYPE_WORD) || it->IsPartOfSpeechType(POS_VERB))
            continue;
        // The three lists asked about the word, in one lookup; a window's
        // words repeat, and the window's own small map of them stays in the
        // processor's caches where the language's large index does not.
        const char16_t* canon = it->CanonText();
        const std::u16string_view word = canon != nullptr ? std::u16string_view(canon) : std::u16string_view();
        KnowledgeBaseImport::WordFacts facts;
        if (const KnowledgeBaseImport::WordFacts* seen = windowFacts.Find(word)) {
            facts = *seen;
        } else {
            facts = knowledge.Facts(word);
            windowFacts.Insert(word, facts);
        }
        // Words on this list are left untouched before either the suffix tests or the rules can
        // speak.
        if (facts.In(KnowledgeBaseImport::LIST_EXCEPTION_VERBS))
            continue;
        bool verdict = false;
        const char16_t* rawText = it->RawText();
        // Suffixes count only for a word that starts with a lower case letter or begins a
        // sentence. A capitalised word elsewhere gets no verdict here, though the word lists below
        // may still give one.
        if (rawText != nullptr && rawText[0] != 0 && Unicode::IsAlpha(rawText[0]) &&
            (Unicode::IsLowerCase(rawText[0]) || list.IsSentenceBeginning(it))) {
            const std::u16string raw(rawText);
            verdict = knowledge.IsVerbSuffix(raw);
            if (!verdict && knowledge.IsAmbiguousVerbSuffix(raw))
                verdict = RuleSystemApply(rules, it, window, false);
        }
        // List membership replaces the suffix verdict, even a positive one. If no rule holds, an
        // ambiguous word is not a verb, while an ambiguous verb is. A word on both lists is
        // treated as an ambiguous word.
        if (facts.In(KnowledgeBaseImport::LIST_AMBIGUOUS_WORDS))
            verdict = RuleSystemApply(rules, it, window, false);
        else if (facts.In(KnowledgeBaseImport::LIST_AMBIGUOUS_VERBS))
            verdict = RuleSystemApply(rules, it, window, true);
        // As the pass runs from left to right, conditions on preceding words see the flags set
        // here, while conditions on following words see those words before this pass has decided
        // them.
        if (verdict) {
            window.UpdateToken(it)->SetPartOfSpeechType(POS_VERB, false);
            // Written back at once: later rules see the flag.
        }
    }
}

void InformationExtraction::Disambiguate(const TokenListWindow& window, const Context& context)
{
    DisambiguateVerbs(window, context);
}

// The verb pass comes first, so the marker pass runs on tokens that already carry its flags. A
// stop inside the verb pass returns only from that pass; the marker pass is still called.
void InformationExtraction::Disambiguate(const TokenListWindow& window, const Context& context,
                                         Rhetoric::MarkerMap& markers)
{
    DisambiguateVerbs(window, context);
    Rhetoric::DisambiguateRhetoricalMarkers(window, context, markers);
}

} // namespace VorskLanguage::Quorin
