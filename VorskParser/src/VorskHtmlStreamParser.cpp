/*
 * Cuts a stream of byte or 16-bit units into tags, comments, server sections, marked sections and
 * text, and hands each piece as UTF-16 to a callback. Parse calls GetNext until the input ends;
 * GetNext searches ahead from a "<" for the element's end, then goes back and copies the units, or
 * falls back to ScanText. The stream is seen through a sliding window: m_Offset counts units since
 * the stream was attached, m_Position is the same place inside the window. Searches run with
 * m_Probing set, and failed ones are remembered to spare repeated scans of unclosed openers.
 */
#include <VorskParser/VorskHtmlStreamParser.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskCharset/VorskConv.h>
#include <VorskCharset/VorskConversionClass.h>
#include <VorskCharset/VorskConvert.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

namespace VorskParser {

namespace {

constexpr std::uint32_t NO_FAILURE = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t TEXT_RESERVE = 2000;
// The longest look-ahead of the end-tag test: "<", "/", "plaintext", one
// unit after it.
constexpr std::uint32_t END_TAG_LOOK_AHEAD = 12;
constexpr std::uint32_t MAX_ENDING_CHARACTERS = 10;
// One unit more than "plaintext", so that a longer name such as "plaintexts" is read far enough to
// differ from it.
constexpr std::size_t MAX_RAW_TEXT_NAME = 10;
// The shortest tag that can match is "<style>", seven units.
constexpr std::size_t MIN_RAW_TEXT_TAG = 7;

// GetNext recognizes plaintext by its being element 0, so it must stay first. The second dimension
// just holds its nine letters and the final zero.
constexpr char16_t RAW_TEXT_NAMES[][10] = {u"plaintext", u"script", u"style"};

// The search for the ">" of a tag, as an automaton over unit classes.
// OUTSIDE: outside quotes after an ordinary unit; AFTER_SEPARATOR: outside
// quotes after "=" or white space, where a quote opens a quoted value;
// AFTER_QUOTE: just after a closing quote, passing over the units that are
// neither white space, "/", ">" nor a letter (a stray quote among them).
enum BracketState : std::uint8_t {
    OUTSIDE,
    AFTER_SEPARATOR,
    IN_APOSTROPHES,
    IN_QUOTATION_MARKS,
    AFTER_QUOTE,
    BRACKET_STATE_COUNT,
    CLOSED = BRACKET_STATE_COUNT
};

enum BracketClass : std::uint8_t {
    GREATER_THAN_CLASS,
    APOSTROPHE_CLASS,
    QUOTATION_MARK_CLASS,
    EQUALS_SIGN_CLASS,
    WHITE_SPACE_CLASS,
    SOLIDUS_CLASS,
    LETTER_CLASS,
    OTHER_CLASS,
    BRACKET_CLASS_COUNT
};

// Rows are the current state, columns the class of the next unit. For a='x>y'> the path is
// OUTSIDE, then AFTER_SEPARATOR at "=", IN_APOSTROPHES at the first quote, where the inner ">"
// changes nothing, AFTER_QUOTE at the second quote, and CLOSED at the last ">". CLOSED has no row,
// so stepping must stop there.
constexpr std::uint8_t BRACKET_NEXT[BRACKET_STATE_COUNT][BRACKET_CLASS_COUNT] = {
    // >       '                   "                   =                white space      /        letter   other
    {CLOSED, OUTSIDE, OUTSIDE, AFTER_SEPARATOR, AFTER_SEPARATOR, OUTSIDE, OUTSIDE, OUTSIDE},
    {CLOSED, IN_APOSTROPHES, IN_QUOTATION_MARKS, AFTER_SEPARATOR, AFTER_SEPARATOR, OUTSIDE, OUTSIDE, OUTSIDE},
    {IN_APOSTROPHES, AFTER_QUOTE, IN_APOSTROPHES, IN_APOSTROPHES, IN_APOSTROPHES, IN_APOSTROPHES, IN_APOSTROPHES,
     IN_APOSTROPHES},
    {IN_QUOTATION_MARKS, IN_QUOTATION_MARKS, AFTER_QUOTE, IN_QUOTATION_MARKS, IN_QUOTATION_MARKS,
     IN_QUOTATION_MARKS, IN_QUOTATION_MARKS, IN_QUOTATION_MARKS},
    {CLOSED, AFTER_QUOTE, AFTER_QUOTE, AFTER_QUOTE, AFTER_SEPARATOR, OUTSIDE, OUTSIDE, AFTER_QUOTE},
};

constexpr std::uint8_t StateBit(std::uint8_t state)
{
    return static_cast<std::uint8_t>(1u << state);
}

// Steps a set of states (a bit per state) over one unit class. A state that
// would close the tag is dropped: the sets hold states of searches known to
// fail, which never close.
constexpr auto BRACKET_SET_NEXT = [] {
    // A set is the index of its row, so five states need 32 rows. For example, OUTSIDE and
    // IN_QUOTATION_MARKS together are 1 + 8 = 9; over a quotation mark they become OUTSIDE and
    // AFTER_QUOTE, 1 + 16 = 17, and over ">" only the 8 is left.
    std::array<std::array<std::uint8_t, BRACKET_CLASS_COUNT>, 1u << BRACKET_STATE_COUNT> table{};
    for (unsigned set = 0; set < table.size(); ++set) {
        for (unsigned unitClass = 0; unitClass < BRACKET_CLASS_COUNT; ++unitClass) {
            std::uint8_t next = 0;
            for (std::uint8_t state = 0; state < BRACKET_STATE_COUNT; ++state) {
                if ((set & StateBit(state)) != 0 && BRACKET_NEXT[state][unitClass] != CLOSED)
                    next |= StateBit(BRACKET_NEXT[state][unitClass]);
            }
            table[set][unitClass] = next;
        }
    }
    return table;
}();

} // namespace

// ---- Construction and the stream ------------------------------------------

template <class T>
HtmlStreamParserT<T>::HtmlStreamParserT(Vorsk::CHARSET charset)
    : Base(charset == Vorsk::CHARSET_UNSURE ? Vorsk::CHARSET_US_ASCII : charset)
{
    InitConstants();
}

template <class T>
HtmlStreamParserT<T>::HtmlStreamParserT(Vorsk::CHARSET charset, Vorsk::BinaryStreamBuf& stream)
    : HtmlStreamParserT(charset)
{
    SetBuffer(stream);
}

template <class T>
HtmlStreamParserT<T>::~HtmlStreamParserT()
{
    try {
        ReleaseBuffer();
    } catch (...) {
        // The stream failed to take its bytes back; a destructor cannot
        // report it, and the stream is the caller's to discard.
    }
}

template <class T>
void HtmlStreamParserT<T>::InitConstants()
{
    m_RawTextElements.clear();
    for (const char16_t* name : RAW_TEXT_NAMES) {
        RawTextElement element{name, this->FromUtf16(name)};
        if (element.units.size() != element.name.size()) {
            element.units.clear();
            for (char16_t c : element.name)
                element.units.push_back(this->Native(static_cast<T>(c)));
        }
        m_RawTextElements.push_back(std::move(element));
    }
    m_Name.reserve(TEXT_RESERVE);

    // The table is exact when every unit the search tests for has a native
    // value below 256 (true of the ASCII-compatible charsets and of UTF-16
    // in either order): the four white-space units and the delimiters.
    unsigned whiteSpaces = 0;
    for (unsigned native = 0; native < 256; ++native) {
        m_BracketClasses[native] = ClassifyForBracket(this->Native(static_cast<T>(native)));
        if (m_BracketClasses[native] == WHITE_SPACE_CLASS)
            ++whiteSpaces;
    }
    m_FastBracketClasses = whiteSpaces == 4;
    for (const auto delimiter : {Base::GREATER_THAN, Base::APOSTROPHE, Base::QUOTATION_MARK, Base::EQUALS_SIGN,
                                 Base::SOLIDUS}) {
        if (static_cast<std::make_unsigned_t<T>>(this->Native(this->Unit(delimiter))) > 0xFF)
            m_FastBracketClasses = false;
    }
    // NUL is read as a space.
    m_BracketClasses[0] = WHITE_SPACE_CLASS;
    ForgetFailures();
}

template <class T>
void HtmlStreamParserT<T>::ForgetFailures()
{
    m_Probing = false;
    m_Frontier = 0;
    m_BracketStates = 0;
    m_CommentFailedFrom = NO_FAILURE;
    m_ServerSectionFailedFrom = NO_FAILURE;
    m_MarkedSectionFailedFrom = NO_FAILURE;
}

// Gives the unread rest back to the stream held so far before the new one is attached, then counts
// offsets from zero again and fills the window at once. The stream is kept by pointer, so it must
// live as long as it is attached.
template <class T>
void HtmlStreamParserT<T>::SetBuffer(Vorsk::BinaryStreamBuf& stream)
{
    ReleaseBuffer();
    m_Stream = &stream;
    m_Offset = 0;
    m_KeepFrom = 0;
    m_StreamDry = false;
    ForgetFailures();
    Refill();
}

template <class T>
void HtmlStreamParserT<T>::ReleaseBuffer()
{
    if (m_Stream != nullptr) {
        // What is left of the window goes back to the stream; an odd byte
        // after the last whole unit is dropped with the last window.
        if (m_Position < m_Count) {
            const std::uint32_t from = m_Position * sizeof(T);
            HandBack(m_Bytes + from, m_ByteCount - from);
        }
        m_Stream = nullptr;
    }
    m_ByteCount = 0;
    m_Position = 0;
    m_Count = 0;
}

// Makes one block of our bytes followed by the stream's pending ones and installs it as the new
// look-ahead: 100 bytes of ours and 20 pending give 120. The pending bytes have to be read out
// before SetLookAhead puts the new block in place.
template <class T>
void HtmlStreamParserT<T>::HandBack(const std::uint8_t* bytes, std::uint32_t count)
{
    // The stream may still hold look-ahead bytes of its own, which come
    // after ours.
    const std::uint32_t pending =
        m_Stream->HasLookAhead() ? m_Stream->GetLookAheadSize() - m_Stream->GetLookAheadPosition() : 0;
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[std::size_t(count) + pending]);
    std::memcpy(block.get(), bytes, count);
    if (pending != 0)
        m_Stream->Get(block.get() + count, pending);
    m_Stream->SetLookAhead(std::move(block), count + pending);
}

