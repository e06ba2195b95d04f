// The Porter stemmer in its rule-table form.

#include <VorskLanguage/VorskPorterStemming.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace VorskLanguage {

namespace PorterDetail {

constexpr std::size_t MIN_WORD = 5;
constexpr std::size_t MAX_WORD = 63;

enum class Condition : std::uint8_t {
    NONE,
    CONTAINS_VOWEL,  // the rest holds a vowel
    SHORT_CVC,       // m = 1 and the rest ends consonant-vowel-consonant
    NOT_SHORT_CVC,   // m = 1 and the rest does not end so
};

struct Rule {
    std::string_view from;
    std::string_view to;
    int minMeasure;  // the measure of the rest must be greater
    Condition condition;
};

constexpr int ANY = -1;

// Each step's list; the first rule that fires ends the step.
constexpr Rule STEP_1A[] = {
    {"sses", "ss", ANY, Condition::NONE},
    {"ies", "i", ANY, Condition::NONE},
    {"ss", "ss", ANY, Condition::NONE},
    {"s", "", ANY, Condition::NONE},
};
constexpr Rule STEP_1B[] = {
    {"eed", "ee", 0, Condition::NONE},
    {"ed", "", ANY, Condition::CONTAINS_VOWEL},
    {"ing", "", ANY, Condition::CONTAINS_VOWEL},
};
constexpr Rule STEP_1B1[] = {
    {"at", "ate", ANY, Condition::NONE}, {"bl", "ble", ANY, Condition::NONE}, {"iz", "ize", ANY, Condition::NONE},
    {"bb", "b", ANY, Condition::NONE},   {"dd", "d", ANY, Condition::NONE},   {"ff", "f", ANY, Condition::NONE},
    {"gg", "g", ANY, Condition::NONE},   {"mm", "m", ANY, Condition::NONE},   {"nn", "n", ANY, Condition::NONE},
    {"pp", "p", ANY, Condition::NONE},   {"rr", "r", ANY, Condition::NONE},   {"tt", "t", ANY, Condition::NONE},
    {"ww", "w", ANY, Condition::NONE},   {"xx", "x", ANY, Condition::NONE},   {"", "e", ANY, Condition::SHORT_CVC},
};
constexpr Rule STEP_1C[] = {
    {"y", "i", ANY, Condition::CONTAINS_VOWEL},
};
constexpr Rule STEP_2[] = {
    {"ational", "ate", 0, Condition::NONE}, {"tional", "tion", 0, Condition::NONE},
    {"enci", "ence", 0, Condition::NONE},   {"anci", "ance", 0, Condition::NONE},
    {"izer", "ize", 0, Condition::NONE},    {"abli", "able", 0, Condition::NONE},
    {"alli", "al", 0, Condition::NONE},     {"entli", "ent", 0, Condition::NONE},
    {"eli", "e", 0, Condition::NONE},       {"ousli", "ous", 0, Condition::NONE},
    {"ization", "ize", 0, Condition::NONE}, {"ation", "ate", 0, Condition::NONE},
    {"ator", "ate", 0, Condition::NONE},    {"alism", "al", 0, Condition::NONE},
    {"iveness", "ive", 0, Condition::NONE}, {"fulnes", "ful", 0, Condition::NONE},
    {"ousness", "ous", 0, Condition::NONE}, {"aliti", "al", 0, Condition::NONE},
    {"iviti", "ive", 0, Condition::NONE},   {"biliti", "ble", 0, Condition::NONE},
};
constexpr Rule STEP_3[] = {
    {"icate", "ic", 0, Condition::NONE}, {"ative", "", 0, Condition::NONE}, {"alize", "al", 0, Condition::NONE},
    {"iciti", "ic", 0, Condition::NONE}, {"ical", "ic", 0, Condition::NONE}, {"ful", "", 0, Condition::NONE},
    {"ness", "", 0, Condition::NONE},
};
constexpr Rule STEP_4[] = {
    {"al", "", 1, Condition::NONE},   {"ance", "", 1, Condition::NONE}, {"ence", "", 1, Condition::NONE},
    {"er", "", 1, Condition::NONE},   {"ic", "", 1, Condition::NONE},   {"able", "", 1, Condition::NONE},
    {"ible", "", 1, Condition::NONE}, {"ant", "", 1, Condition::NONE},  {"ement", "", 1, Condition::NONE},
    {"ment", "", 1, Condition::NONE}, {"ent", "", 1, Condition::NONE},  {"sion", "s", 1, Condition::NONE},
    {"tion", "t", 1, Condition::NONE}, {"ou", "", 1, Condition::NONE},  {"ism", "", 1, Condition::NONE},
    {"ate", "", 1, Condition::NONE},  {"iti", "", 1, Condition::NONE},  {"ous", "", 1, Condition::NONE},
    {"ive", "", 1, Condition::NONE},  {"ize", "", 1, Condition::NONE},
};
constexpr Rule STEP_5A[] = {
    {"e", "", 1, Condition::NONE},
    {"e", "", ANY, Condition::NOT_SHORT_CVC},
};
constexpr Rule STEP_5B[] = {
    {"ll", "l", 1, Condition::NONE},
};

bool IsAeiou(char c)
{
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
}

// The word being stemmed, with the consonant marks and the measure of every
// prefix. Both depend only on the letters before, so a change at the end
// recomputes them from the change on.
class PorterWord {
public:
    void Assign(const std::u16string& in)
    {
        m_Size = in.size();
        for (std::size_t i = 0; i < m_Size; ++i)
            m_Letters[i] = static_cast<char>(in[i]);
        m_Measure[0] = 0;
        Update(0);
    }

