// Noun-phrase extraction: one left-to-right pass over a window recording
// runs of content words, every shorter run inside them and phrases joined by
// middle words.

#include <VorskLanguage/VorskContext.h>
#include <VorskLanguage/VorskInformationExtraction.h>

#include "VorskCharTypes.h"
#include "VorskWindowTokens.h"

#include <VorskCharset/VorskUnicode.h>

#include <algorithm>

namespace VorskLanguage::Quorin {

using VorskCharset::Unicode;

// Records the noun phrases of a token window in the caller's map while walking the tokens once.
// Run takes each word from ReadWord, which joins dash compounds, and keeps in m_Current the open
// phrases that end at the previous word. A content word is recorded alone and appended to each
// open phrase; a middle word extends only the longest. Phrases with a middle word wait until the
// run or sentence ends, when FlushMiddleCandidates records them. Record also marks the covered
// tokens in the window, so the pass changes its input.
bool InformationExtraction::IsWordDashWord(const TokenList::TokenConstIterator& first,
                                           const TokenList::TokenConstIterator& middle,
                                           const TokenList::TokenConstIterator& last, std::uint32_t wordPosition)
{
    return AnalysisDetail::IsPunctuationWith(*middle, PUNCT_DASH) && first->IsType(TYPE_WORD) &&
           last->IsType(TYPE_WORD) && first->WordPos() == wordPosition && middle->WordPos() == wordPosition &&
           last->WordPos() == wordPosition;
}

// Fewer capitals win, then the longer spelling, so "data mining" replaces "Data Mining" with 0
// against 2. On a full tie the current spelling stays.
bool InformationExtraction::IsBestCapitalization(const std::u16string& candidate, const std::u16string& current)
{
    const std::uint32_t candidateUpper = Unicode::CountCharType(candidate, Unicode::UPPER_CASE);
    const std::uint32_t currentUpper = Unicode::CountCharType(current, Unicode::UPPER_CASE);
    return candidateUpper < currentUpper || (candidateUpper == currentUpper && candidate.size() > current.size());
}

// Keeps references to the window, context and map, which must outlive it.
class InformationExtraction::NounPhraseExtractor {
public:
    NounPhraseExtractor(const TokenListWindow& window, const Context& context, NounPhraseMap& map)
        : m_Window(window), m_Tokens(window), m_Context(context), m_Map(map),
          m_MaxLength(context.MaxNounPhraseLength())
    {
        // The tables hold MaxNounPhraseLength + 1 candidates at most.
        const std::uint64_t capacity = static_cast<std::uint64_t>(m_MaxLength) + 1;
        // The capacity is computed in 64 bits so that the largest length plus one cannot wrap. The
        // cap of 1024 keeps a huge setting from reserving memory up front.
        m_Current.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(capacity, 1024)));
        m_Next.reserve(m_Current.capacity());
    }

    void Run();

private:
    struct Candidate {
        std::u16string canon;
        std::u16string raw;
        // Stays set once a middle word is in the phrase, and delays recording until the run or
        // sentence ends.
        bool containsMiddle = false;
        // Set while the last word is a middle word. Such a phrase is not recorded, so "university
        // of" is dropped if nothing follows.
        bool endsWithMiddle = false;
        // Tokens beyond the first in dash compounds. Record subtracts them, so that a compound
        // counts as one word towards the length limit.
        std::uint32_t joined = 0;
        std::uint32_t start = 0;
        std::uint32_t sentence = 0;
    };

    // One word as the pass reads it: a token, or a dash compound.
    struct Word {
        Token token;
        std::u16string canon;
        std::u16string raw;
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        std::uint32_t joined = 0;
    };

    void ReadWord(std::uint32_t position, Word& word) const;
    NounPhrase* Record(const std::u16string& canon, const std::u16string& raw, std::uint32_t start, std::uint32_t end,
                       std::uint32_t sentence, std::uint32_t joined);
    // Records the candidates holding a middle word (not last) up to `end`.
    void FlushMiddleCandidates(std::uint32_t end);
    void CloseRun(std::uint32_t position);
    bool IsLanguage(Vorsk::LANGUAGE a, Vorsk::LANGUAGE b) const
    {
        return m_Context.Language() == a || m_Context.Language() == b;
    }

    const TokenListWindow& m_Window;
    const AnalysisDetail::WindowTokens m_Tokens;
    const Context& m_Context;
    NounPhraseMap& m_Map;
    const std::uint32_t m_MaxLength;
    std::vector<Candidate> m_Current;
    std::vector<Candidate> m_Next;
    NounPhrase* m_LastSingle = nullptr;
    // The key of the phrase being recorded, reused.
    std::u16string m_Key;
};

