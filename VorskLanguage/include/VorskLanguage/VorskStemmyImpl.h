#pragma once
// The engine of the suffix-table stemmers.
//
// A table is a trie of suffixes keyed on the word read backwards. A node
// with rules stands for the suffix spelled by the path from the root to it;
// its rules are tried in order and the first whose conditions hold changes
// the word (at most one rule changes a word). In a key, capital "I", "U"
// and "Y" stand for the letters i, u and y where the word marks them as
// consonants.
//
// Stemming a word:
// 1. The gate: 5 to 63 characters, the first one "a".."z"; otherwise the
//    word is returned unchanged.
// 2. Every character is marked consonant or vowel through the class table
//    (characters below U+0100; any other character, or one that is not a
//    lower-case letter, leaves the word unchanged). Semi-vowels are vowels
//    except: i between a vowel that may precede a consonantal i and a letter
//    that may follow one; u after "q", or after a vowel and before a
//    non-consonant; y first or after a vowel.
// 3. The regions of the Snowball algorithms are found from those marks: R1,
//    R2, R1a (R1 but at least 3), and three RV positions (see Region).
// 4. The longest suffix with rules, shorter than the word, is looked up.
// 5. Its rules are applied (see the kinds below).
// 6. A stem of 21 characters or more is cut to 20; one of fewer than 4
//    becomes the first 4 characters of the word.
//
// Rule kinds (L is the current word length; "S in region r" means the part
// of the word from region r's position has at least |S| characters and
// ends with S, where a first character of S at or below "Y" instead asks
// for the word's character there to be marked consonant and equal to that
// character lowered; "ends with" is a plain comparison):
//   0  always fires and leaves the word.
//   1  L >= p3, p4; s1 (p3 letters) in region p1: delete p4, append s3 if p5.
//   2  L >= p3 + 3, p4, p5; ends with s1; s2 in R1a, R1a not empty: delete p5.
//   3  L >= p4, p5; not (s1 in region p1, not empty); s2 in region p2, not
//      empty: delete p5, append s4 if p6.
//   4  L >= p3, p4, p5; s1 in region p1 and s2 in region p2, both not empty;
//      a vowel before the last p3 letters: delete p5, append s4 if p6.
//   5  L >= p3, p4, p5; s1 in region p1; s2 in region p2: as kind 4.
//   6  L >= p3; ends with s1; "ions" in the region starting at the later of
//      R2 and RV3: delete p3, append s2 if p4.
//   7  as kind 4 but no vowel before the last p3 letters.
//   8  L >= 2; ends with "s" not after "s" or "u": delete 1.
//   9  L >= p3, p4; ends with s1 after a vowel; s2 in R1, not empty: delete p4.
//  10  L > p3, p4; s1 in R1, not empty; L - p3 >= 3; the letters before s1
//      are no short syllable: delete p4, append s3 if p5.
//  11  L = 7; ends with "edly"; the word starts consonant, vowel, consonant
//      other than w, x, y: keep the first 4 letters.
//  14..17  L = p3 + 5, 4, 3, 2; ends with s1; L >= p4; the word starts
//      ccc v c, cc v c, c v c, v c (the last consonant not w, x or y for
//      14..16): delete p4, append s3 if p5.
//  18  L >= 6; ends with "edly": delete 4.
//  19  L is 5, 6 or 7; ends with "ings" and no vowel before: delete 1.
//  20  the word is s1 (p3 letters): it becomes s2.
// Kinds 12 and 13, and any kind above 20, never fire.

#include <VorskLanguage/VorskLanguageExport.h>
#include <VorskLanguage/VorskLanguage.h>

#include <cstdint>
#include <string>

namespace VorskLanguage {

struct VORSKLANGUAGE_EXPORT StemmyRule {
    std::uint16_t kind;
    std::uint8_t p[6];
    // Zero-terminated; an unused string is empty, never null.
    const char16_t* s[4];
};

struct VORSKLANGUAGE_EXPORT StemmySuffixNode {
    char16_t character;  // none (0) at the root
    std::uint16_t childCount;
    std::uint16_t ruleCount;
    const StemmySuffixNode* children;  // sorted by ascending character
    const StemmyRule* rules;
};

class VORSKLANGUAGE_EXPORT StemmyImpl {
public:
    StemmyImpl() = delete;

    // Region numbers of the rules.
    enum Region : std::uint8_t {
        REGION_EMPTY = 0,  // the end of the word
        REGION_R1 = 1,     // after the first consonant that follows a vowel
        REGION_R1A = 2,    // R1, but at least 3
        REGION_R2 = 3,     // R1 found again after R1
        REGION_RV1 = 4,    // the RV positions: after the third letter when the
        REGION_RV2 = 5,    // first two are vowels; when the second letter is
        REGION_RV3 = 6,    // a consonant, after the first vowel from the third
                           // letter on; consonant-vowel: RV1 empty, RV2 3, RV3 2
        REGION_WORD = 7,   // the whole word
    };

    // Class bits of a lower-case letter (255: not a lower-case letter; 0: a
    // consonant).
    enum ClassBits : std::uint8_t {
        CLASS_VOWEL = 1,
        CLASS_SEMI_VOWEL = 2,
        CLASS_BEFORE_CONSONANTAL_I = 4,
        CLASS_AFTER_CONSONANTAL_I = 8,
        CLASS_NOT_A_LETTER = 255,
    };

    // Stems with the table of type 2 (Stemmy300) or 3 (Stemmy301); any other
    // type returns the word unchanged.
    static void StemWord(const std::u16string& in, Language::StemmingType type, std::u16string& out);

    // Stems with the given trie (its root); the same engine as above.
    static void StemWord(const std::u16string& in, const StemmySuffixNode& root, std::u16string& out);

    // The node whose rules a word gets (the longest suffix with rules,
    // shorter than the word), or null when the word is outside the gate or
    // no suffix has rules.
    static const StemmySuffixNode* ChooseSuffix(const std::u16string& word, const StemmySuffixNode& root);

    // The node of a suffix spelled as a key (capitals for consonantal i, u,
    // y), or null when the trie has no such node.
    static const StemmySuffixNode* FindSuffix(const StemmySuffixNode& root, const std::u16string& key);

    // The trie of type 2 or 3 (null for any other type).
    static const StemmySuffixNode* GetTrie(Language::StemmingType type);

    // The class byte of a character (255 at or above U+0100).
    static std::uint8_t GetCharacterClass(char16_t c);
};

} // namespace VorskLanguage