    std::size_t Size() const { return m_Size; }
    std::string_view View() const { return {m_Letters, m_Size}; }
    char At(std::size_t i) const { return m_Letters[i]; }

    // The number of vowel-consonant sequences of the first `length` letters.
    int Measure(std::size_t length) const { return m_Measure[length]; }

    // Vowels are a, e, i, o, u, and y after a consonant.
    bool IsConsonant(std::size_t i) const { return m_Consonant[i]; }

    void Replace(std::size_t rest, std::string_view to)
    {
        for (std::size_t i = 0; i < to.size(); ++i)
            m_Letters[rest + i] = to[i];
        m_Size = rest + to.size();
        Update(rest);
    }

private:
    void Update(std::size_t from)
    {
        for (std::size_t i = from; i < m_Size; ++i) {
            const char c = m_Letters[i];
            m_Consonant[i] = !IsAeiou(c) && (c != 'y' || i == 0 || !m_Consonant[i - 1]);
            m_Measure[i + 1] = m_Measure[i] + (i > 0 && m_Consonant[i] && !m_Consonant[i - 1] ? 1 : 0);
        }
    }

    // One letter of room: a rule may lengthen the word by one ("at" to "ate").
    // Left uninitialised: Assign fills what is read.
    char m_Letters[MAX_WORD + 2];
    bool m_Consonant[MAX_WORD + 2];
    int m_Measure[MAX_WORD + 3];
    std::size_t m_Size = 0;
};

bool ContainsVowel(const PorterWord& w, std::size_t length)
{
    if (length == 0)
        return false;
    if (IsAeiou(w.At(0)))
        return true;
    for (std::size_t i = 1; i < length; ++i)
        if (IsAeiou(w.At(i)) || w.At(i) == 'y')
            return true;
    return false;
}

// The three-letter test: ends consonant-vowel-consonant, the last letter
// not w, x or y.
bool EndsCvc(const PorterWord& w, std::size_t length)
{
    if (length < 3)
        return false;
    const char a = w.At(length - 3), b = w.At(length - 2), c = w.At(length - 1);
    return std::strchr("aeiouwxy", c) == nullptr && std::strchr("aeiouy", b) != nullptr && !IsAeiou(a);
}

// Compared from the last letter, where most suffixes already differ.
inline bool EndsWith(std::string_view word, std::string_view suffix)
{
    if (word.size() < suffix.size())
        return false;
    const char* w = word.data() + word.size();
    for (std::size_t i = suffix.size(); i > 0; --i)
        if (*--w != suffix[i - 1])
            return false;
    return true;
}

// For each last letter of a word, the rules of a step that can match it
// (one bit per rule; the empty suffix matches every word).
template <std::size_t N>
constexpr std::array<std::uint32_t, 27> RulesByLastLetter(const Rule (&rules)[N])
{
    static_assert(N <= 32);
    std::array<std::uint32_t, 27> masks{};
    for (std::size_t r = 0; r < N; ++r) {
        for (std::size_t letter = 0; letter < 26; ++letter)
            if (rules[r].from.empty() || rules[r].from.back() == static_cast<char>('a' + letter))
                masks[letter] |= 1u << r;
    }
    return masks;
}

// Applies the first rule of the list that fires; returns it, or null.
template <std::size_t N>
const Rule* ApplyStep(PorterWord& w, const Rule (&rules)[N], const std::array<std::uint32_t, 27>& byLast)
{
    const std::string_view word = w.View();
    if (word.empty())
        return nullptr;
    for (std::uint32_t candidates = byLast[static_cast<unsigned char>(word.back() - 'a') % 27]; candidates != 0;
         candidates &= candidates - 1) {
        const Rule& rule = rules[std::countr_zero(candidates)];
        if (!EndsWith(word, rule.from))
            continue;
        const std::size_t rest = word.size() - rule.from.size();
        const int m = w.Measure(rest);
        if (m <= rule.minMeasure)
            continue;
        bool holds = true;
        switch (rule.condition) {
        case Condition::NONE: break;
        case Condition::CONTAINS_VOWEL: holds = ContainsVowel(w, rest); break;
        case Condition::SHORT_CVC: holds = m == 1 && EndsCvc(w, rest); break;
        case Condition::NOT_SHORT_CVC: holds = m == 1 && !EndsCvc(w, rest); break;
        }
        if (!holds)
            continue;
        w.Replace(rest, rule.to);
        return &rule;
    }
    return nullptr;
}

// A step with its rules indexed by last letter.
#define VORSK_PORTER_STEP(name) \
    constexpr auto name##_BY_LAST = RulesByLastLetter(name)
VORSK_PORTER_STEP(STEP_1A);
VORSK_PORTER_STEP(STEP_1B);
VORSK_PORTER_STEP(STEP_1B1);
VORSK_PORTER_STEP(STEP_1C);
VORSK_PORTER_STEP(STEP_2);
VORSK_PORTER_STEP(STEP_3);
VORSK_PORTER_STEP(STEP_4);
VORSK_PORTER_STEP(STEP_5A);
VORSK_PORTER_STEP(STEP_5B);
#undef VORSK_PORTER_STEP

} // namespace PorterDetail