// ---- The window -----------------------------------------------------------

template <class T>
T HtmlStreamParserT<T>::RawUnitAt(std::uint32_t index) const
{
    // Sixteen-bit units are put together low byte first, whatever the byte order of the host: the
    // bytes 3C 00 give 0x003C.
    if constexpr (sizeof(T) == 1)
        return static_cast<T>(m_Bytes[index]);
    else
        return static_cast<T>(m_Bytes[2 * index] | (m_Bytes[2 * index + 1] << 8));
}

// The view of a unit in which NUL counts as a space. RawUnitAt is for places that handle NUL
// themselves or compare with a delimiter.
template <class T>
T HtmlStreamParserT<T>::UnitAt(std::uint32_t index) const
{
    const T unit = RawUnitAt(index);
    return unit == T(0) ? this->Unit(Base::SPACE) : unit;
}

template <class T>
std::uint32_t HtmlStreamParserT<T>::FindUnit(T unit, std::uint32_t from, std::uint32_t to) const
{
    if constexpr (sizeof(T) == 1) {
        const void* found = std::memchr(m_Bytes + from, static_cast<unsigned char>(unit), to - from);
        return found == nullptr ? to : static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(found) - m_Bytes);
    } else {
        while (from < to && RawUnitAt(from) != unit)
            ++from;
        return from;
    }
}

