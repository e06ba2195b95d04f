#pragma once
// Regular expressions over UTF-16 text, in Perl syntax (PCRE2's 16-bit
// library). Every library that matches patterns (address patterns,
// configuration keys, line formats, server listings) goes through this one
// class, so the syntax, the case rules and the limits are the same
// everywhere.
//
// A compiled expression is immutable: one object may match from any number
// of threads at once.

#include <VorskCore/VorskCoreExport.h>

#include <VorskBase/VorskException.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Vorsk {

// An expression that does not compile; the text names PCRE2's reason and
// the offset in the pattern.
VORSK_DECLARE_EXCEPTION(RegularExpressionException, Exception);
// A match given up at the engine's limits (backtracking, depth, memory):
// the outcome is unknown, neither a match nor a miss.
VORSK_DECLARE_EXCEPTION(RegularExpressionLimitException, Exception);

class VORSKCORE_EXPORT RegularExpression {
public:
    enum Options : unsigned {
        NONE = 0,
        // Case is ignored with Unicode's simple case folding.
        IGNORE_CASE = 1u << 0,
        // '.' also takes line breaks.
        DOT_ALL = 1u << 1,
        // The subject is a run of code units, each matched alone (surrogates
        // are not paired, classes such as \d and [[:alpha:]] are ASCII);
        // without it the subject is text, matched character by character
        // (a surrogate without its pair counts as one character, U+FFFD).
        CODE_UNITS = 1u << 2,
        // POSIX-extended syntax with Perl's escapes and back references, but
        // without Perl's constructs that start with "(?" or "(*" (inline
        // options, look-around, named groups, verbs): a pattern using one
        // does not compile.
        NO_EXTENSIONS = 1u << 3,
    };

    // One capturing group of a match: where it starts in the subject and
    // how many code units it took; `offset` is NOT_SET when the group took
    // no part.
    struct Group {
        static constexpr std::size_t NOT_SET = static_cast<std::size_t>(-1);
        std::size_t offset = NOT_SET;
        std::size_t length = 0;

        bool IsSet() const { return offset != NOT_SET; }
    };
    // Group 0 is the whole match, then the pattern's groups in order.
    using Groups = std::vector<Group>;

    // Throws RegularExpressionException when `pattern` does not compile.
    explicit RegularExpression(std::u16string_view pattern, unsigned options = NONE);
    ~RegularExpression();
    RegularExpression(RegularExpression&& other) noexcept;
    RegularExpression& operator=(RegularExpression&& other) noexcept;
    RegularExpression(const RegularExpression&) = delete;
    RegularExpression& operator=(const RegularExpression&) = delete;

    // Does the pattern match the whole subject? Throws
    // RegularExpressionLimitException when the engine gives up.
    bool Matches(std::u16string_view subject) const;
    // The same, filling `groups` on a match.
    bool Matches(std::u16string_view subject, Groups& groups) const;
    // Is there a match anywhere in the subject (the leftmost one fills
    // `groups`)? Throws RegularExpressionLimitException like Matches.
    bool Search(std::u16string_view subject, Groups& groups) const;

    // The number of capturing groups in the pattern.
    std::size_t GroupCount() const;

private:
    struct Compiled;

    bool Run(std::u16string_view subject, bool whole, Groups* groups) const;

    std::unique_ptr<Compiled> m_Compiled;
};

} // namespace Vorsk
