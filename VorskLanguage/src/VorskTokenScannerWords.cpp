// Word classification, abbreviations, words split at inner punctuation and
// hyphenated compounds.

#include "VorskTokenScanner.h"
#include "VorskCharTypes.h"

#include <VorskLanguage/VorskStopWords.h>

#include <VorskCharset/VorskUnicode.h>

#include <algorithm>

namespace VorskLanguage::Quorin {

using VorskCharset::Unicode;
using TokenizerConstants::TOKEN_PREPARE_OPTIONS;

namespace TokenWordsDetail {

constexpr std::uint32_t NO_INDEX = 0xFFFFFFFF;

// Dotted groups: every full stop closes a group of one or two letters, and
// one or two letters follow the last one ("u.s.a", "ph.d", "e.g").
bool DottedGroups(const std::u16string& text)
{
    std::size_t group = 0;
    for (const char16_t c : text) {
        if (c == u'.') {
            if (group < 1 || group > 2)
                return false;
            group = 0;
        } else if (Unicode::IsAlpha(c)) {
            ++group;
        } else {
            return false;
        }
    }
    // An empty text or one that ends in a full stop leaves the last group at 0 and fails: "u.s"
    // passes, "u.s." does not.
    return group >= 1 && group <= 2;
}

} // namespace TokenWordsDetail

bool Tokenizer::IsAbbreviationWord(const std::u16string& canonText, const Context& context)
{
    return Scanner::IsAbbreviationWord(canonText, context);
}

bool Tokenizer::Scanner::IsAbbreviationWord(const std::u16string& canon, const Context& context)
{
    const KnowledgeBaseImport::Language& knowledge = *context.LanguageSpecificKnowledge();
    return AbbreviationWord(canon, knowledge, knowledge.Facts(canon));
}

bool Tokenizer::Scanner::AbbreviationWord(const std::u16string& canon, const KnowledgeBaseImport::Language& knowledge,
                                          const KnowledgeBaseImport::WordFacts& facts)
{
    using KnowledgeBaseImport::WordList;
    // A dash rules the word out before any list is asked. Compounds get their flags from their
    // joined text in ClassifyCompound.
    if (Unicode::CountPunctType(canon, PUNCT_DASH) != 0)
        return false;
    const bool hasPunctuation = Unicode::ContainsOne(canon, Unicode::PUNCTUATION);
    // The lists are asked about the word's letters: the word itself when
    // it has no punctuation (its facts are at hand), else the word without
    // its punctuation.
    KnowledgeBaseImport::WordFacts letters = facts;
    // "u.s.a" is looked up as "usa", at the price of a second lookup.
    if (hasPunctuation) {
        std::u16string bare;
        Unicode::RemoveCharType(canon, bare, Unicode::PUNCTUATION);
        letters = knowledge.Facts(bare);
    }
    if (letters.In(KnowledgeBaseImport::LIST_ABBREVIATIONS) || letters.In(KnowledgeBaseImport::LIST_MEASURE_ABBREVIATIONS))
        return true;
    // An unlisted word without punctuation still counts if it is all letters and has no vowel,
    // such as "km".
    if (!hasPunctuation)
        return !Unicode::ContainsVowels(canon) && Unicode::ContainsOnly(canon, Unicode::ALPHA);
    return canon.find(u'.') != std::u16string::npos && TokenWordsDetail::DottedGroups(canon);
}

Tokenizer::Scanner::WordClass Tokenizer::Scanner::ClassFlags(const std::u16string& canon) const
{
    using namespace KnowledgeBaseImport;
    // One lookup answers every list asked about the text.
    const WordFacts facts = m_Knowledge.Facts(canon);
    WordClass flags;
    if (AbbreviationWord(canon, m_Knowledge, facts))
        flags.partOfSpeech |= POS_ABBREVIATION;
    // The context's stop words set the type flag too. The wider test below sets only the part of
    // speech, which serves the sentence tests without making the word a TYPE_STOPWORD.
    if (m_Context.StopWords().IsStopWord(canon)) {
        flags.type |= TYPE_STOPWORD;
        flags.partOfSpeech |= POS_STOPWORD;
    }
    if (SentenceRule() && (flags.partOfSpeech & POS_STOPWORD) == 0) {
        const bool oneLetter = canon.size() == 1 && Unicode::IsAlpha(canon[0]);
        if (oneLetter || facts.In(LIST_CROSS_LANGUAGE_STOP_WORDS) || facts.In(LIST_STOP_WORDS))
            flags.partOfSpeech |= POS_STOPWORD;
    }
    if (SentenceRule() && (m_Rules & RULE_WORD_CLASSES) != 0) {
        if (facts.In(LIST_NUMBERS) || Unicode::ContainsOne(canon, Unicode::DIGIT))
            flags.partOfSpeech |= POS_NUMBER;
        flags.partOfSpeech |= facts.partOfSpeech;
        if (facts.In(LIST_SURE_VERBS))
            flags.partOfSpeech |= POS_VERB;
        if (facts.In(LIST_VALID_RHETORICAL_WORDS))
            flags.partOfSpeech |= POS_RHETORICAL_MARKER;
    }
    return flags;
}

void Tokenizer::Scanner::Classify(Token& token, const std::u16string& canon)
{
    // Every flag is added to what the token has, so the flags of a text
    // are the same whatever the token held before.
    WordClass flags;
    // The key is the text alone, so the stored flags hold only while the context and m_Rules stay
    // the same for the scanner's life.
    if (const WordClass* known = m_Classes.Find(canon)) {
        flags = *known;
    } else {
        flags = ClassFlags(canon);
        if (m_Classes.Size() < MAX_CLASSIFIED_WORDS)
            m_Classes.Insert(canon, flags);
    }
    if (flags.type != 0)
        token.SetType(flags.type, false);
    if (flags.partOfSpeech != 0)
        token.SetPartOfSpeechType(flags.partOfSpeech, false);
}

// Each turn of the loop takes a piece without punctuation, then the punctuation run after it.
// `positions` needs one entry more than the word has characters, because the last piece reads its
// end from positions[word.size()].
void Tokenizer::Scanner::SplitAtInnerPunctuation(std::u16string_view word, const std::uint32_t* positions,
                                                 std::uint32_t state)
{
    // A digit anywhere in the word turns compounds off, so the pieces of "covid-19" keep their own
    // flags and word positions.
    bool hasDigit = false;
    for (const char16_t c : word)
        hasDigit = hasDigit || CharTypes::IsDigit(c);
    std::vector<std::u16string> parts;
    std::uint32_t firstIndex = TokenWordsDetail::NO_INDEX;
    bool afterSingleDash = false;
    std::size_t i = 0;
    while (i < word.size()) {
        std::size_t j = i;
        while (j < word.size() && !CharTypes::IsPunctuation(word[j]))
            ++j;
        const std::u16string_view piece = word.substr(i, j - i);
        std::uint32_t index = TokenWordsDetail::NO_INDEX;
        if (!piece.empty()) {
            m_Pending.Make(piece, m_MaxWordLength, TYPE_WORD, state);
            Token& token = m_Pending.token;
            Classify(token, m_Pending.canon);
            // Parts joined by a single dash share a word position: "well" and "known" of
            // "well-known" have the same one, the words of "yes--no" do not.
            if (!afterSingleDash)
                IncreaseWordPosition();
            // Must come after Classify, whose flags the test reads, and before Append, since the
            // test expects the list to end with the preceding token.
            if (i == 0)
                CheckSentenceStart(token, positions[i]);
            index = Append(token, positions[i], positions[j] - positions[i]);
            if (afterSingleDash)
                parts.emplace_back(piece);
        }
        if (j == word.size())
            break;
        std::size_t k = j;
        while (k < word.size() && CharTypes::IsPunctuation(word[k]))
            ++k;
        AddPunctuation(word.substr(j, k - j), positions + j, false, state);
        // Only one lone dash after a piece carries a compound on: "a-b--c" ends the compound of a
        // and b at the double dash. A piece can be empty only at the start of the word, so a
        // leading dash opens no compound.
        if (!hasDigit && k - j == 1 && Unicode::GetPunctType(word[j]) == Unicode::PUNCT_DASH && !piece.empty()) {
            afterSingleDash = true;
            // The first part is recorded only once a dash follows it; later parts were recorded
            // when their tokens were appended.
            if (parts.empty()) {
                parts.emplace_back(piece);
                firstIndex = index;
            }
        } else {
            afterSingleDash = false;
            if (parts.size() >= 2)
                EndCompound(firstIndex, parts);
            parts.clear();
            firstIndex = TokenWordsDetail::NO_INDEX;
        }
        i = k;
    }
    // The loop can end with a compound still open. A word such as "a-" leaves a single part, which
    // is no compound.
    if (parts.size() >= 2)
        EndCompound(firstIndex, parts);
}

// Needs two or more parts and the index of the first part's token. Both steps fill m_Joined from
// empty, so neither depends on what the other left there.
void Tokenizer::Scanner::EndCompound(std::uint32_t firstIndex, const std::vector<std::u16string>& parts)
{
    if ((m_Rules & RULE_WORD_OCCURRENCES) != 0)
        AddCompoundOccurrences(firstIndex, parts);
    ClassifyCompound(firstIndex, parts);
}

// Joins the parts without their dashes, so "e-mail" is looked up as "email". The compound token is
// never added to the list; it only carries the flags to the parts.
void Tokenizer::Scanner::ClassifyCompound(std::uint32_t firstIndex, const std::vector<std::u16string>& parts)
{
    m_Joined.clear();
    for (const std::u16string& part : parts)
        m_Joined += part;
    std::u16string canon;
    Unicode::PrepareString(m_Joined, canon, TOKEN_PREPARE_OPTIONS);
    Token compound;
    compound.SetTexts(m_Joined.c_str(), canon.c_str(), false);
    compound.SetType(TYPE_WORD, true);
    Classify(compound, canon);
    // Parts and dashes alternate in the list: three parts from index 10 end at 10 + 2 * 3 - 2 =
    // 14. The sum is kept in 64 bits so that it cannot wrap.
    const std::uint64_t last = static_cast<std::uint64_t>(firstIndex) + 2 * parts.size() - 2;
    Token token;
    for (std::uint64_t i = firstIndex; i <= last && i < m_List.TokenCount(); ++i) {
        const auto index = static_cast<std::uint32_t>(i);
        m_List.GetAt(index, token);
        // Passes over the dashes between the parts. The parts take the joined word's part of
        // speech but not its type flags.
        if (token.IsType(TYPE_WORD)) {
            token.SetPartOfSpeechType(compound.GetPartOfSpeechTypeFlags(), true);
            m_List.UpdateToken(index, token);
        }
    }
}

void Tokenizer::Scanner::AddCompoundOccurrences(std::uint32_t firstIndex, const std::vector<std::u16string>& parts)
{
    // Runs of at most MAX_COMPOUND_RUN parts: a hostile word of many parts
    // would otherwise record a cubic amount of text.
    const std::size_t longest = std::min(parts.size(), TokenizerConstants::MAX_COMPOUND_RUN);
    std::u16string canon;
    // Records each run of neighbouring parts: "a-b-c" gives "a-b", "b-c" and "a-b-c". With 20
    // parts the longest runs have 16, so the whole word is not recorded.
    for (std::size_t length = 2; length <= longest; ++length) {
        for (std::size_t i = 0; i + length <= parts.size(); ++i) {
            // The parts carry no dashes, so the text gets a plain hyphen whichever dash the source
            // had.
            m_Joined.clear();
            for (std::size_t part = i; part < i + length; ++part) {
                if (part != i)
                    m_Joined += u'-';
                m_Joined += parts[part];
            }
            canon.clear();
            Unicode::PrepareString(m_Joined, canon, TOKEN_PREPARE_OPTIONS);
            // A dash token stands between two parts, so part i is 2 * i after the first: with the
            // first at 10, runs that begin at the third part are recorded at 14.
            m_List.AddWordOccurence(canon, static_cast<std::uint32_t>(firstIndex + 2 * i));
        }
    }
}

} // namespace VorskLanguage::Quorin