// Moves without stepping the frontier; the callers are searches that have set m_Probing. Reaching
// the window's end refills it, which renumbers the units, so an index taken before the call must
// not be used after it.
template <class T>
void HtmlStreamParserT<T>::MoveTo(std::uint32_t index)
{
    m_Offset += index - m_Position;
    m_Position = index;
    if (m_Position == m_Count)
        Refill();
}

// Offsets keep their meaning across this call, window indexes do not. With offset 1000, position
// 900 and an element begun at 950, the window starts at 100; 850 units are dropped and the
// position becomes 50, provided that 50 units are within half a window.
template <class T>
void HtmlStreamParserT<T>::Refill()
{
    // Drop the units before the current one, but keep the element being
    // read when it is short, so that going back to its start stays inside
    // the window.
    const std::uint32_t windowStart = m_Offset - m_Position;
    std::uint32_t drop = m_Position;
    if (m_KeepFrom >= windowStart && m_KeepFrom <= m_Offset && m_Offset - m_KeepFrom <= WINDOW_UNITS / 2)
        drop = m_KeepFrom - windowStart;
    if (drop != 0) {
        const std::uint32_t dropBytes = drop * sizeof(T);
        // The ranges may overlap, hence memmove. An odd byte after the last whole unit moves along
        // and is completed by the next read.
        std::memmove(m_Bytes, m_Bytes + dropBytes, m_ByteCount - dropBytes);
        m_ByteCount -= dropBytes;
        m_Position -= drop;
    }
    if (m_Stream != nullptr) {
        m_StreamDry = false;
        while (m_ByteCount < sizeof(m_Bytes)) {
            const std::uint32_t got = m_Stream->Get(m_Bytes + m_ByteCount, sizeof(m_Bytes) - m_ByteCount);
            if (got == 0) {
                m_StreamDry = true;
                break;
            }
            m_ByteCount += got;
        }
    }
    m_Count = m_ByteCount / sizeof(T);
}

template <class T>
void HtmlStreamParserT<T>::Advance()
{
    if (m_Position == m_Count)
        return;
    // The unit has to be stepped while m_Position still points at it, since a refill after the
    // move shifts the indexes.
    if (!m_Probing)
        StepFrontier(m_Offset, m_Offset + 1, m_Position);
    ++m_Position;
    ++m_Offset;
    if (m_Position == m_Count)
        Refill();
}

// Returns how many of the wanted units are there, fewer near the end of the input. It may refill
// and so change m_Position, so window indexes have to be computed after the call.
template <class T>
std::uint32_t HtmlStreamParserT<T>::LookAhead(std::uint32_t count)
{
    if (m_Position + count > m_Count && !m_StreamDry)
        Refill();
    return std::min(count, m_Count - m_Position);
}

