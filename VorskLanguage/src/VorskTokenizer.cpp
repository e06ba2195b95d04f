// The tokenizer's four text sources and its main loop, which reads raw
// tokens from a source and hands them to the scanner.

#include "VorskTokenScanner.h"
#include "VorskCharTypes.h"

#include <VorskCharset/VorskUnicode.h>
#include <VorskFile/VorskDiskVector.h>

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <algorithm>

namespace VorskLanguage::Quorin {

using VorskCharset::Unicode;

namespace TokenizerDetail {

// A source yields UTF-16 units one at a time, each with a state value that
// goes into the state flags of its token: AtEnd, Peek (the current unit),
// State (its state value), Consume (move to the next unit).

class StringSource {
public:
    explicit StringSource(const std::u16string& text) : m_Current(text.data()), m_End(text.data() + text.size()) {}
    bool AtEnd() const { return m_Current == m_End; }
    char16_t Peek() const { return *m_Current; }
    std::uint32_t State() const { return STATE_TO_SUMMARIZE; }
    void Consume() { ++m_Current; }

private:
    const char16_t* m_Current;
    const char16_t* m_End;
};

// UTF-16LE from a stream buffer, in blocks of 4096 bytes, at most `limit`
// bytes. An odd byte of a short read is carried into the next block; an
// odd byte at the end of the data is not a character.
class StreamSource {
public:
    static constexpr std::uint32_t BLOCK_BYTES = 4096;

    StreamSource(Vorsk::BinaryStreamBuf& buffer, std::uint32_t limit) : m_Buffer(buffer), m_Limit(limit)
    {
        ReadBlock();
    }
    bool AtEnd() const { return m_Ended; }
    char16_t Peek() const
    {
        return static_cast<char16_t>(m_Bytes[2 * m_Unit] | m_Bytes[2 * m_Unit + 1] << 8);
    }
    std::uint32_t State() const { return STATE_TO_SUMMARIZE; }
    void Consume()
    {
        if (++m_Unit < m_Units)
            return;
        if ((!m_Buffer.HasLookAhead() && m_Buffer.EndOfFile()) || m_Read >= m_Limit)
            m_Ended = true;
        else
            ReadBlock();
    }

private:
    void ReadBlock()
    {
        m_Unit = 0;
        m_Units = 0;
        std::uint32_t held = 0;
        if (m_HasCarry) {
            m_Bytes[0] = m_Carry;
            held = 1;
            m_HasCarry = false;
        }
        const std::uint32_t wanted = std::min<std::uint32_t>(BLOCK_BYTES, m_Limit - m_Read);
        const std::uint32_t got = wanted == 0 ? 0 : m_Buffer.Get(m_Bytes + held, wanted);
        m_Read += got;
        held += got;
        m_Units = held / 2;
        if (held % 2 != 0) {
            m_Carry = m_Bytes[held - 1];
            m_HasCarry = true;
        }
        m_Ended = m_Units == 0;
    }

    Vorsk::BinaryStreamBuf& m_Buffer;
    const std::uint32_t m_Limit;
    std::uint32_t m_Read = 0;
    unsigned char m_Bytes[BLOCK_BYTES + 1];
    std::uint32_t m_Units = 0;
    std::uint32_t m_Unit = 0;
    unsigned char m_Carry = 0;
    bool m_HasCarry = false;
    bool m_Ended = false;
};

// The texts of (state, text) runs as one text; empty runs are passed over.
// Container is a vector or a disk vector of runs; its iterator loads the run
// it stands on.
template <class Container>
class RunSource {
public:
    explicit RunSource(const Container& runs) : m_Run(runs.begin()), m_End(runs.end()) { SkipEmptyRuns(); }
    bool AtEnd() const { return m_Run == m_End; }
    char16_t Peek() const { return m_Text[m_Unit]; }
    std::uint32_t State() const { return m_State; }
    void Consume()
    {
        if (++m_Unit < m_Text.size())
            return;
        ++m_Run;
        SkipEmptyRuns();
    }

private:
    void SkipEmptyRuns()
    {
        m_Unit = 0;
        for (; m_Run != m_End; ++m_Run) {
            if (!m_Run->second.empty()) {
                m_State = m_Run->first;
                m_Text = m_Run->second;
                return;
            }
        }
    }

