#include <VorskCore/VorskRegularExpression.h>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <mutex>
#include <new>
#include <string>

namespace Vorsk {

VORSK_DEFINE_EXCEPTION(RegularExpressionException)
VORSK_DEFINE_EXCEPTION(RegularExpressionLimitException)

namespace RegularExpressionDetail {

// The offset of the first "(?" or "(*" that opens a group (outside bracket
// expressions and escapes), or npos.
std::size_t FindExtension(std::u16string_view pattern)
{
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char16_t c = pattern[i];
        if (c == u'\\') {
            i += 2;
        } else if (c == u'[') {
            // A bracket expression: a ']' right after '[' or "[^" is a
            // member, "[:name:]" holds its own ']', '\' escapes.
            ++i;
            if (i < pattern.size() && pattern[i] == u'^')
                ++i;
            if (i < pattern.size() && pattern[i] == u']')
                ++i;
            while (i < pattern.size() && pattern[i] != u']') {
                if (pattern[i] == u'\\') {
                    i += 2;
                } else if (pattern[i] == u'[' && i + 1 < pattern.size() && pattern[i + 1] == u':') {
                    const std::size_t end = pattern.find(u":]", i + 2);
                    i = end == std::u16string_view::npos ? i + 1 : end + 2;
                } else {
                    ++i;
                }
            }
            ++i;
        } else if (c == u'(' && i + 1 < pattern.size() && (pattern[i + 1] == u'?' || pattern[i + 1] == u'*')) {
            return i;
        } else {
            ++i;
        }
    }
    return std::u16string_view::npos;
}

std::u16string ErrorText(int code)
{
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer / sizeof buffer[0]);
    return length < 0 ? std::u16string(u"unknown error") : std::u16string(buffer, buffer + length);
}

[[noreturn]] void ThrowInvalid(std::u16string_view pattern, std::size_t offset, const std::u16string& reason)
{
    const std::string digits = std::to_string(offset);
    throw RegularExpressionException(u"Invalid regular expression '" + std::u16string(pattern) + u"' at offset " +
                                     std::u16string(digits.begin(), digits.end()) + u": " + reason + u".");
}

// A subject with a surrogate that is not part of a pair, as a copy where
// each such unit is U+FFFD (one unit for one, so offsets stay true); empty
// when the subject is well-formed.
std::u16string RepairedText(std::u16string_view subject)
{
    std::u16string repaired;
    for (std::size_t i = 0; i < subject.size(); ++i) {
        const char16_t unit = subject[i];
        if (unit < 0xD800 || unit > 0xDFFF)
            continue;
        if (unit <= 0xDBFF && i + 1 < subject.size() && subject[i + 1] >= 0xDC00 && subject[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        if (repaired.empty())
            repaired.assign(subject);
        repaired[i] = 0xFFFD;
    }
    return repaired;
}

// Each thread keeps one match block and reuses it: the engine keeps its
// backtracking frames there, so a match allocates nothing once the block
// has grown to the largest need.
class ThreadMatchData {
public:
    ~ThreadMatchData() { pcre2_match_data_free(m_Data); }

    // A block with room for at least `pairs` offset pairs.
    pcre2_match_data* Get(std::uint32_t pairs)
    {
        if (m_Data == nullptr || m_Pairs < pairs) {
            pcre2_match_data* grown = pcre2_match_data_create(pairs, nullptr);
            if (grown == nullptr)
                throw std::bad_alloc();
            pcre2_match_data_free(m_Data);
            m_Data = grown;
            m_Pairs = pairs;
        }
        return m_Data;
    }

private:
    pcre2_match_data* m_Data = nullptr;
    std::uint32_t m_Pairs = 0;
};

// What a zero-length subject points at: the engine wants an address.
constexpr char16_t EMPTY[1] = {0};

} // namespace RegularExpressionDetail

// The pattern is compiled twice at most: anchored at both ends for whole
// matches (at once: every caller matches whole), unanchored for searches
// (at the first search). The anchors go in at compile time because the
// machine code does not take them as match options.
struct RegularExpression::Compiled {
    std::u16string pattern;
    std::uint32_t flags = 0;
    bool text = false;
    pcre2_code* whole = nullptr;
    mutable pcre2_code* anywhere = nullptr;
    mutable std::once_flag anywhereOnce;

    ~Compiled()
    {
        pcre2_code_free(whole);
        pcre2_code_free(anywhere);
    }

    // Throws RegularExpressionException when the pattern does not compile.
    pcre2_code* Compile(std::uint32_t extra) const
    {
        namespace Detail = RegularExpressionDetail;
        int error = 0;
        PCRE2_SIZE errorOffset = 0;
        pcre2_code* code =
            pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.empty() ? Detail::EMPTY : pattern.data()),
                          pattern.size(), flags | extra, &error, &errorOffset, nullptr);
        if (code == nullptr)
            Detail::ThrowInvalid(pattern, errorOffset, Detail::ErrorText(error));
        // Machine code for the pattern where the processor has a compiler;
        // when it cannot be made (no executable memory) the interpreter
        // matches.
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
        return code;
    }

    pcre2_code* Anywhere() const
    {
        std::call_once(anywhereOnce, [this] { anywhere = Compile(0); });
        return anywhere;
    }
};