// Goes to an absolute offset, through the stream if the target lies before the window. Forward, it
// stops at the end of the input if that comes first. Going back leaves m_Frontier where it was, so
// units passed a second time are not stepped twice.
template <class T>
void HtmlStreamParserT<T>::SeekTo(std::uint32_t offset)
{
    const std::uint32_t windowStart = m_Offset - m_Position;
    if (offset < windowStart) {
        SeekStreamBack(offset);
        return;
    }
    // Forward, or back inside the window: the units passed over forward
    // move the frontier as if they had been advanced over one by one.
    while (offset > m_Offset && m_Position < m_Count) {
        const std::uint32_t step = std::min(offset - m_Offset, m_Count - m_Position);
        if (!m_Probing)
            StepFrontier(m_Offset, m_Offset + step, m_Position);
        m_Position += step;
        m_Offset += step;
        if (m_Position == m_Count)
            Refill();
    }
    if (offset < m_Offset) {
        m_Position -= m_Offset - offset;
        m_Offset = offset;
    }
}

// Works out how far the target lies behind the window's end and sets the stream back by that much.
// With 16-bit units, a window that starts at unit 5000 and holds 8192 bytes ends at byte 18192;
// unit 4000 is byte 8000, so the way back is 10192 bytes. Because the distance is relative, the
// stream need not have been attached at its own beginning.
template <class T>
void HtmlStreamParserT<T>::SeekStreamBack(std::uint32_t offset)
{
    // The stream stands after the window's bytes, less the look-ahead block
    // it may still hold from before it was attached.
    const std::uint64_t windowEnd = std::uint64_t(m_Offset - m_Position) * sizeof(T) + m_ByteCount;
    const std::uint32_t pending =
        m_Stream->HasLookAhead() ? m_Stream->GetLookAheadSize() - m_Stream->GetLookAheadPosition() : 0;
    const std::uint64_t streamPosition = std::uint64_t(m_Stream->TellG()) - pending;
    const std::uint64_t target = streamPosition - (windowEnd - std::uint64_t(offset) * sizeof(T));
    m_Stream->DropLookAhead();
    m_Stream->SeekG(static_cast<unsigned int>(target), Vorsk::BinaryStreamBuf::BEGIN,
                    Vorsk::BinaryStreamBuf::FORWARD);
    m_ByteCount = 0;
    m_Position = 0;
    m_Count = 0;
    m_Offset = offset;
    Refill();
}

template <class T>
void HtmlStreamParserT<T>::AppendUnits(std::uint32_t from, std::uint32_t to, String& text) const
{
    if constexpr (sizeof(T) == 1) {
        const std::size_t size = text.size();
        text.append(reinterpret_cast<const char*>(m_Bytes + from), to - from);
        char* const end = text.data() + text.size();
        for (char* nul = text.data() + size; (nul = static_cast<char*>(std::memchr(nul, 0, end - nul))) != nullptr;)
            *nul++ = this->Unit(Base::SPACE);
    } else {
        text.reserve(text.size() + (to - from));
        for (std::uint32_t i = from; i < to; ++i)
            text.push_back(UnitAt(i));
    }
}

template <class T>
void HtmlStreamParserT<T>::CopyUnits(std::uint32_t count, String& text)
{
    while (count != 0 && m_Position < m_Count) {
        const std::uint32_t step = std::min(count, m_Count - m_Position);
        AppendUnits(m_Position, m_Position + step, text);
        if (!m_Probing)
            StepFrontier(m_Offset, m_Offset + step, m_Position);
        m_Position += step;
        m_Offset += step;
        count -= step;
        if (m_Position == m_Count)
            Refill();
    }
}

// ---- Failed searches ------------------------------------------------------

template <class T>
std::uint8_t HtmlStreamParserT<T>::BracketClass(T unit) const
{
    if (m_FastBracketClasses) {
        const auto native = static_cast<std::make_unsigned_t<T>>(this->Native(unit));
        return native <= 0xFF ? m_BracketClasses[native] : static_cast<std::uint8_t>(OTHER_CLASS);
    }
    return ClassifyForBracket(unit == T(0) ? this->Unit(Base::SPACE) : unit);
}

template <class T>
std::uint8_t HtmlStreamParserT<T>::ClassifyForBracket(T unit) const
{
    if (unit == this->Unit(Base::GREATER_THAN))
        return GREATER_THAN_CLASS;
    if (unit == this->Unit(Base::APOSTROPHE))
        return APOSTROPHE_CLASS;
    if (unit == this->Unit(Base::QUOTATION_MARK))
        return QUOTATION_MARK_CLASS;
    if (unit == this->Unit(Base::EQUALS_SIGN))
        return EQUALS_SIGN_CLASS;
    if (this->IsWhiteSpace(unit))
        return WHITE_SPACE_CLASS;
    if (unit == this->Unit(Base::SOLIDUS))
        return SOLIDUS_CLASS;
    if (this->IsLetter(unit))
        return LETTER_CLASS;
    return OTHER_CLASS;
}