void InformationExtraction::NounPhraseExtractor::ReadWord(std::uint32_t position, Word& word) const
{
    word.token = m_Tokens[position];
    // Assigned in place: the word's strings keep their capacity from one
    // token to the next.
    const char16_t* canon = word.token.CanonText();
    const char16_t* raw = word.token.RawText();
    // The text pointers can be null, and assigning a null pointer to a string is undefined, so an
    // empty string stands in.
    word.canon.assign(canon != nullptr ? canon : u"");
    word.raw.assign(raw != nullptr ? raw : u"");
    word.start = position;
    word.end = position + 1;
    word.joined = 0;
    const std::uint32_t count = m_Tokens.Count();
    if (position + 2 >= count || !word.token.IsType(TYPE_WORD))
        return;
    const Token next = m_Tokens[position + 1];
    if (!AnalysisDetail::IsPunctuationWith(next, PUNCT_DASH) || next.SentenceNumber() != word.token.SentenceNumber())
        return;
    const auto first = m_Tokens.At(position);
    const std::uint32_t wordPosition = word.token.WordPos();
    std::uint32_t k = 2;
    // Each step takes a dash and a word that share the first word's position. For "state-of-art"
    // at 0, k = 2 sets end to 3 and k = 4 sets it to 5, so joined becomes 4.
    while (position + k < count &&
           InformationExtraction::IsWordDashWord(first, m_Tokens.At(position + k - 1), m_Tokens.At(position + k),
                                                 wordPosition)) {
        const Token part = m_Tokens[position + k];
        word.raw += u'-';
        word.raw += part.RawText() != nullptr ? part.RawText() : u"";
        word.canon += u'-';
        word.canon += part.CanonText() != nullptr ? part.CanonText() : u"";
        word.end = position + k + 1;
        k += 2;
    }
    if (word.end > position + 1) {
        word.joined = word.end - word.start - 1;
        // The compound covers all its tokens in the source.
        const Token last = m_Tokens[word.end - 1];
        // The length runs from the start of the first part to the end of the last. With a first
        // part at 10 and a last at 16 of length 5 it is 16 + 5 - 10 = 11.
        word.token.SetPositions(word.token.SourcePosition(),
                                last.SourcePosition() + last.SourceLength() - word.token.SourcePosition(),
                                word.token.SentenceNumber(), word.token.WordPos());
    }
}

NounPhrase* InformationExtraction::NounPhraseExtractor::Record(const std::u16string& canon, const std::u16string& raw,
                                                               std::uint32_t start, std::uint32_t end,
                                                               std::uint32_t sentence, std::uint32_t joined)
{
    // Checked before anything is changed, so a phrase that is too long leaves no mark on the
    // tokens or the map. "state-of-art" has 5 - 0 - 4 = 1 word.
    if (static_cast<std::uint64_t>(end) - start - joined > m_MaxLength)
        return nullptr;
    for (std::uint32_t i = start; i < end && i < m_Tokens.Count(); ++i)
        if (!m_Tokens[i].IsType(TYPE_NOUNPHRASE))
            m_Window.UpdateToken(i)->SetType(TYPE_NOUNPHRASE, false);
    m_Key.clear();
    CharTypes::AppendBase(canon, m_Key);
    auto entry = m_Map.find(m_Key);
    if (entry == m_Map.end()) {
        entry = m_Map.emplace(m_Key, NounPhrase()).first;
        entry->second.SetBestCapitalization(raw);
    } else if (InformationExtraction::IsBestCapitalization(raw, entry->second.GetBestCapitalization())) {
        entry->second.SetBestCapitalization(raw);
    }
    entry->second.Add(start, end, sentence);
    // The pointer is used after further phrases have been added, so the map must not move its
    // entries on insertion.
    return &entry->second;
}

void InformationExtraction::NounPhraseExtractor::FlushMiddleCandidates(std::uint32_t end)
{
    for (const Candidate& candidate : m_Current)
        if (candidate.containsMiddle && !candidate.endsWithMiddle)
            Record(candidate.canon, candidate.raw, candidate.start, end, candidate.sentence, candidate.joined);
}

