// The suffix-table engine: marks, regions, suffix lookup and rule kinds.

#include <VorskLanguage/VorskStemmyImpl.h>

#include "VorskStemmyTables.h"

#include <VorskCharset/VorskUnicode.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace VorskLanguage {

namespace StemmyDetail {

// The gate on length, and the longest word the engine marks.
constexpr std::size_t MIN_WORD = 5;
// Also the size of the mark array in StemmyWord, so Lookup must refuse longer words before it
// calls Mark.
constexpr std::size_t MAX_WORD = 63;
// The length clamp of the stem.
constexpr std::size_t MAX_STEM = 20;
// A shorter result is replaced by the first four letters of the input word.
constexpr std::size_t MIN_STEM = 4;

using ClassTable = std::array<std::uint8_t, 256>;

// Later assignments overwrite earlier ones, so the general letter test has to run first. A
// lower-case letter that no later group names keeps class 0, which marks a plain consonant.
ClassTable BuildClassTable()
{
    ClassTable table{};
    for (unsigned c = 0; c < 256; ++c) {
        const auto ch = static_cast<char16_t>(c);
        const bool lowerLetter = VorskCharset::Unicode::IsAlpha(ch) && VorskCharset::Unicode::IsLowerCase(ch);
        table[c] = lowerLetter ? 0 : StemmyImpl::CLASS_NOT_A_LETTER;
    }
    // B and A say which letters may stand directly before and directly after an i for that i to
    // count as a consonant; Mark tests both.
    constexpr std::uint8_t V = StemmyImpl::CLASS_VOWEL, S = StemmyImpl::CLASS_SEMI_VOWEL,
                           B = StemmyImpl::CLASS_BEFORE_CONSONANTAL_I, A = StemmyImpl::CLASS_AFTER_CONSONANTAL_I;
    for (char16_t c : std::u16string_view(u"a\u00E9o"))
        table[c] = V | B | A;
    for (char16_t c : std::u16string_view(u"e\u00E8"))
        table[c] = V | A;
    // Semi-vowels get no fixed reading here. Mark decides from the neighbouring letters whether
    // each one acts as a vowel.
    for (char16_t c : std::u16string_view(u"iu"))
        table[c] = S | B;
    table[u'y'] = S | B | A;
    for (char16_t c : std::u16string_view(u"\u00E0\u00E1\u00E2\u00E4\u00EA\u00EB\u00ED\u00EE\u00EF\u00F3\u00F4\u00F6\u00F9\u00FA\u00FB\u00FC"))
        table[c] = V;
    return table;
}

// Built once, on first use, by the thread-safe initialisation of a local
// static.
const ClassTable& GetClassTable()
{
    static const ClassTable table = BuildClassTable();
    return table;
}

// One word being stemmed: its characters, marks and regions.
class StemmyWord {
public:
    // False when a character cannot be marked (the word stays unchanged).
    bool Mark(const std::u16string& word);
    // Needs a successful Mark and at least two characters, because it reads the first two marks.
    void FindRegions();