void PorterStemming::StemWord(const std::u16string& in, std::u16string& out) const
{
    using namespace PorterDetail;
    if (in.size() < MIN_WORD || in.size() > MAX_WORD) {
        out = in;
        return;
    }
    for (char16_t c : in) {
        if (c < u'a' || c > u'z') {
            out = in;
            return;
        }
    }
    PorterWord w;
    w.Assign(in);
    ApplyStep(w, STEP_1A, STEP_1A_BY_LAST);
    const Rule* fired = ApplyStep(w, STEP_1B, STEP_1B_BY_LAST);
    if (fired != nullptr && fired != &STEP_1B[0])
        ApplyStep(w, STEP_1B1, STEP_1B1_BY_LAST);
    ApplyStep(w, STEP_1C, STEP_1C_BY_LAST);
    ApplyStep(w, STEP_2, STEP_2_BY_LAST);
    ApplyStep(w, STEP_3, STEP_3_BY_LAST);
    ApplyStep(w, STEP_4, STEP_4_BY_LAST);
    ApplyStep(w, STEP_5A, STEP_5A_BY_LAST);
    ApplyStep(w, STEP_5B, STEP_5B_BY_LAST);
    if (w.Size() == 0) {
        out = in;
        return;
    }
    const std::string_view stem = w.View();
    out.assign(stem.begin(), stem.end());
}

} // namespace VorskLanguage