// m_BracketStates holds the states that earlier failed searches would be in at m_Frontier. This
// carries both forward over the units from..to, `index` being the window index of `from`, and
// leaves out units before the frontier. With from 100, to 150, index 40 and the frontier at 120,
// it steps the units at indexes 60 to 89 and puts the frontier at 150.
template <class T>
void HtmlStreamParserT<T>::StepFrontier(std::uint32_t from, std::uint32_t to, std::uint32_t index)
{
    if (to <= m_Frontier)
        return;
    // Units skipped without being seen break the chain of states.
    if (from > m_Frontier)
        m_BracketStates = 0;
    if (m_BracketStates != 0) {
        for (std::uint32_t i = index + (m_Frontier - from); i < index + (to - from) && m_BracketStates != 0; ++i)
            m_BracketStates = BRACKET_SET_NEXT[m_BracketStates][BracketClass(RawUnitAt(i))];
    }
    m_Frontier = to;
}

// ---- Elements -------------------------------------------------------------

template <class T>
bool HtmlStreamParserT<T>::IsTagOpener(T unit) const
{
    return this->IsLetter(unit) || unit == this->Unit(Base::QUESTION_MARK) ||
           unit == this->Unit(Base::EXCLAMATION_MARK) || unit == this->Unit(Base::SOLIDUS) ||
           unit == this->Unit(Base::NUMBER_SIGN) || unit == this->Unit(Base::PERCENT_SIGN);
}

// Not a pure test: inside raw text, meeting the end tag makes RawTextTagBeginning clear
// m_OpenRawText, so a caller must take true as the end of the current text.
template <class T>
bool HtmlStreamParserT<T>::FoundTagBeginning()
{
    if (m_Plaintext || Current() != this->Unit(Base::LESS_THAN))
        return false;
    if (m_OpenRawText == nullptr)
        return LookAhead(2) == 2 && IsTagOpener(UnitAt(m_Position + 1));
    return RawTextTagBeginning();
}

// At a "<" inside script or style content: whether it starts the element's
// end tag (which closes the element) or a complete comment, server section
// or marked section. The window is left at the "<".
template <class T>
bool HtmlStreamParserT<T>::RawTextTagBeginning()
{
    T units[END_TAG_LOOK_AHEAD] = {};
    const std::uint32_t count = LookAhead(END_TAG_LOOK_AHEAD);
    for (std::uint32_t i = 0; i < count; ++i)
        units[i] = UnitAt(m_Position + i);

    const String& name = m_OpenRawText->units;
    const std::size_t length = name.size();
    // Length plus three covers "</", the name and the unit after it, nine units for script.
    // "</scripts>" is refused because an "s" follows the name.
    if (count >= length + 3 && units[1] == this->Unit(Base::SOLIDUS) && this->IsLetter(units[2])) {
        bool equal = true;
        for (std::size_t i = 0; i < length && equal; ++i)
            equal = this->LowerUnit(units[2 + i]) == name[i];
        const T after = units[2 + length];
        if (equal && (this->IsWhiteSpace(after) || after == this->Unit(Base::SOLIDUS) ||
                      after == this->Unit(Base::GREATER_THAN))) {
            m_OpenRawText = nullptr;
            return true;
        }
    }

    const std::uint32_t start = m_Offset;
    bool complete = false;
    if (count >= 4 && units[1] == this->Unit(Base::EXCLAMATION_MARK) && units[2] == this->Unit(Base::HYPHEN) &&
        units[3] == this->Unit(Base::HYPHEN))
        complete = FindClosingComment();
    else if (count >= 2 && units[1] == this->Unit(Base::PERCENT_SIGN))
        complete = FindClosingSection(this->Unit(Base::PERCENT_SIGN));
    else if (m_ParseSections && count >= 3 && units[1] == this->Unit(Base::EXCLAMATION_MARK) &&
             units[2] == this->Unit(Base::LEFT_SQUARE_BRACKET))
        complete = FindClosingSection(this->Unit(Base::RIGHT_SQUARE_BRACKET));
    const bool probing = m_Probing;
    m_Probing = true;
    SeekTo(start);
    m_Probing = probing;
    return complete;
}