    bool IsConsonant(std::size_t i) const { return !m_Vowel[i]; }
    bool IsVowel(std::size_t i) const { return m_Vowel[i]; }
    std::size_t Size() const { return m_Size; }
    // Gives the index where the region begins; a result equal to Size() means the region is empty.
    std::size_t RegionStart(unsigned region) const;

private:
    std::size_t m_Size = 0;
    // Indexed by position in the original word. The rules shorten a separate string, so these
    // marks fit it only until the first change, which is why a run ends once a rule fires.
    std::array<bool, MAX_WORD> m_Vowel{};
    std::size_t m_R1 = 0, m_R2 = 0, m_R1a = 0, m_RV1 = 0, m_RV2 = 0, m_RV3 = 0;
};

// Works left to right, since a semi-vowel's reading depends on the mark already given to the
// letter before it. After a false return the marks are incomplete and must not be used.
bool StemmyWord::Mark(const std::u16string& word)
{
    const ClassTable& classes = GetClassTable();
    m_Size = word.size();
    for (std::size_t i = 0; i < m_Size; ++i) {
        const char16_t c = word[i];
        if (c >= 0x100 || classes[c] == StemmyImpl::CLASS_NOT_A_LETTER)
            return false;
        const std::uint8_t cls = classes[c];
        // A semi-vowel starts out as a vowel and is turned into a consonant only by the cases
        // below.
        bool vowel = (cls & (StemmyImpl::CLASS_VOWEL | StemmyImpl::CLASS_SEMI_VOWEL)) != 0;
        if (cls & StemmyImpl::CLASS_SEMI_VOWEL) {
            const bool first = i == 0, last = i + 1 == m_Size;
            const bool afterVowel = !first && m_Vowel[i - 1];
            // An i becomes a consonant only between two suitable vowels, as in "aio". At either
            // end of the word, or after a consonant, it stays a vowel.
            if (c == u'i') {
                if (!first && !last && afterVowel && (classes[word[i - 1]] & StemmyImpl::CLASS_BEFORE_CONSONANTAL_I) &&
                    word[i + 1] < 0x100 && classes[word[i + 1]] != StemmyImpl::CLASS_NOT_A_LETTER &&
                    (classes[word[i + 1]] & StemmyImpl::CLASS_AFTER_CONSONANTAL_I))
                    vowel = false;
            } else if (c == u'u') {
                // Consonant after q, as in "queen", or between a vowel and a letter of nonzero
                // class, as in "sauer". In "sauna" the n has class 0, so the u stays a vowel.
                if (!first && (word[i - 1] == u'q' ||
                               (afterVowel && !last && word[i + 1] < 0x100 && classes[word[i + 1]] != 0)))
                    vowel = false;
            } else if (c == u'y') {
                // The y in "player" follows a vowel and is a consonant; the y in "happy" follows a
                // consonant and is a vowel.
                if (first || afterVowel)
                    vowel = false;
            }
        }
        m_Vowel[i] = vowel;
    }
    return true;
}

// Computes where each region starts. For "relational", the l after e puts R1 at 3 and the t after
// a puts R2 at 5. The word opens with a consonant and a vowel, so RV1 is empty (10), RV2 starts at
// 3 and RV3 at 2.
void StemmyWord::FindRegions()
{
    const std::size_t n = m_Size;
    // The position after the first consonant that follows a vowel, from `from`.
    auto after = [&](std::size_t from) {
        for (std::size_t i = from + 1; i < n; ++i)
            if (m_Vowel[i - 1] && !m_Vowel[i])
                return i + 1;
        return n;
    };
    m_R1 = after(0);
    m_R2 = m_R1 < n ? after(m_R1) : n;
    // Keeps the first three letters out of the region: "under" has R1 at 2 but R1a at 3.
    m_R1a = std::max<std::size_t>(m_R1, 3);
    if (m_Vowel[0] && m_Vowel[1]) {
        m_RV1 = m_RV2 = m_RV3 = 3;
    } else if (!m_Vowel[0] && m_Vowel[1]) {
        m_RV1 = n;
        m_RV2 = 3;
        m_RV3 = 2;
    } else {
        // For words whose second letter is a consonant, the regions start after the next vowel: at
        // 3 in "stable" and at 4 in "under". Without such a vowel they stay empty.
        std::size_t rv = n;
        for (std::size_t i = 2; i < n; ++i)
            if (m_Vowel[i]) {
                rv = i + 1;
                break;
            }
        m_RV1 = m_RV2 = m_RV3 = rv;
    }
}

std::size_t StemmyWord::RegionStart(unsigned region) const
{
    switch (region) {
    case StemmyImpl::REGION_R1: return m_R1;
    case StemmyImpl::REGION_R1A: return m_R1a;
    case StemmyImpl::REGION_R2: return m_R2;
    case StemmyImpl::REGION_RV1: return m_RV1;
    case StemmyImpl::REGION_RV2: return m_RV2;
    case StemmyImpl::REGION_RV3: return m_RV3;
    case StemmyImpl::REGION_WORD: return 0;
    default: return m_Size;  // REGION_EMPTY and anything unknown
    }
}

// Applies the rules of one node to `out` (which holds the word).
class StemmyRuleRunner {
public:
    // Keeps references only, so the word and the output string must outlive the runner, and out
    // must still hold the marked word when it starts.
    StemmyRuleRunner(const StemmyWord& word, std::u16string& out) : m_Word(word), m_Out(out) {}

    // True when the rule fired (and made its change).
    bool Apply(const StemmyRule& rule);

private:
    std::size_t L() const { return m_Out.size(); }

    bool EndsWith(const char16_t* s) const
    {
        const std::size_t k = std::char_traits<char16_t>::length(s);
        return k <= L() && m_Out.compare(L() - k, k, s) == 0;
    }