RegularExpression::RegularExpression(std::u16string_view pattern, unsigned options)
{
    namespace Detail = RegularExpressionDetail;
    if ((options & NO_EXTENSIONS) != 0) {
        const std::size_t extension = Detail::FindExtension(pattern);
        if (extension != std::u16string_view::npos)
            Detail::ThrowInvalid(pattern, extension, u"Perl's \"(?\" and \"(*\" constructs are not allowed");
    }
    m_Compiled = std::make_unique<Compiled>();
    m_Compiled->pattern.assign(pattern);
    if ((options & IGNORE_CASE) != 0)
        m_Compiled->flags |= PCRE2_CASELESS;
    if ((options & DOT_ALL) != 0)
        m_Compiled->flags |= PCRE2_DOTALL;
    // Text mode: characters, with Unicode's classes and case rules.
    m_Compiled->text = (options & CODE_UNITS) == 0;
    if (m_Compiled->text)
        m_Compiled->flags |= PCRE2_UTF | PCRE2_UCP;
    m_Compiled->whole = m_Compiled->Compile(PCRE2_ANCHORED | PCRE2_ENDANCHORED);
}

RegularExpression::~RegularExpression() = default;
RegularExpression::RegularExpression(RegularExpression&& other) noexcept = default;
RegularExpression& RegularExpression::operator=(RegularExpression&& other) noexcept = default;

bool RegularExpression::Matches(std::u16string_view subject) const { return Run(subject, true, nullptr); }

bool RegularExpression::Matches(std::u16string_view subject, Groups& groups) const
{
    return Run(subject, true, &groups);
}

bool RegularExpression::Search(std::u16string_view subject, Groups& groups) const
{
    return Run(subject, false, &groups);
}

std::size_t RegularExpression::GroupCount() const
{
    std::uint32_t count = 0;
    pcre2_pattern_info(m_Compiled->whole, PCRE2_INFO_CAPTURECOUNT, &count);
    return count;
}

bool RegularExpression::Run(std::u16string_view subject, bool whole, Groups* groups) const
{
    namespace Detail = RegularExpressionDetail;
    // In text mode the engine refuses ill-formed UTF-16: a lone surrogate
    // is matched as the replacement character, one character as before.
    std::u16string repaired;
    if (m_Compiled->text) {
        repaired = Detail::RepairedText(subject);
        if (!repaired.empty())
            subject = repaired;
    }
    thread_local Detail::ThreadMatchData cache;
    pcre2_match_data* data = cache.Get(groups == nullptr ? 1 : static_cast<std::uint32_t>(GroupCount() + 1));
    const PCRE2_SPTR text = reinterpret_cast<PCRE2_SPTR>(subject.empty() ? Detail::EMPTY : subject.data());
    const pcre2_code* code = whole ? m_Compiled->whole : m_Compiled->Anywhere();
    int result = pcre2_match(code, text, subject.size(), 0, PCRE2_NO_UTF_CHECK, data, nullptr);
    // The machine code's stack is small; the interpreter keeps its frames
    // on the heap and goes as far as the match limits allow.
    if (result == PCRE2_ERROR_JIT_STACKLIMIT)
        result = pcre2_match(code, text, subject.size(), 0, PCRE2_NO_UTF_CHECK | PCRE2_NO_JIT, data, nullptr);
    if (result == PCRE2_ERROR_NOMATCH)
        return false;
    if (result == PCRE2_ERROR_MATCHLIMIT || result == PCRE2_ERROR_DEPTHLIMIT || result == PCRE2_ERROR_HEAPLIMIT ||
        result == PCRE2_ERROR_NOMEMORY)
        throw RegularExpressionLimitException(u"Regular expression match abandoned: " + Detail::ErrorText(result) +
                                              u".");
    if (result < 0)
        throw RegularExpressionException(u"Regular expression match failed: " + Detail::ErrorText(result) + u".");
    // A result of 0 is a match whose groups did not all fit: only the whole
    // match was asked for.
    if (groups != nullptr) {
        const std::uint32_t count = static_cast<std::uint32_t>(GroupCount() + 1);
        const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data);
        groups->assign(count, Group());
        for (std::uint32_t i = 0; i < count && i < static_cast<std::uint32_t>(result); ++i) {
            if (vector[2 * i] != PCRE2_UNSET)
                (*groups)[i] = Group{vector[2 * i], vector[2 * i + 1] - vector[2 * i]};
        }
    }
    return true;
}

} // namespace Vorsk