// Stops just after the first "-->", for which the opener's own hyphens count too: "<!-->" is a
// complete comment. On failure it goes back to the start. From m_CommentFailedFrom on no search is
// needed, since a closing found from there would have been found by the earlier search as well.
template <class T>
bool HtmlStreamParserT<T>::FindClosingComment()
{
    const std::uint32_t start = m_Offset;
    if (start >= m_CommentFailedFrom)
        return false;
    const bool probing = m_Probing;
    m_Probing = true;
    const T hyphen = this->Unit(Base::HYPHEN);
    while (m_Position < m_Count) {
        const std::uint32_t found = FindUnit(hyphen, m_Position, m_Count);
        if (found == m_Count) {
            MoveTo(m_Count);
            continue;
        }
        // Going on by a single unit lets a run of hyphens match at its end: in "--->" the second
        // hyphen is the one that fits.
        MoveTo(found + 1);
        // LookAhead has to come first: the two units may lie beyond the window, and a refill
        // changes m_Position.
        if (LookAhead(2) == 2 && RawUnitAt(m_Position) == hyphen &&
            RawUnitAt(m_Position + 1) == this->Unit(Base::GREATER_THAN)) {
            MoveTo(m_Position + 2);
            m_Probing = probing;
            return true;
        }
    }
    SeekTo(start);
    m_Probing = probing;
    m_CommentFailedFrom = std::min(m_CommentFailedFrom, start);
    return false;
}

// Looks for the closing unit directly followed by ">", so in "]]>" the second bracket matches. The
// two kinds of section have separate failed-from offsets, because the lack of one closing says
// nothing about the other.
template <class T>
bool HtmlStreamParserT<T>::FindClosingSection(T closing)
{
    std::uint32_t& failedFrom =
        closing == this->Unit(Base::PERCENT_SIGN) ? m_ServerSectionFailedFrom : m_MarkedSectionFailedFrom;
    const std::uint32_t start = m_Offset;
    if (start >= failedFrom)
        return false;
    const bool probing = m_Probing;
    m_Probing = true;
    while (m_Position < m_Count) {
        const std::uint32_t found = FindUnit(closing, m_Position, m_Count);
        if (found == m_Count) {
            MoveTo(m_Count);
            continue;
        }
        MoveTo(found + 1);
        if (m_Position < m_Count && RawUnitAt(m_Position) == this->Unit(Base::GREATER_THAN)) {
            MoveTo(m_Position + 1);
            m_Probing = probing;
            return true;
        }
    }
    SeekTo(start);
    m_Probing = probing;
    failedFrom = std::min(failedFrom, start);
    return false;
}

// From just after "<": finds the ">" that closes the tag, outside quotes.
// A quote opens a quoted value only after "=" or white space; after the
// closing quote, units up to the next white space, "/", ">" or letter are
// passed over, so a stray quote there opens nothing. Without a closing
// ">" the window goes back to where it started.
template <class T>
bool HtmlStreamParserT<T>::FindClosingBracket()
{
    const std::uint32_t start = m_Offset;
    // The remembered states hold only at m_Frontier; for a search that starts elsewhere they tell
    // nothing.
    if (m_Frontier != start) {
        m_BracketStates = 0;
        m_Frontier = start;
    }
    // A search from here would follow, unit for unit, one already known to
    // reach the end without closing.
    if ((m_BracketStates & StateBit(OUTSIDE)) != 0)
        return false;

    const bool probing = m_Probing;
    m_Probing = true;
    std::uint8_t state = OUTSIDE;
    std::uint8_t failing = m_BracketStates;
    bool joined = false;
    while (m_Position < m_Count && !joined) {
        std::uint32_t i = m_Position;
        for (; i < m_Count; ++i) {
            const std::uint8_t unitClass = BracketClass(RawUnitAt(i));
            state = BRACKET_NEXT[state][unitClass];
            if (state == CLOSED) {
                MoveTo(i + 1);
                m_Probing = probing;
                return true;
            }
            // Runs the failed searches alongside this one. Once this search shares a state with
            // one of them, it must go the same way to the end, so the rest need not be read.
            if (failing != 0) {
                failing = BRACKET_SET_NEXT[failing][unitClass];
                if ((failing & StateBit(state)) != 0) {
                    joined = true;
                    break;
                }
            }
        }
        MoveTo(i);
    }
    SeekTo(start);
    m_Probing = probing;
    // A search that begins here is now known to fail, and searches begin in OUTSIDE.
    m_BracketStates |= StateBit(OUTSIDE);
    return false;
}

// Lets an element cut at MAX_ELEMENT_UNITS still end like the whole one. Of its last ten units at
// most, it appends the trailing run of delimiters and white space: for an element ending in "x
// -->" that is " -->". It then returns to `end`, because GetNext reports the offset reached as the
// element's end.
template <class T>
void HtmlStreamParserT<T>::AppendEndingTagCharacters(std::uint32_t start, std::uint32_t end, String& text)
{
    // Only units not copied already: from start + MAX_ELEMENT_UNITS on.
    const std::uint32_t from = std::max(end - MAX_ENDING_CHARACTERS, start + MAX_ELEMENT_UNITS);
    SeekTo(from);
    const std::uint32_t count = LookAhead(end - from);
    std::uint32_t run = 0;
    while (run < count) {
        const T unit = UnitAt(m_Position + count - 1 - run);
        if (unit != this->Unit(Base::HYPHEN) && unit != this->Unit(Base::SOLIDUS) &&
            unit != this->Unit(Base::GREATER_THAN) && unit != this->Unit(Base::EXCLAMATION_MARK) &&
            unit != this->Unit(Base::QUESTION_MARK) && !this->IsWhiteSpace(unit))
            break;
        ++run;
    }
    AppendUnits(m_Position + count - run, m_Position + count, text);
    SeekTo(end);
}

