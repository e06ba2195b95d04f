// The tokenizer's scanner: the tokens of a raw token, and the limits.

#include "VorskTokenScanner.h"
#include "VorskCharTypes.h"

#include <VorskLanguage/VorskStopWords.h>

#include <VorskCharset/VorskUnicode.h>

#include <algorithm>

namespace VorskLanguage::Quorin {

using VorskCharset::Unicode;
using TokenizerConstants::TOKEN_PREPARE_OPTIONS;

// Fills the pending token from one piece of text. The raw and canonical strings are reused by the
// next call, so a token must be appended before another is made.
void Tokenizer::Scanner::Pending::Make(std::u16string_view text, std::uint32_t maxLength, std::uint32_t type,
                                       std::uint32_t state)
{
    // The text is cut before the lookup, so long texts that agree in their first maxLength
    // characters share one cache entry.
    raw.assign(text.substr(0, std::min<std::size_t>(text.size(), maxLength)));
    if (const Span* known = prepared.Find(raw)) {
        // The prepared texts lie end to end in one string and are found by offset and length,
        // which stay right when that string grows and moves.
        canon.assign(preparedTexts, known->offset, known->length);
    } else {
        canon.clear();
        Unicode::PrepareString(raw, canon, TOKEN_PREPARE_OPTIONS);
        // The span is taken before the append, so its offset is where canon will begin: with 10
        // characters stored and a canon of 4, it is {10, 4}. Once the cache is full, new texts are
        // still prepared, only not remembered.
        if (prepared.Size() < MAX_PREPARED_TEXTS) {
            prepared.Insert(raw, Span{preparedTexts.size(), canon.size()});
            preparedTexts += canon;
        }
    }
    token.Clear();
    token.SetTexts(raw.c_str(), canon.c_str(), false);
    token.SetType(type, true);
    token.SetState(state, true);
}

// The language knowledge pointer is dereferenced in the initializers, so the context must have
// one.
Tokenizer::Scanner::Scanner(const Context& context, TokenList& list)
    : m_Context(context), m_List(list), m_Knowledge(*context.LanguageSpecificKnowledge()),
      m_Rules(context.ProcessingRules()), m_MaxWordLength(context.MaxWordLength())
{
    m_List.Clear();
    m_List.SetLimits(context);
}

// ---- Limits --------------------------------------------------------------------------

bool Tokenizer::Scanner::LimitsStop(bool charactersRemain, std::uint32_t charsConsumed) const
{
    // Tokens and characters stop only above their maximum, so the list may go one token over,
    // which tells CutToLimits that something was lost. Sentence and word numbers stop on reaching
    // theirs: with a maximum of 3 sentences, a token numbered 3 stops the scan. Those two values
    // are set by Append, hence the test for a non-empty list.
    const std::uint32_t count = m_List.TokenCount();
    return (charactersRemain && charsConsumed > m_Context.MaxSize()) || count > m_Context.MaxTokens() ||
           (SentenceRule() && count != 0 && m_LastSentence >= m_Context.MaxSentences()) ||
           (count != 0 && m_LastWordPosition >= m_Context.MaxWords());
}

bool Tokenizer::Scanner::LimitReached(bool charactersRemain, std::uint32_t charsConsumed) const
{
    // Unlike LimitsStop, this is already true when the list holds exactly the maximum number of
    // tokens.
    return LimitsStop(charactersRemain, charsConsumed) || m_List.TokenCount() >= m_Context.MaxTokens();
}

// Trims from the end in three steps: token count, word positions, then sentences. Any cut in the
// first two clears complete, which makes the third treat the last sentence as unfinished.
void Tokenizer::Scanner::CutToLimits(bool complete)
{
    const std::uint32_t count = m_List.TokenCount();
    if (count == 0)
        return;
    std::uint32_t n = count;
    if (n > m_Context.MaxTokens()) {
        n = m_Context.MaxTokens();
        complete = false;
    }
    const auto token = [this](std::uint32_t index) { return m_List[index]; };
    // Positions at or above the maximum go, so a maximum of 100 keeps positions up to 99.
    while (n > 0 && token(n - 1).WordPos() >= m_Context.MaxWords()) {
        --n;
        complete = false;
    }
    const std::uint32_t maxSentences = m_Context.MaxSentences();
    // Requiring at least 1 keeps maxSentences - 1 from wrapping.
    if (n != 0 && SentenceRule() && m_Context.CutLastSentence() && maxSentences >= 1) {
        const std::uint32_t last = token(n - 1).SentenceNumber();
        // Sentence number 0 is exempt, so text with only that sentence is kept even when
        // incomplete. Otherwise the last sentence stays only if it is within the limit and the
        // text is complete. The sum is made in 64 bits so that the largest number cannot wrap to
        // 0.
        if (last != 0 && !(static_cast<std::uint64_t>(last) + 1 <= maxSentences && complete)) {
            // With a maximum of 3, sentences numbered above 2 go first. If that leaves the end on
            // a sentence boundary, the next loop stops at once; if the list ended in an incomplete
            // sentence 2, that loop removes all of it.
            while (n > 0 && token(n - 1).SentenceNumber() > maxSentences - 1)
                --n;
            // The kept end must be the last token of its sentence.
            while (n > 0 && (n >= count || token(n).SentenceNumber() == token(n - 1).SentenceNumber()))
                --n;
        }
    }
    if (n < count)
        m_List.Resize(n);
}

// ---- Raw tokens --------------------------------------------------------------------------

void Tokenizer::Scanner::ProcessRawToken(const std::u16string& raw, const std::vector<std::uint32_t>& positions,
                                         std::uint32_t state, const std::u16string& separators)
{
    // positions holds one entry more than raw has characters: entry i is where character i starts
    // in the source, and the last entry is the end. It must not be empty.
    const std::uint32_t start = positions.front();
    const std::uint32_t length = positions.back() - start;
    KnowledgeBaseImport::TypeValues kept;
    // An unbreakable text becomes one token with its stored type, whatever punctuation it
    // contains. For a word, the stored punctuationKind value is used as part of speech.
    if (m_Knowledge.IsUnbreakable(raw, &kept)) {
        m_Pending.Make(raw, m_MaxWordLength, kept.type, state);
        Token& token = m_Pending.token;
        if (kept.type == TYPE_PUNCTUATION) {
            token.SetPunctuationType(kept.punctuationKind, true);
        } else if (kept.type == TYPE_WORD) {
            token.SetPartOfSpeechType(kept.punctuationKind, true);
            Classify(token, m_Pending.canon);
            IncreaseWordPosition();
        }
        // The sentence check comes before Append, which stamps the token with the current sentence
        // number.
        CheckSentenceStart(token, start);
        Append(token, start, length);
    } else {
        const std::size_t size = raw.size();
        std::size_t p = 0;
        // Punctuation is peeled from both ends. If brackets and commas count as such, `(abc),`
        // gives p = 1 and q = 4: the core is abc, with `),` left for the end.
        while (p < size && CharTypes::IsPunctuation(raw[p]))
            ++p;
        const std::u16string_view text(raw);
        if (p != 0)
            AddPunctuation(text.substr(0, p), positions.data(), true, state);
        std::size_t q = size;
        // Stopping at p matters when raw is all punctuation: the leading call has taken
        // everything, and both the core and the trailing part are empty.
        while (q > p && CharTypes::IsPunctuation(raw[q - 1]))
            --q;
        if (q > p) {
            const std::u16string_view core = text.substr(p, q - p);
            const std::uint32_t coreStart = positions[p];
            const std::uint32_t coreLength = positions[q] - coreStart;
            // A core of four or more characters starting in lower case clears the flag; a shorter
            // one such as "the" does not.
            if (m_NoLowercaseWord && core.size() >= 4 && Unicode::IsLowerCase(core[0]))
                m_NoLowercaseWord = false;
            bool hasPunctuation = false;
            for (const char16_t c : core)
                hasPunctuation = hasPunctuation || CharTypes::IsPunctuation(c);
            if (!hasPunctuation) {
                AddWord(core, coreStart, coreLength, TYPE_WORD, 0, state, true, true);
            } else {
                // The two exceptions are looked up by canonical text, so it is prepared before the
                // choice. Only a core that is neither is split at its inner punctuation.
                m_Canon.clear();
                Unicode::PrepareString(std::u16string(core), m_Canon, TOKEN_PREPARE_OPTIONS);
                if (m_Knowledge.IsUnbreakableApos(m_Canon))
                    AddWord(core, coreStart, coreLength, TYPE_WORD, 0, state, true, true);
                else if (IsAbbreviationWord(m_Canon, m_Context))
                    AddWord(core, coreStart, coreLength, TYPE_WORD, POS_ABBREVIATION, state, true, true);
                else
                    SplitAtInnerPunctuation(core, positions.data() + p, state);
            }
        }
        if (q < size)
            AddPunctuation(text.substr(q), positions.data() + q, false, state);
    }
    // The separators follow this raw token, so they are judged after its tokens are in the list
    // and still belong to the closing sentence.
    if (m_List.TokenCount() != 0 && SentenceRule() && SeparatorEndsSentence(separators))
        CloseSentence();
}

// ---- Tokens ---------------------------------------------------------------------------------

std::uint32_t Tokenizer::Scanner::Append(Token& token, std::uint32_t start, std::uint32_t length)
{
    token.SetPositions(start, length, m_SentenceNumber, m_WordPosition);
    const std::uint32_t index = m_List.Add(token);
    // These remember the numbers of the last stored token for LimitsStop, since the current
    // sentence and word numbers can move on before another token is added.
    m_LastSentence = m_SentenceNumber;
    m_LastWordPosition = m_WordPosition;
    TokenAdded();
    return index;
}

std::uint32_t Tokenizer::Scanner::AddWord(std::u16string_view text, std::uint32_t start, std::uint32_t length,
                                          std::uint32_t type, std::uint32_t flags, std::uint32_t state,
                                          bool sentenceTest, bool wordPosition)
{
    m_Pending.Make(text, m_MaxWordLength, type, state);
    Token& token = m_Pending.token;
    // The meaning of flags depends on the type: a punctuation kind for punctuation, a part of
    // speech for a word. For other types it is ignored.
    if (type == TYPE_PUNCTUATION) {
        token.SetPunctuationType(flags, true);
    } else if (type == TYPE_WORD) {
        token.SetPartOfSpeechType(flags, true);
        Classify(token, m_Pending.canon);
        // The position is raised before Append stamps it on the token; a caller passing false
        // leaves the word at the current position.
        if (wordPosition)
            IncreaseWordPosition();
    }
    if (sentenceTest)
        CheckSentenceStart(token, start);
    return Append(token, start, length);
}

void Tokenizer::Scanner::AddPunctuation(std::u16string_view characters, const std::uint32_t* positions, bool leading,
                                        std::uint32_t state)
{
    // positions needs one readable entry past the last character, because lengths are differences
    // of neighbouring entries.
    std::size_t i = 0;
    while (i < characters.size()) {
        const char16_t c = characters[i];
        std::size_t run = 1;
        while (i + run < characters.size() && characters[i + run] == c)
            ++run;
        // In `......!` the six dots become one token of length positions[6] - positions[0], and
        // the mark is then handled alone. Four dots become four tokens.
        if (run >= 5 && characters.size() > 1) {
            // A long run of one character is one token, and ends the
            // sentence.
            m_Pending.Make(characters.substr(i, run), m_MaxWordLength, TYPE_PUNCTUATION, state);
            Token& token = m_Pending.token;
            token.SetPunctuationType(Unicode::GetPunctType(c), true);
            CheckSentenceStart(token, positions[i]);
            Append(token, positions[i], positions[i + run] - positions[i]);
            // The sentence is closed after the append, so the run belongs to the sentence it ends.
            if (SentenceRule()) {
                CloseSentence();
                m_LineBreakSeen = false;
            }
            i += run;
            continue;
        }
        if (CharTypes::IsPunctuation(c))
            AddWord(characters.substr(i, 1), positions[i], positions[i + 1] - positions[i], TYPE_PUNCTUATION,
                    Unicode::GetPunctType(c), state, leading, false);
        // Only one character is passed, so a short run is counted again from its next character;
        // the count only shrinks and cannot reach 5.
        ++i;
    }
}

} // namespace VorskLanguage::Quorin