    // S in region r: the region holds at least |S| characters and ends with
    // S; a first character at or below "Y" asks for a consonant equal to it
    // lowered.
    bool InRegion(const char16_t* s, unsigned region) const
    {
        const std::size_t k = std::char_traits<char16_t>::length(s);
        const std::size_t start = m_Word.RegionStart(region);
        // Checking the start first keeps the unsigned subtraction from wrapping.
        if (start > L() || L() - start < k)
            return false;
        // An empty suffix matches even in an empty region. Rules that must not accept this test
        // RegionNotEmpty as well.
        if (k == 0)
            return true;
        const std::size_t at = L() - k;
        std::size_t from = 0;
        // Capitals in the rule text stand for letters read as consonants: "Y" matches a y marked
        // as a consonant, but not the vowel y of "happy". Lookup uses the same convention for i, u
        // and y.
        if (s[0] <= u'Y') {
            const char16_t lowered = s[0] >= u'A' && s[0] <= u'Z' ? static_cast<char16_t>(s[0] + 32) : s[0];
            if (!m_Word.IsConsonant(at) || m_Out[at] != lowered)
                return false;
            from = 1;
        }
        return m_Out.compare(at + from, k - from, s + from) == 0;
    }

    bool RegionNotEmpty(unsigned region) const { return m_Word.RegionStart(region) < m_Word.Size(); }

    // Examines positions before end only, so callers pass the length left once the ending is taken
    // off.
    bool VowelBefore(std::size_t end) const
    {
        for (std::size_t i = 0; i < end; ++i)
            if (m_Word.IsVowel(i))
                return true;
        return false;
    }

    // The word starts with the given pattern of marks ('c' or 'v').
    bool StartsWithMarks(const char* pattern) const
    {
        const std::size_t k = std::strlen(pattern);
        if (L() < k)
            return false;
        for (std::size_t i = 0; i < k; ++i)
            if ((pattern[i] == 'v') != m_Word.IsVowel(i))
                return false;
        return true;
    }

    static bool IsWxy(char16_t c) { return c == u'w' || c == u'x' || c == u'y'; }

    void DeleteAppend(std::size_t count, bool append, const char16_t* suffix)
    {
        m_Out.resize(L() - std::min(count, L()));
        if (append)
            m_Out += suffix;
    }