// Tells whether `text`, which begins with "<", is the start tag of a raw-text element. End tags
// and comments drop out because their second unit is no letter. The result points into
// m_RawTextElements, so that container must not change while an element is open.
template <class T>
const typename HtmlStreamParserT<T>::RawTextElement* HtmlStreamParserT<T>::CheckHighPriorityTag(const String& text)
{
    if (text.size() < MIN_RAW_TEXT_TAG || !this->IsLetter(text[1]))
        return nullptr;
    const T initial = this->LowerUnit(text[1]);
    if (std::none_of(m_RawTextElements.begin(), m_RawTextElements.end(),
                     [initial](const RawTextElement& element) { return element.units[0] == initial; }))
        return nullptr;
    m_Name.clear();
    const std::size_t last = std::min(text.size(), MAX_RAW_TEXT_NAME + 1);
    for (std::size_t i = 1; i < last; ++i) {
        const T unit = text[i];
        if (this->IsWhiteSpace(unit) || unit == this->Unit(Base::SOLIDUS) ||
            unit == this->Unit(Base::GREATER_THAN) || unit == this->Unit(Base::NUMBER_SIGN) ||
            unit == this->Unit(Base::PERCENT_SIGN))
            break;
        m_Name.push_back(this->LowerUnit(unit));
    }
    for (const RawTextElement& element : m_RawTextElements) {
        if (element.units == m_Name)
            return &element;
    }
    return nullptr;
}

// Reads text from `start` up to where an element begins, the end of the
// input, or MAX_ELEMENT_UNITS units, appending it as it goes. The window
// may stand one unit after `start` (after the "<" of an element that did
// not complete).
template <class T>
void HtmlStreamParserT<T>::ScanText(std::uint32_t start, String& text)
{
    // The "<" that GetNext has passed belongs to the text. If the scan began on it, the same
    // opener would stop it at once with nothing read, and Parse would make no progress.
    if (m_Offset > start)
        text.push_back(this->Unit(Base::LESS_THAN));
    const T lessThan = this->Unit(Base::LESS_THAN);
    for (;;) {
        const std::uint32_t length = m_Offset - start;
        if (length >= MAX_ELEMENT_UNITS || m_Position == m_Count)
            return;
        // The plain units up to the next "<" need no test of their own.
        const std::uint32_t limit = std::min(m_Count, m_Position + (MAX_ELEMENT_UNITS - length));
        const std::uint32_t next = m_Plaintext ? limit : FindUnit(lessThan, m_Position, limit);
        if (next > m_Position) {
            AppendUnits(m_Position, next, text);
            StepFrontier(m_Offset, m_Offset + (next - m_Position), m_Position);
            m_Offset += next - m_Position;
            m_Position = next;
            if (m_Position == m_Count)
                Refill();
            continue;
        }
        // The "<" of a new element is left unread for the next GetNext call, while one that opens
        // nothing is taken as text.
        if (FoundTagBeginning())
            return;
        text.push_back(lessThan);
        Advance();
    }
}