void InformationExtraction::NounPhraseExtractor::CloseRun(std::uint32_t position)
{
    if (m_Current.empty())
        return;
    // In English and German the last content word of a run is marked as head. French and Spanish
    // mark the first one, in Run.
    if (IsLanguage(Vorsk::LANGUAGE_ENGLISH, Vorsk::LANGUAGE_GERMAN) && m_LastSingle != nullptr)
        m_LastSingle->SetHeadFlag(true);
    // Must come before the clear, since the waiting phrases exist only in m_Current.
    FlushMiddleCandidates(position);
    m_Current.clear();
}

void InformationExtraction::NounPhraseExtractor::Run()
{
    const std::uint32_t count = m_Tokens.Count();
    if (count == 0)
        return;
    std::uint32_t lastSentence = m_Tokens[0].SentenceNumber();
    std::uint32_t skipUntil = 0;
    Word word;
    for (std::uint32_t position = 0; position < count; ++position) {
        if (m_Context.IsStopped())
            break;
        if (position < skipUntil)
            continue;
        ReadWord(position, word);
        // The loop still steps by one token, so the parts already taken into a compound are
        // skipped by this mark.
        skipUntil = word.end;
        const Token& token = word.token;
        // No phrase crosses a sentence. Waiting phrases end where the new sentence's first word
        // starts.
        if (token.SentenceNumber() != lastSentence) {
            FlushMiddleCandidates(word.start);
            m_Current.clear();
            lastSentence = token.SentenceNumber();
        }
        const std::uint32_t flags = token.GetPartOfSpeechTypeFlags();
        // A token with any other part-of-speech flag, a single-character word or punctuation
        // closes the run. Without flags the word is a content word.
        const bool qualifies = token.IsState(STATE_TO_SUMMARIZE) && token.IsType(TYPE_WORD) &&
                               token.SourceLength() >= 2 && (flags == 0 || (flags & NP_MIDDLE_WORD) != 0);
        if (!qualifies) {
            CloseRun(word.start);
            continue;
        }
        if ((flags & NP_MIDDLE_WORD) != 0) {
            // A middle word cannot open a phrase, so it is ignored when no phrase is open.
            if (m_Current.empty())
                continue;
            auto longest = m_Current.begin();
            for (auto candidate = m_Current.begin(); candidate != m_Current.end(); ++candidate)
                if (candidate->canon.size() > longest->canon.size())
                    longest = candidate;
            Candidate extended = std::move(*longest);
            extended.canon += u' ';
            extended.canon += word.canon;
            extended.raw += u' ';
            extended.raw += word.raw;
            extended.containsMiddle = extended.endsWithMiddle = true;
            // Only the extended phrase lives on, so later words do not join the shorter ones.
            // "university of south florida" yields the three content words, "south florida" and
            // the whole phrase, but not "university of south".
            m_Current.clear();
            m_Current.push_back(std::move(extended));
            continue;
        }

        m_Next.clear();
        NounPhrase* single = Record(word.canon, word.raw, word.start, word.end, token.SentenceNumber(), word.joined);
        m_Next.push_back({word.canon, word.raw, false, false, word.joined, word.start, token.SentenceNumber()});
        // An empty m_Current means this is the first content word of the run.
        if (m_Current.empty() && single != nullptr &&
            IsLanguage(Vorsk::LANGUAGE_FRENCH, Vorsk::LANGUAGE_SPANISH))
            single->SetHeadFlag(true);
        for (Candidate& candidate : m_Current) {
            candidate.canon += u' ';
            candidate.canon += word.canon;
            candidate.raw += u' ';
            candidate.raw += word.raw;
            candidate.joined += word.joined;
            candidate.endsWithMiddle = false;
            // Without a middle word the phrase is recorded now; one that is
            // too long is dropped.
            if (!candidate.containsMiddle && Record(candidate.canon, candidate.raw, candidate.start, word.end,
                                                    candidate.sentence, candidate.joined) == nullptr)
                continue;
            m_Next.push_back(std::move(candidate));
        }
        // Swapping keeps the capacity of both tables for the next word.
        std::swap(m_Current, m_Next);
        m_LastSingle = single;
    }
    FlushMiddleCandidates(count);
}

void InformationExtraction::ExtractNounPhrases(const TokenListWindow& window, const Context& context,
                                               NounPhraseMap& nounPhrases)
{
    // The map is not cleared, so phrases from several windows add up in it.
    NounPhraseExtractor extractor(window, context, nounPhrases);
    extractor.Run();
}

} // namespace VorskLanguage::Quorin