    const StemmyWord& m_Word;
    std::u16string& m_Out;
};

// Tests one rule and changes the string only if all its conditions hold. The meaning of p and s
// depends on the kind, so a table entry must be read against its case. The length checks come
// first because later expressions subtract those values or use them as counts.
bool StemmyRuleRunner::Apply(const StemmyRule& rule)
{
    const std::size_t p1 = rule.p[0], p2 = rule.p[1], p3 = rule.p[2], p4 = rule.p[3], p5 = rule.p[4],
                      p6 = rule.p[5];
    const char16_t* const* s = rule.s;
    switch (rule.kind) {
    case 0:
        // Fires without a change, which ends the rule list and protects the word from the rules
        // after it.
        return true;
    case 1:
        // The basic form: s[0] must lie in region p1, then p4 characters go and s[2] is added if
        // p5 is set.
        if (L() < p3 || L() < p4 || !InRegion(s[0], p1))
            return false;
        DeleteAppend(p4, p5 != 0, s[2]);
        return true;
    case 2:
        // Two endings are tested: s[0] anywhere at the end, and s[1] within R1a. The length must
        // also exceed p3 by at least three.
        if (L() < p3 + 3 || L() < p4 || L() < p5 || !EndsWith(s[0]) || !RegionNotEmpty(StemmyImpl::REGION_R1A) ||
            !InRegion(s[1], StemmyImpl::REGION_R1A))
            return false;
        DeleteAppend(p5, false, s[2]);
        return true;
    case 3:
        // Fires only if s[0] is not found in region p1 while s[1] is found in region p2. An empty
        // region p1 counts as not found.
        if (L() < p4 || L() < p5 || (RegionNotEmpty(p1) && InRegion(s[0], p1)) || !RegionNotEmpty(p2) ||
            !InRegion(s[1], p2))
            return false;
        DeleteAppend(p5, p6 != 0, s[3]);
        return true;
    case 4:
    case 7:
        // The two kinds differ only in the last test: 4 needs a vowel before the final p3
        // characters, and 7 needs that none is there.
        if (L() < p3 || L() < p4 || L() < p5 || !RegionNotEmpty(p1) || !RegionNotEmpty(p2) ||
            !InRegion(s[0], p1) || !InRegion(s[1], p2) || VowelBefore(L() - p3) != (rule.kind == 4))
            return false;
        DeleteAppend(p5, p6 != 0, s[3]);
        return true;
    case 5:
        if (L() < p3 || L() < p4 || L() < p5 || !InRegion(s[0], p1) || !InRegion(s[1], p2))
            return false;
        DeleteAppend(p5, p6 != 0, s[3]);
        return true;
    case 6: {
        if (L() < p3 || !InRegion(s[0], StemmyImpl::REGION_WORD))
            return false;
        // Taking the later start requires "ions" to lie in both regions. "relations" has nine
        // letters and R2 at 5, so it passes; "nations" has seven letters and R2 at 6, so it fails.
        const std::size_t start = std::max(m_Word.RegionStart(StemmyImpl::REGION_R2), m_Word.RegionStart(StemmyImpl::REGION_RV3));
        if (start > L() || L() - start < 4 || m_Out.compare(L() - 4, 4, u"ions") != 0)
            return false;
        DeleteAppend(p3, p4 != 0, s[1]);
        return true;
    }
    case 8:
        // Drops a plural-like s, so "boats" becomes "boat", while "glass" and "focus" are left to
        // the next rule.
        if (L() < 2 || m_Out[L() - 1] != u's' || m_Out[L() - 2] == u's' || m_Out[L() - 2] == u'u')
            return false;
        DeleteAppend(1, false, u"");
        return true;
    case 9:
        // The letter directly before the final p3 characters must be a vowel. The test for at
        // least one remaining letter guards that index.
        if (L() < p3 || L() < p4 || !EndsWith(s[0]) || L() - p3 < 1 || !m_Word.IsVowel(L() - p3 - 1) ||
            !RegionNotEmpty(StemmyImpl::REGION_R1) || !InRegion(s[1], StemmyImpl::REGION_R1))
            return false;
        DeleteAppend(p4, false, u"");
        return true;
    case 10: {
        // Three letters must remain before the ending, because the checks below read positions k -
        // 1 to k - 3.
        if (L() <= p3 || L() <= p4 || !RegionNotEmpty(StemmyImpl::REGION_R1) || !InRegion(s[0], StemmyImpl::REGION_R1) || L() - p3 < 3)
            return false;
        const std::size_t k = L() - p3;
        const char16_t c = m_Out[k - 1];
        // Refuses endings after a short stem. With a three-letter ending, "hoping" leaves "hop", a
        // consonant, vowel, consonant pattern, and does not fire; "walking" leaves "walk", whose l
        // is a consonant, and does.
        const bool notShort = c == u'w' || c == u'x' || (c == u'y' && m_Word.IsConsonant(k - 1)) ||
                              m_Word.IsConsonant(k - 2) || m_Word.IsVowel(k - 3);
        if (!notShort)
            return false;
        DeleteAppend(p4, p5 != 0, s[2]);
        return true;
    }
    case 11:
        // Keeps the e of the ending: "basedly" becomes "base". Kind 18 removes all four letters of
        // "edly" instead.
        if (L() != 7 || !EndsWith(u"edly") || !m_Word.IsConsonant(2) || IsWxy(m_Out[2]) || !StartsWithMarks("cv"))
            return false;
        m_Out.resize(4);
        return true;
    case 14:
    case 15:
    case 16:
    case 17: {
        // Order matters, as the kind minus 14 is the index. The pattern must cover everything
        // before the ending. With the ending "ing", kind 16 accepts "hoping" but refuses "rowing"
        // because of its w; kind 17 skips that w, x, y check.
        static const char* const patterns[] = {"cccvc", "ccvc", "cvc", "vc"};
        const char* pattern = patterns[rule.kind - 14];
        const std::size_t k = std::strlen(pattern);
        if (L() != p3 + k || !EndsWith(s[0]) || L() < p4 || !StartsWithMarks(pattern) ||
            (rule.kind != 17 && IsWxy(m_Out[k - 1])))
            return false;
        DeleteAppend(p4, p5 != 0, s[2]);
        return true;
    }
    case 18:
        if (L() < 6 || !EndsWith(u"edly"))
            return false;
        DeleteAppend(4, false, u"");
        return true;
    case 19:
        // Removes only the s, and only if no vowel precedes "ings": "rings" becomes "ring" and
        // "strings" becomes "string", but "savings" is refused.
        if (L() < 5 || L() > 7 || !EndsWith(u"ings") || VowelBefore(L() - 4))
            return false;
        DeleteAppend(1, false, u"");
        return true;
    case 20:
        // Replaces a whole word, for exceptions that no suffix rule covers.
        if (L() != p3 || m_Out != s[0])
            return false;
        m_Out = s[1];
        return true;
    default:  // 12, 13 and anything above 20
        return false;
    }
}

// The child of a node for one character, or null.
const StemmySuffixNode* FindChild(const StemmySuffixNode& node, char16_t c)
{
    // The binary search relies on children being sorted by character in ascending order; an
    // unsorted table would make existing suffixes unfindable.
    const StemmySuffixNode* first = node.children;
    const StemmySuffixNode* last = node.children + node.childCount;
    const StemmySuffixNode* found =
        std::lower_bound(first, last, c, [](const StemmySuffixNode& n, char16_t key) { return n.character < key; });
    return found != last && found->character == c ? found : nullptr;
}

} // namespace StemmyDetail