// Reads one piece of the input and returns its type. The text of a long element is cut, but `end`
// still covers the whole of it. An opener whose end is not found becomes the beginning of a text
// piece.
template <class T>
ElementType HtmlStreamParserT<T>::GetNext(unsigned int& start, unsigned int& end, String& text)
{
    text.clear();
    ElementType type = ElementText;
    bool found = false;
    const std::uint32_t first = m_Offset;
    // Lets Refill keep the element's beginning in the window, since a successful search goes back
    // to it for copying.
    m_KeepFrom = first;
    const T lessThan = this->Unit(Base::LESS_THAN);

    bool element = false;
    if (!m_Plaintext && Current() == lessThan) {
        if (m_OpenRawText == nullptr)
            element = LookAhead(2) == 2 && IsTagOpener(UnitAt(m_Position + 1));
        else
            element = RawTextTagBeginning();
    }

    if (element) {
        Advance();
        T units[3] = {};
        const std::uint32_t count = LookAhead(3);
        for (std::uint32_t i = 0; i < count; ++i)
            units[i] = UnitAt(m_Position + i);
        const T exclamationMark = this->Unit(Base::EXCLAMATION_MARK);
        const bool comment = count == 3 && units[0] == exclamationMark && units[1] == this->Unit(Base::HYPHEN) &&
                             units[2] == this->Unit(Base::HYPHEN);
        const bool server = count >= 1 && units[0] == this->Unit(Base::PERCENT_SIGN);
        const bool marked = m_ParseSections && count >= 2 && units[0] == exclamationMark &&
                            units[1] == this->Unit(Base::LEFT_SQUARE_BRACKET);
        // Unclosed server and marked sections become text, but outside raw text an unclosed
        // comment is still tried as a tag: "<!-- a>" with no "-->" after it ends at its ">" and
        // comes out as ElementTag.
        if (server) {
            found = FindClosingSection(this->Unit(Base::PERCENT_SIGN));
            type = found ? ElementServerSection : type;
        } else if (marked) {
            found = FindClosingSection(this->Unit(Base::RIGHT_SQUARE_BRACKET));
            type = found ? ElementMarkedSection : type;
        } else if (comment && FindClosingComment()) {
            found = true;
            type = ElementComment;
        } else if (m_OpenRawText == nullptr) {
            found = FindClosingBracket();
            type = found ? ElementTag : type;
        }
    }

    // The type has to be settled before ScanText runs, because the scan clears m_OpenRawText when
    // it reaches the end tag.
    if (!found) {
        if (m_OpenRawText != nullptr && !m_Plaintext)
            type = ElementRawText;
        ScanText(first, text);
    } else {
        const std::uint32_t last = m_Offset;
        SeekTo(first);
        const std::uint32_t length = last - first;
        CopyUnits(std::min(length, MAX_ELEMENT_UNITS), text);
        if (length > MAX_ELEMENT_UNITS)
            AppendEndingTagCharacters(first, last, text);
        // A comment or section inside raw text leaves the element open. Otherwise a start tag may
        // open one, "<script/>" just like "<script>".
        if (m_OpenRawText == nullptr) {
            m_OpenRawText = CheckHighPriorityTag(text);
            // With m_Plaintext set, GetNext looks for no further element, and the rest of the
            // input comes out as ElementText, in pieces of limited length.
            m_Plaintext = m_OpenRawText == &m_RawTextElements[0];
        }
    }

    // Byte offsets, the end excluded: with 16-bit units, an element over units 3 to 9 gives 6 and
    // 20.
    start = first * sizeof(T);
    end = m_Offset * sizeof(T);
    return type;
}

// The mark is consumed, not reported, so after it the first element starts at byte 3 in UTF-8 and
// at byte 2 in 16-bit text.
template <class T>
void HtmlStreamParserT<T>::SkipBOM()
{
    if constexpr (sizeof(T) == 1) {
        if (this->GetCharset() == Vorsk::CHARSET_UTF8 && LookAhead(3) == 3 &&
            static_cast<unsigned char>(UnitAt(m_Position)) == 0xEF &&
            static_cast<unsigned char>(UnitAt(m_Position + 1)) == 0xBB &&
            static_cast<unsigned char>(UnitAt(m_Position + 2)) == 0xBF) {
            Advance();
            Advance();
            Advance();
        }
    } else {
        if (this->GetCharset() == Vorsk::CHARSET_UCS2LE && (Current() == 0xFEFF || Current() == 0xFFFE))
            Advance();
    }
}

// Returns false as soon as the callback refuses an element; EndDocument is not called then. Empty
// input still gets both StartDocument and EndDocument. The converted string is reused for the next
// element, so a callback has to copy what it wants to keep.
template <class T>
bool HtmlStreamParserT<T>::Parse(HtmlStreamParserCallback& callback)
{
    std::u16string wide;
    wide.reserve(TEXT_RESERVE);
    String units;
    units.reserve(TEXT_RESERVE);

    callback.StartDocument();
    if (!EndOfFile())
        SkipBOM();

    // Byte text is converted into UTF-16 by the direct function of the pair
    // when there is one, through a chain otherwise.
    Vorsk::CHARSET charset = this->GetCharset();
    if constexpr (sizeof(T) == 1) {
        if (!VorskCharset::Conv::IsImplemented(charset))
            charset = Vorsk::CHARSET_US_ASCII;
    }
    VorskCharset::Conv::ConversionClass chain(charset, Vorsk::CHARSET_UCS2LE);
    const VorskCharset::Conv::ConversionFunction direct =
        VorskCharset::Conv::FastConversionFunction(charset, Vorsk::CHARSET_UCS2LE);

    while (!EndOfFile()) {
        wide.clear();
        unsigned int start = 0;
        unsigned int end = 0;
        const ElementType type = GetNext(start, end, units);
        if constexpr (sizeof(T) == 1) {
            if (direct != nullptr)
                VorskCharset::Conv::Convert(VorskCharset::Conv::ConversionStep(direct), units, wide);
            else
                VorskCharset::Conv::Convert(VorskCharset::Conv::ConversionStep(chain), units, wide);
        } else {
            for (T unit : units)
                wide.push_back(this->Native(unit));
        }
        if (!callback.Element(type, start, end, wide))
            return false;
    }
    callback.EndDocument();
    return true;
}

// The member definitions are in this source file, so other files can link only against unit types
// instantiated here.
template class HtmlStreamParserT<char>;
template class HtmlStreamParserT<char16_t>;

} // namespace VorskParser
