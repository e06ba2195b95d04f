#include <KeywordIndexEngine/ExactPhraseCheck.h>

#include "DeferredCheckPositions.h"

#include <VorskLanguage/VorskWordsExtractor.h>

#include <stdexcept>
#include <string>

namespace Tolvan {

void ExactPhraseCheck::AddWord(const Vorsk::SmartPtrToConst<Term>& term, std::uint32_t position)
{
    const std::uint32_t previous = m_Words.empty() ? 1 : m_Words.back().Position;
    if (position < previous)
        throw std::invalid_argument("ExactPhraseCheck: word position " + std::to_string(position) + " after " +
                                    std::to_string(previous));
    DeferredChecksDetail::RequirePositions(term, "ExactPhraseCheck");
    m_Words.push_back(Word{term, position});
}

bool ExactPhraseCheck::Matches(std::uint32_t documentID, const Lexicon& lexicon) const
{
    Cursors cursors;
    return Matches(documentID, lexicon, cursors);
}

bool ExactPhraseCheck::Matches(std::uint32_t documentID, const Lexicon& lexicon, Cursors& cursors) const
{
    using Occurence = DeferredChecksDetail::Occurence;
    Occurence::Phrase phrase;
    phrase.reserve(m_Words.size());
    cursors.resize(m_Words.size(), nullptr);
    std::uint32_t before = 0;
    for (std::size_t w = 0; w < m_Words.size(); ++w) {
        const Word& word = m_Words[w];
        Vorsk::SmartPtr<Occurence> positions;
        // A word missing from the document fails the phrase: the document
        // sets over-match, and the word test needs every word's record.
        if (!DeferredChecksDetail::ReadPositionsFrom(lexicon, word.PhraseTerm, documentID, positions, cursors[w]))
            return false;
        const std::uint32_t gap = phrase.empty() ? word.Position - 1 : word.Position - before;
        before = word.Position;
        if (m_Anchored && phrase.empty()) {
            Occurence::Positions& first = positions->GetWordPosition();
            if (first.empty() || first.front() != gap)
                return false;
            // The phrase must occur from the anchor, not merely somewhere
            // after a first word that happens to start the document.
            first.resize(1);
        }
        phrase.emplace_back(std::move(positions), gap);
        // Every match of the phrase is a match of its leading words: when
        // they already fail, the later words' positions are not read.
        if (phrase.size() >= 2 && phrase.size() < m_Words.size() && !Occurence::IsExactPhrase(phrase))
            return false;
    }
    return Occurence::IsExactPhrase(phrase);
}

} // namespace Tolvan