std::uint8_t StemmyImpl::GetCharacterClass(char16_t c)
{
    return c < 0x100 ? StemmyDetail::GetClassTable()[c] : static_cast<std::uint8_t>(CLASS_NOT_A_LETTER);
}

// Returns null for a type without a suffix table, and StemWord then hands the word back unchanged.
const StemmySuffixNode* StemmyImpl::GetTrie(Language::StemmingType type)
{
    switch (type) {
    case Language::STEMMY_300: return &StemmyDetail::Stemmy300Root();
    case Language::STEMMY_301: return &StemmyDetail::Stemmy301Root();
    default: return nullptr;
    }
}

void StemmyImpl::StemWord(const std::u16string& in, Language::StemmingType type, std::u16string& out)
{
    const StemmySuffixNode* root = GetTrie(type);
    if (root == nullptr) {
        out = in;
        return;
    }
    StemWord(in, *root, out);
}

namespace StemmyDetail {

// Marks the word and finds its node; null when the word stays unchanged.
const StemmySuffixNode* Lookup(const std::u16string& in, const StemmySuffixNode& root, StemmyWord& word)
{
    const std::size_t n = in.size();
    // The order of the tests matters: the length checks protect both in[0] and the mark array. A
    // word starting with an accented letter is left unchanged, though such letters are accepted
    // further in.
    if (n < MIN_WORD || n > MAX_WORD || in[0] < u'a' || in[0] > u'z' || !word.Mark(in))
        return nullptr;
    // The longest suffix with rules, the whole word excluded.
    const StemmySuffixNode* node = &root;
    const StemmySuffixNode* chosen = nullptr;
    // Walks from the last letter towards the front and remembers the deepest node that has rules.
    // For "rings" it can try s, gs, ngs and ings. It stops before taking the first letter, and the
    // root's own rules are never chosen.
    for (std::size_t i = n; i-- > 0;) {
        if (node->ruleCount != 0 && node != &root)
            chosen = node;
        if (i == 0)
            break;
        char16_t c = in[i];
        // Subtracting 32 gives the capital letter, so a consonantal i, u or y follows its own
        // branch of the tree.
        if (word.IsConsonant(i) && (c == u'i' || c == u'u' || c == u'y'))
            c = static_cast<char16_t>(c - 32);
        node = FindChild(*node, c);
        if (node == nullptr)
            break;
    }
    return chosen;
}

} // namespace StemmyDetail

const StemmySuffixNode* StemmyImpl::ChooseSuffix(const std::u16string& word, const StemmySuffixNode& root)
{
    StemmyDetail::StemmyWord marks;
    return StemmyDetail::Lookup(word, root, marks);
}

// Walks the key from its end and takes characters as written, so a consonantal y has to be given
// as "Y". The node returned may have no rules; an empty key gives the root, and an unknown one
// gives null.
const StemmySuffixNode* StemmyImpl::FindSuffix(const StemmySuffixNode& root, const std::u16string& key)
{
    const StemmySuffixNode* node = &root;
    for (std::size_t i = key.size(); i-- > 0 && node != nullptr;)
        node = StemmyDetail::FindChild(*node, key[i]);
    return node;
}

// in must not be the same string as out, because the fallback for short stems reads in after out
// has been changed.
void StemmyImpl::StemWord(const std::u16string& in, const StemmySuffixNode& root, std::u16string& out)
{
    using namespace StemmyDetail;
    out = in;
    StemmyWord word;
    const StemmySuffixNode* chosen = Lookup(in, root, word);
    // Words without a matching suffix skip the length clamp too, so a long one comes back whole.
    if (chosen == nullptr)
        return;
    word.FindRegions();

    StemmyRuleRunner runner(word, out);
    // Rules are tried in table order and the first that fires ends the run, so a specific rule has
    // to stand before a general one.
    for (std::uint16_t r = 0; r < chosen->ruleCount; ++r)
        if (runner.Apply(chosen->rules[r]))
            break;

    // Applies even if no rule fired. A rule that leaves "ty" from "tying" ends up as "tyin", the
    // first four letters of the input.
    if (out.size() > MAX_STEM)
        out.resize(MAX_STEM);
    else if (out.size() < MIN_STEM)
        out = in.substr(0, MIN_STEM);
}

} // namespace VorskLanguage
