// The summarizer memory: sentence ranking, summaries, their merging across
// windows.

#include <VorskLanguage/VorskContext.h>
#include <VorskLanguage/VorskSummarizerMemory.h>

#include "VorskCharTypes.h"
#include "VorskWindowTokens.h"

#include <VorskCharset/VorskUnicode.h>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

namespace VorskLanguage::Quorin {

namespace SummarizerMemoryDetail {

// A sentence earns key-phrase credit, and keeps its key phrases from
// pruning, from this model score on.
constexpr double KEY_PHRASE_SCORE = 0.15;
// Added by HandleCoherence so that a raised sentence ends just above its follower instead of level
// with it.
constexpr double COHERENCE_LIFT = 0.0001;
// Units of each word that enter a sentence's key; longer words that share these first units count
// as the same word.
constexpr std::size_t KEY_PREFIX = 7;

// CRC-24 of RFC 4880 over the low byte of each unit, bit by bit: the
// definition, and the builder of the table below.
constexpr std::uint32_t Crc24Bitwise(std::uint32_t crc, std::uint32_t byte)
{
    // The byte is lined up with bits 16 to 23, the top of the 24-bit register, so it must be below
    // 256.
    crc ^= byte << 16;
    for (int bit = 0; bit < 8; ++bit) {
        crc <<= 1;
        // The polynomial has bit 24 set itself, so the XOR also clears the bit just shifted out
        // and the register stays within 24 bits. For byte 1 from CRC 0, seven shifts give
        // 0x800000, the eighth gives 0x1000000, and the XOR leaves 0x864CFB.
        if ((crc & 0x1000000) != 0)
            crc ^= 0x1864CFB;
    }
    return crc;
}

// Entry i is the register after byte i has gone through a zero CRC; it is filled at compile time.
struct Crc24Table {
    std::uint32_t entries[256] = {};
    constexpr Crc24Table()
    {
        for (std::uint32_t byte = 0; byte < 256; ++byte)
            entries[byte] = Crc24Bitwise(0, byte);
    }
};

constexpr Crc24Table CRC24_TABLE;

// A byte at a time: the CRC is linear, so one step is the table entry of
// the byte and the CRC's top byte, with the CRC's low 16 bits shifted up.
constexpr std::uint32_t Crc24Step(std::uint32_t crc, std::uint32_t byte)
{
    // Needs a CRC within 24 bits and returns one. From 0xB704CE and byte 0x61 the index is 0xB7 ^
    // 0x61 = 0xD6, and that entry is XORed with 0x04CE00.
    return ((crc << 8) & 0xFFFFFF) ^ CRC24_TABLE.entries[((crc >> 16) ^ byte) & 0xFF];
}

// Both ways agree for every byte from CRCs with every third top byte and
// four low halves. The check is cut in sixteen pieces, one low half and
// every fourth of those top bytes each, each piece a constant of its own:
// the whole would exceed the work a compiler gives one constant (clang's
// limit is about a million steps, -fconstexpr-steps).
constexpr std::uint32_t CHECKED_LOW_HALVES[] = {0x0000u, 0x04CEu, 0xFFFFu, 0x8001u};
constexpr std::uint32_t TOP_STEP = 3;
constexpr std::uint32_t TOP_PIECES = 4;

// Covers one slice of the top bytes: slice 1 tests 3, 15, 27 and so on up to 255. The four slices
// together cover the multiples of 3 below 256 without overlap.
constexpr bool Crc24StepsAgree(std::uint32_t low, std::uint32_t topPiece)
{
    for (std::uint32_t top = topPiece * TOP_STEP; top < 256; top += TOP_PIECES * TOP_STEP)
        for (std::uint32_t byte = 0; byte < 256; ++byte)
            if (Crc24Step((top << 16) | low, byte) != Crc24Bitwise((top << 16) | low, byte))
                return false;
    return true;
}

// The quotient picks the low half and the remainder the slice: piece 6 checks 0x04CE with top
// bytes 6, 18, 30 and so on.
template <std::size_t Piece>
constexpr bool CRC24_PIECE_AGREES = Crc24StepsAgree(CHECKED_LOW_HALVES[Piece / TOP_PIECES], Piece % TOP_PIECES);

template <std::size_t... Piece>
constexpr bool Crc24PiecesAgree(std::index_sequence<Piece...>)
{
    return (CRC24_PIECE_AGREES<Piece> && ...);
}
// The piece count follows the array, so another low half adds four pieces by itself. A mismatch
// stops the build.
static_assert(Crc24PiecesAgree(std::make_index_sequence<std::size(CHECKED_LOW_HALVES) * TOP_PIECES>()));

// High bytes are ignored, so U+0430 and U+0030 both feed 0x30 and give the same CRC. Empty text
// gives the start value.
std::uint32_t Crc24(const std::u16string& text)
{
    std::uint32_t crc = 0xB704CE;
    for (const char16_t unit : text)
        crc = Crc24Step(crc, unit & 0xFF);
    return crc & 0xFFFFFF;
}

} // namespace SummarizerMemoryDetail

// Best sentence first: query matches outrank any score, and the combined score decides among equal
// matches. On a full tie the later sentence comes first; comparing the number also keeps two
// sentences with equal scores from counting as duplicates.
bool Summary::SummarizerMemory::MySentenceSort::operator()(const SentenceIndexElem& a,
                                                          const SentenceIndexElem& b) const
{
    if (a.queryMatches != b.queryMatches)
        return a.queryMatches > b.queryMatches;
    if (a.Combined() != b.Combined())
        return a.Combined() > b.Combined();
    return a.sentenceNumber > b.sentenceNumber;
}

// The text map is built once and outlives rescoring, as it does not depend on the query. Key
// phrases and clauses are held as the memory's own copies, since scoring erases from both.
Summary::SummarizerMemory::SummarizerMemory(const TokenListWindow& window, const Context& context,
                                            const std::vector<KeyPhrase>& keyPhrases,
                                            const Rhetoric::ClauseMap& clauses, bool pruneKeyPhrases)
    : m_Window(window), m_Context(context), m_KeyPhrases(keyPhrases), m_PruneKeyPhrases(pruneKeyPhrases),
      m_Clauses(clauses)
{
    CreateTextMap();
    SentenceScoring();
    m_Scored = true;
}

// Only marks the scores stale; the next Rescore does the work, so adding several words costs one
// scoring.
void Summary::SummarizerMemory::AddQueryWord(const std::u16string& word)
{
    m_QueryWords.push_back(word);
    m_Scored = false;
}

void Summary::SummarizerMemory::ClearQueryWord()
{
    // With nothing to clear, the present scores remain valid and no rescoring is forced.
    if (m_QueryWords.empty())
        return;
    m_QueryWords.clear();
    m_Scored = false;
}

void Summary::SummarizerMemory::SetQueryMatchType(std::uint32_t type)
{
    if (type == m_QueryMatchType)
        return;
    m_QueryMatchType = type;
    m_Scored = false;
}

// ---- Ranking ------------------------------------------------------------------------------------------

void Summary::SummarizerMemory::CreateTextMap()
{
    const auto sentencesEnd = m_Window.SentencesEnd();
    for (auto sentence = m_Window.SentencesBegin(); sentence != sentencesEnd; ++sentence) {
        if (m_Context.IsStopped())
            return;
        // The first token's state decides for the whole sentence. The emptiness test must come
        // first, as an empty sentence has no token to read.
        if (sentence->TokensBegin() != sentence->TokensEnd() &&
            sentence->TokensBegin()->IsState(STATE_TO_SUMMARIZE))
            m_TextMap.emplace(sentence->SentenceNumber(), sentence);
    }
}

// The order matters: pruning reads the grammatical scores, the conceptual scores depend on each
// phrase's rank after pruning, and coherence compares finished conceptual scores. Sorting comes
// last because the sorted set holds copies, which later changes to the index would not reach.
void Summary::SummarizerMemory::SentenceScoring()
{
    if (!m_Context.IsStopped())
        ComputeGrammaticalScores();
    if (m_PruneKeyPhrases)
        PruneKeyPhraseVector(m_Context, m_SentenceIndex, m_KeyPhrases);
    if (!m_Context.IsStopped())
        ComputeConceptualScores(m_Context, m_KeyPhrases, m_SentenceInformation, m_SentenceIndex);
    if (!m_Context.IsStopped())
        HandleCoherence(m_Context, m_SentenceInformation, m_SentenceIndex);
    for (const auto& [number, element] : m_SentenceIndex) {
        if (m_Context.IsStopped())
            break;
        m_SortedSentences.insert(element);
    }
    const std::uint32_t limit = m_Context.SummarizerMaxSentences();
    // Sentences past the limit also leave the index, the features and the clauses, so later word
    // totals count only the kept ones. The set itself is trimmed last because the loop still reads
    // the numbers from it.
    if (m_SortedSentences.size() > limit) {
        auto cut = m_SortedSentences.begin();
        std::advance(cut, limit);
        for (auto element = cut; element != m_SortedSentences.end(); ++element) {
            m_SentenceIndex.erase(element->sentenceNumber);
            m_SentenceInformation.erase(element->sentenceNumber);
            m_Clauses.erase(element->sentenceNumber);
        }
        m_SortedSentences.erase(cut, m_SortedSentences.end());
    }
}

void Summary::SummarizerMemory::ComputeGrammaticalScores()
{
    std::vector<Query> queries;
    PrepareQueries(m_Context, m_QueryWords, m_QueryMatchType, queries);
    // Match positions are stored relative to the window: if it starts at token 500, a match at
    // token 512 is recorded as 12.
    const std::uint32_t base = m_Window.TokensBegin().Index();
    for (const auto& [number, sentence] : m_TextMap) {
        if (m_Context.IsStopped())
            return;
        // The features as the summarizer reads them, then every query match
        // of every token.
        SentenceParams params = SentenceFeatures(*sentence, m_Clauses, false);
        const auto end = sentence->TokensEnd();
        for (auto token = sentence->TokensBegin(); token != end; ++token)
            for (std::uint32_t q = 0; q < queries.size(); ++q)
                if (IsQueryMatch(m_Context, queries[q], token, end, m_QueryMatchType))
                    params.QueryIdVectorAdd(
                        {q, token.Index() - base, static_cast<std::uint32_t>(queries[q].Size())});
        // Matches and score must be taken before params is moved into the map below. A null vector
        // means that no query matched.
        const std::uint32_t matches =
            params.GetQueryIdVector() != nullptr ? static_cast<std::uint32_t>(params.GetQueryIdVector()->size()) : 0;
        const double score = CalculateScore(params);
        m_SentenceInformation.emplace(number, std::move(params));
        m_SentenceIndex.emplace(number, SentenceIndexElem{number, score, 0.0, matches});
    }
}

// Walks from the front and drops phrases none of whose aliases lies in a sentence scoring high
// enough, but only while the list is over the configured number. With 12 phrases and a limit of
// 10, the first two such phrases go and the rest are not examined. If too few can be dropped, the
// list stays over the limit.
void Summary::SummarizerMemory::PruneKeyPhraseVector(const Context& context, const SentenceIndexMap& index,
                                                     std::vector<KeyPhrase>& keyPhrases)
{
    std::size_t position = 0;
    while (!context.IsStopped() && keyPhrases.size() > context.NumKeyPhrases() && position < keyPhrases.size()) {
        const KeyPhrase& phrase = keyPhrases[position];
        bool stays = false;
        for (const auto* alias = phrase.AliasBegin(); alias != phrase.AliasEnd() && !stays; ++alias) {
            const auto element = index.find(alias->SentenceNumber());
            stays = element != index.end() && element->second.score >= SummarizerMemoryDetail::KEY_PHRASE_SCORE;
        }
        // After an erase the next phrase has moved into this position, so the position advances
        // only when the phrase stays.
        if (stays)
            ++position;
        else
            keyPhrases.erase(keyPhrases.begin() + static_cast<std::ptrdiff_t>(position));
    }
}

// The sentence needs at least three words more than length: 5 for a length of 2. The sum is made
// in 64 bits so that a large length cannot wrap, and a sentence without features fails the test.
bool Summary::SummarizerMemory::LongerThanKeyPhrase(std::uint32_t sentence, const SentenceInformationMap& information,
                                                    std::uint32_t length)
{
    const auto found = information.find(sentence);
    return found != information.end() &&
           static_cast<std::uint64_t>(found->second.WordCount()) > static_cast<std::uint64_t>(length) + 2;
}

void Summary::SummarizerMemory::ComputeConceptualScores(const Context& context,
                                                        const std::vector<KeyPhrase>& keyPhrases,
                                                        const SentenceInformationMap& information,
                                                        SentenceIndexMap& index)
{
    std::uint32_t rank = 0;
    for (const KeyPhrase& phrase : keyPhrases) {
        // Counted before the skips, so a phrase without aliases still uses up its rank.
        ++rank;
        if (context.IsStopped())
            return;
        if (phrase.AliasCount() == 0)
            continue;
        // Taken from the first alias and applied to all aliases of the phrase.
        const std::uint32_t length = phrase[0].EndToken() - phrase[0].StartToken();
        bool first = true;
        for (const auto* alias = phrase.AliasBegin(); alias != phrase.AliasEnd(); ++alias) {
            const std::uint32_t sentence = alias->SentenceNumber();
            const auto element = index.find(sentence);
            if (element == index.end() || !LongerThanKeyPhrase(sentence, information, length) ||
                !(element->second.score > SummarizerMemoryDetail::KEY_PHRASE_SCORE))
                continue;
            // The first alias that qualifies earns 1 / rank, later ones less the further on their
            // sentence is. At rank 2 the first earns 0.5 and a later one in sentence 8 earns 1 /
            // ((8 + 2) / 2) = 0.2. Skipped aliases do not use up the first credit, and several
            // aliases in one sentence add up.
            element->second.conceptualScore +=
                first ? 1.0 / rank : 1.0 / ((static_cast<double>(sentence) + rank) / 2.0);
            first = false;
        }
    }
}

// Lifts the sentence before one with an external link, so that the pair tends to be ranked
// together. If entry 5 has such a link and scores 0.5 while entry 4 scores 0, entry 4 becomes
// 0.5001. The single forward pass does not carry a lift further back: if entry 6 then raises entry
// 5, entry 4 stays as it is.
void Summary::SummarizerMemory::HandleCoherence(const Context& context, const SentenceInformationMap& information,
                                                SentenceIndexMap& index)
{
    // Without this, std::next below would step past the end.
    if (index.empty())
        return;
    auto previous = index.begin();
    for (auto current = std::next(previous); current != index.end(); previous = current++) {
        if (context.IsStopped())
            return;
        const auto features = information.find(current->first);
        if (features != information.end() && features->second.HasExternalLink() &&
            previous->second.conceptualScore < current->second.conceptualScore)
            previous->second.conceptualScore = current->second.conceptualScore + SummarizerMemoryDetail::COHERENCE_LIFT;
    }
}

void Summary::SummarizerMemory::Rescore()
{
    if (m_Scored)
        return;
    // All three must be emptied first: emplace does not replace an existing entry, and old copies
    // would stay in the sorted set beside the new ones.
    m_SentenceIndex.clear();
    m_SentenceInformation.clear();
    m_SortedSentences.clear();
    SentenceScoring();
    m_Scored = true;
}

// ---- Summaries -------------------------------------------------------------------------------------------

std::int32_t Summary::SummarizerMemory::UniqueKey(const std::u16string& text)
{
    return static_cast<std::int32_t>(SummarizerMemoryDetail::Crc24(text));
}

// The key ignores tokens that are not words and whatever follows a word's seventh unit, so
// sentences that differ only there count as repeats. Both "summarize" and "summarizer" contribute
// "summari".
std::int32_t Summary::SummarizerMemory::UniqueKey(const TokenList::Sentence& sentence)
{
    std::u16string text;
    const auto end = sentence.TokensEnd();
    for (auto token = sentence.TokensBegin(); token != end; ++token) {
        if (!token->IsType(TYPE_WORD))
            continue;
        const char16_t* canon = token->CanonText();
        const std::u16string_view view = canon != nullptr ? std::u16string_view(canon) : std::u16string_view();
        text.append(view.substr(0, std::min(view.size(), SummarizerMemoryDetail::KEY_PREFIX)));
        // Keeps word boundaries in the key, so "ab c" and "a bc" differ. A word without canonical
        // text adds just this space.
        text += u' ';
    }
    CharTypes::ToBaseInPlace(text);
    return UniqueKey(text);
}

// A sentence without features counts as 0 words, and the lookup adds no entry.
std::uint32_t Summary::SummarizerMemory::WordsOf(std::uint32_t sentence) const
{
    const auto found = m_SentenceInformation.find(sentence);
    return found != m_SentenceInformation.end() ? found->second.WordCount() : 0;
}

// Counts the best sentences needed to reach the word number; the last one may overshoot it. With
// lengths 12, 9 and 15 and 20 words asked, the sums are 12 and 21, so the result is 2. Even 0
// words gives one sentence if there is any.
std::uint32_t Summary::SummarizerMemory::NumWord2numSentence(std::uint32_t words) const
{
    std::uint64_t sum = 0;
    std::uint32_t count = 0;
    for (const SentenceIndexElem& element : m_SortedSentences) {
        if (sum >= words && count != 0)
            break;
        sum += WordsOf(element.sentenceNumber);
        ++count;
    }
    return count;
}

std::uint32_t Summary::SummarizerMemory::PctText2numSentence(std::uint32_t percent) const
{
    // The base is the sentences kept by scoring, not the whole window.
    std::uint64_t total = 0;
    for (const auto& entry : m_SentenceInformation)
        total += entry.second.WordCount();
    if (total == 0)
        return 0;
    std::uint64_t sum = 0;
    std::uint32_t count = 0;
    for (const SentenceIndexElem& element : m_SortedSentences) {
        sum += WordsOf(element.sentenceNumber);
        ++count;
        // The share is rounded down. With lengths 12, 9 and 15, 50 percent takes two sentences: 12
        // of 36 is 33, 21 of 36 is 58. The test follows the addition, so 0 percent still takes
        // one.
        if (sum * 100 / total >= percent)
            return count;
    }
    return count;
}

// Takes sentences in rank order but puts back those whose key was already taken. With count 3 and
// ranking 7, 2, 9, 4, where 9 repeats 7, it takes 7, 2 and 4. The selection should come in empty,
// since its size serves both as the limit and as the next rank.
void Summary::SummarizerMemory::ExtractSentences(std::uint32_t count, Selection& selection)
{
    std::set<std::int32_t> keys;
    std::vector<std::uint32_t> waiting;
    for (auto element = m_SortedSentences.begin(); element != m_SortedSentences.end() && selection.size() < count;
         ++element) {
        const auto sentence = m_TextMap.find(element->sentenceNumber);
        const std::int32_t key = sentence != m_TextMap.end() ? UniqueKey(*sentence->second) : UniqueKey(u"");
        if (keys.insert(key).second)
            selection.emplace_back(element->sentenceNumber, static_cast<std::uint32_t>(selection.size()));
        else
            waiting.push_back(element->sentenceNumber);
    }
    // Repeats are used only when the distinct sentences do not fill the count.
    for (std::size_t i = 0; i < waiting.size() && selection.size() < count; ++i)
        selection.emplace_back(waiting[i], static_cast<std::uint32_t>(selection.size()));
    // Back to text order by sentence number; the second member still tells the rank, so the
    // example ends as 2, 4, 7 with ranks 1, 2, 0.
    std::sort(selection.begin(), selection.end());
}

// Word and percent sizes are turned into a sentence count first, so whole sentences are selected
// for each size. The ranking must be current before that, hence the Rescore; a stopped context
// leaves the selection untouched.
void Summary::SummarizerMemory::CreateSummary(SummarySizeType type, std::uint32_t n, Selection& selection)
{
    Rescore();
    if (m_Context.IsStopped())
        return;
    switch (type) {
    case SUMMARY_SIZE_SENTENCE_COUNT:
        ExtractSentences(n, selection);
        break;
    case SUMMARY_SIZE_WORD_COUNT:
        ExtractSentences(NumWord2numSentence(n), selection);
        break;
    case SUMMARY_SIZE_PERCENT:
        ExtractSentences(PctText2numSentence(n), selection);
        break;
    // Other sizes select nothing; excerpts are handled by the overload that returns texts.
    default:
        break;
    }
}

void Summary::SummarizerMemory::SentenceText(std::uint32_t sentence, std::u16string& text) const
{
    const auto found = m_TextMap.find(sentence);
    if (found == m_TextMap.end())
        return;
    const auto first = found->second->TokensBegin();
    const auto end = found->second->TokensEnd();
    if (first == end)
        return;
    const Token last = *(end - 1);
    // The span in the source serves as the estimate: a first token at 100 and a last one at 140 of
    // length 5 reserve 45 units.
    text.reserve(static_cast<std::size_t>(last.SourcePosition()) + last.SourceLength() - first->SourcePosition());
    m_Window.List().Text(first.Index(), end.Index(), text, true);
}

void Summary::SummarizerMemory::CreateSummary(SummarySizeType type, std::uint32_t n,
                                              std::vector<std::u16string>& texts)
{
    // An excerpt bypasses the sentence selection, so it has to bring the scores up to date itself.
    if (type == SUMMARY_SIZE_EXCERPT) {
        Rescore();
        if (!m_Context.IsStopped())
            ExtractExcerpt(n, texts);
        return;
    }
    Selection selection;
    CreateSummary(type, n, selection);
    for (const auto& [sentence, rank] : selection) {
        if (m_Context.IsStopped())
            return;
        std::u16string text;
        SentenceText(sentence, text);
        texts.push_back(std::move(text));
    }
}

void Summary::SummarizerMemory::CreateSummary(SummarySizeType type, std::uint32_t n,
                                              std::vector<SummarySentence>& sentences)
{
    // Unlike the overload for plain texts, which appends, this one replaces what the caller
    // passed.
    sentences.clear();
    Selection selection;
    CreateSummary(type, n, selection);
    sentences.reserve(selection.size());
    for (const auto& [sentence, rank] : selection) {
        if (m_Context.IsStopped())
            return;
        SummarySentence record{sentence, WordsOf(sentence), rank, {}};
        SentenceText(sentence, record.text);
        sentences.push_back(std::move(record));
    }
}

// Shares a word budget among memories by turns, each giving its next best sentence, then lets each
// memory build its own summary of as many sentences as it gave. The last sentence taken may exceed
// the budget. The output follows the order of the memories, with each one's sentences in text
// order, not the order of the turns.
void Summary::SummarizerMemory::Merge(std::uint32_t budget, const HandleVector& memories,
                                      std::vector<SummarySentence>& output, const Context& /*context*/)
{
    struct Cursor {
        SummarizerMemory* memory;
        SortedSentences::const_iterator position;
        std::uint32_t taken = 0;
    };
    std::vector<Cursor> cursors;
    std::vector<std::size_t> turns;  // the memories still in the round, in vector order
    for (const Handle& memory : memories) {
        cursors.push_back({memory.Get(), memory->m_SortedSentences.begin(), 0});
        // Empty rankings never join the round, so a cursor in the round always points at a
        // sentence.
        if (!memory->m_SortedSentences.empty())
            turns.push_back(cursors.size() - 1);
    }
    std::uint64_t words = 0;
    std::size_t turn = 0;
    std::uint32_t takenTotal = 0;
    while (budget != 0 && !turns.empty()) {
        Cursor& cursor = cursors[turns[turn]];
        const SortedSentences& ranking = cursor.memory->m_SortedSentences;
        const auto wordsOf = [&](std::uint32_t sentence) {
            // A missing entry is created empty, as the features map's reader
            // does.
            return cursor.memory->m_SentenceInformation[sentence].WordCount();
        };
        std::uint32_t count = wordsOf(cursor.position->sentenceNumber);
        // On its first turn a memory gives two sentences if the first leaves some budget. With
        // budget 50, A with 20 and 10 words gives both, making 30; B with 15 and 8 then reaches 45
        // and 53, which ends the round. The size test keeps the second step off the end.
        if (cursor.position == ranking.begin() && words + count < budget && ranking.size() > 1) {
            words += count;
            ++cursor.taken;
            ++takenTotal;
            ++cursor.position;
            count = wordsOf(cursor.position->sentenceNumber);
        }
        words += count;
        ++cursor.taken;
        ++takenTotal;
        ++cursor.position;
        if (cursor.position == ranking.end()) {
            turns.erase(turns.begin() + static_cast<std::ptrdiff_t>(turn));
            // After the erase, turn already names the next memory; it wraps to the front only if
            // the last one was removed.
            if (turn == turns.size())
                turn = 0;
        } else {
            turn = (turn + 1) % turns.size();
        }
        if (words >= budget)
            break;
    }
    output.reserve(output.size() + takenTotal);
    for (const Cursor& cursor : cursors) {
        if (cursor.taken == 0)
            continue;
        std::vector<SummarySentence> sentences;
        // Only the number taken is passed on. The memory selects anew and puts repeats back, so
        // its sentences can differ from those counted against the budget.
        cursor.memory->CreateSummary(SUMMARY_SIZE_SENTENCE_COUNT, cursor.taken, sentences);
        output.insert(output.end(), std::make_move_iterator(sentences.begin()),
                      std::make_move_iterator(sentences.end()));
    }
}

} // namespace VorskLanguage::Quorin