    typename Container::const_iterator m_Run;
    typename Container::const_iterator m_End;
    std::u16string m_Text;
    std::uint32_t m_State = 0;
    std::size_t m_Unit = 0;
};

bool IsSeparator(char16_t c)
{
    return (CharTypes::Of(c) & TokenizerConstants::TEXT_SEPARATORS) != 0;
}

// Reads one raw token: its characters (positions and state), then the
// separators after it (white space as it is, other separators as blanks).
// A word whose last character is a dash, followed by exactly one line feed,
// continues after it (a word hyphenated at a line end), for at most five
// dashes.
template <class Source>
void ReadRawToken(Source& source, std::uint32_t& charsConsumed, std::u16string& raw,
                  std::vector<std::uint32_t>& positions, std::uint32_t& state, std::u16string& separators)
{
    bool hasLetter = false;
    for (;;) {
        // One look at the character table per character.
        std::uint32_t type = 0;
        while (!source.AtEnd() && ((type = CharTypes::Of(source.Peek())) & TokenizerConstants::TEXT_SEPARATORS) == 0) {
            raw += source.Peek();
            state |= source.State();
            positions.push_back(charsConsumed);
            hasLetter = hasLetter || (type & Unicode::ALPHA) != 0;
            source.Consume();
            ++charsConsumed;
        }
        if (source.AtEnd())
            return;
        while (!source.AtEnd() && ((type = CharTypes::Of(source.Peek())) & TokenizerConstants::TEXT_SEPARATORS) != 0) {
            separators += (type & Unicode::ROMAN_WHITE) != 0 ? source.Peek() : u' ';
            source.Consume();
            ++charsConsumed;
        }
        if (source.AtEnd())
            return;
        if (hasLetter && Unicode::GetPunctType(raw.back()) == Unicode::PUNCT_DASH &&
            std::count(separators.begin(), separators.end(), u'\n') == 1 &&
            Unicode::CountPunctType(raw, Unicode::PUNCT_DASH) <= TokenizerConstants::MAX_JOINED_DASHES) {
            separators.clear();
            continue;
        }
        return;
    }
}

} // namespace TokenizerDetail

template <class Source>
void Tokenizer::Scan(Source& source, const Context& context, TokenList& list)
{
    Scanner scanner(context, list);
    std::uint32_t charsConsumed = 0;
    while (!source.AtEnd() && TokenizerDetail::IsSeparator(source.Peek())) {
        source.Consume();
        ++charsConsumed;
    }
    std::u16string raw, separators;
    std::vector<std::uint32_t> positions;
    for (;;) {
        if (context.IsStopped() || source.AtEnd() || scanner.LimitsStop(true, charsConsumed))
            break;
        raw.clear();
        positions.clear();
        separators.clear();
        std::uint32_t state = 0;
        TokenizerDetail::ReadRawToken(source, charsConsumed, raw, positions, state, separators);
        positions.push_back(positions.back() + 1);
        scanner.ProcessRawToken(raw, positions, state, separators);
    }
    if (!context.IsStopped() && scanner.LimitReached(!source.AtEnd(), charsConsumed))
        scanner.CutToLimits(source.AtEnd());
    list.ClearCache();
}

void Tokenizer::Tokenize(const std::u16string& text, const Context& context, TokenList& list)
{
    TokenizerDetail::StringSource source(text);
    Scan(source, context, list);
}

void Tokenizer::Tokenize(Vorsk::BinaryStreamBuf& buffer, const Context& context, TokenList& list)
{
    TokenizerDetail::StreamSource source(buffer, context.MaxSize());
    Scan(source, context, list);
}

void Tokenizer::Tokenize(const std::vector<Run>& runs, const Context& context, TokenList& list)
{
    TokenizerDetail::RunSource<std::vector<Run>> source(runs);
    Scan(source, context, list);
}

void Tokenizer::Tokenize(const VorskFile::DiskVector& runs, const Context& context, TokenList& list)
{
    TokenizerDetail::RunSource<VorskFile::DiskVector> source(runs);
    Scan(source, context, list);
}

} // namespace VorskLanguage::Quorin
