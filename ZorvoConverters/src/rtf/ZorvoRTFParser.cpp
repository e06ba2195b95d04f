/*
 * Reads an RTF document in one forward pass and sends its text, with bold, italic, underline and
 * link, to an output device. Run checks the header and then ParseGroup handles one brace group per
 * call, taking turns between ReadText, which collects plain bytes into a run, and ReadControl with
 * HandleControl, which read and act on a control word. Each group works on its own copy of
 * RTFGroupState, so a change ends with its group, while the font table, the pending lead byte, the
 * link and the information field are members shared by all groups. Runs, single bytes and Unicode
 * units are decoded to UTF-16 and meet in EmitText, which picks the destination: the field
 * instruction, an information value, a property name or the device. A run must be sent before the
 * next control word is handled, since that word may change the state the run belongs to.
 */
#include "ZorvoRTFParser.h"

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>

#include <VorskCharset/VorskConvert.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <algorithm>
#include <limits>

namespace ZorvoConvertersNS {

namespace {

// The run buffer's chunk: a run of MAX_RUN_SIZE bytes spans two chunks.
constexpr std::uint32_t RTF_RUN_CHUNK_SIZE = 262144;
// Digits of a parameter that count; further digits are read and ignored.
constexpr int RTF_MAX_PARAMETER_DIGITS = 10;

// Line ends stop a run because they are no text in RTF; ReadText steps over them and goes on with
// the same run.
constexpr std::string_view RTF_TEXT_STOPS = "\\{}\r\n";
constexpr std::string_view RTF_LINE_ENDS = "\r\n";
constexpr std::string_view RTF_GROUP_STOPS = "\\{}";

// Plain ASCII ranges, so that the locale cannot change where a control word ends.
bool IsRTFLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsRTFDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The value of one digit of a "\'" symbol; bytes that are no hexadecimal
// digit give what the arithmetic gives, cut to a byte by the caller.
int RTFHexDigit(char c)
{
    // For `\'e9` the digits give 14 and 9, which ReadControl joins to 16 * 14 + 9 = 233. The tests
    // rely on the ASCII order of digits, upper case and lower case.
    const int byte = static_cast<unsigned char>(c);
    if (byte <= '9')
        return byte - '0';
    if (byte <= 'F')
        return byte - 'A' + 10;
    return byte - 'a' + 10;
}

bool IsRTFInstructionBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Whether the instruction names a HYPERLINK field, and where its arguments
// begin.
bool IsRTFHyperlinkInstruction(std::u16string_view instruction, std::size_t& arguments)
{
    constexpr std::u16string_view HYPERLINK = u"HYPERLINK";
    std::size_t at = 0;
    while (at < instruction.size() && IsRTFInstructionBlank(instruction[at]))
        ++at;
    // At least one character must follow the name, which keeps the read of instruction[arguments]
    // below in range. A bare "HYPERLINK" has no target and is turned down as well.
    if (instruction.size() - at <= HYPERLINK.size())
        return false;
    for (std::size_t i = 0; i < HYPERLINK.size(); ++i) {
        char16_t c = instruction[at + i];
        // Only ASCII letters are raised to upper case, which is enough to match the name in any
        // mix of cases.
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
        if (c != HYPERLINK[i])
            return false;
    }
    arguments = at + HYPERLINK.size();
    const char16_t next = instruction[arguments];
    // The character after the name must end it, so a longer word such as "HYPERLINKS" does not
    // match.
    return IsRTFInstructionBlank(next) || next == u'"' || next == u'\\';
}

// The next argument of an instruction from `at`: a quoted text (without its
// quotes; an unclosed one runs to the end) or a run up to a blank. Empty
// when none is left.
std::u16string_view NextRTFInstructionArgument(std::u16string_view instruction, std::size_t& at)
{
    while (at < instruction.size() && IsRTFInstructionBlank(instruction[at]))
        ++at;
    if (at >= instruction.size())
        return {};
    if (instruction[at] == u'"') {
        const std::size_t begin = ++at;
        const std::size_t close = instruction.find(u'"', begin);
        const std::size_t end = close == std::u16string_view::npos ? instruction.size() : close;
        // The position moves past the closing quote, so the next call does not take it for the
        // opening quote of another argument.
        at = close == std::u16string_view::npos ? end : end + 1;
        return instruction.substr(begin, end - begin);
    }
    const std::size_t begin = at;
    while (at < instruction.size() && !IsRTFInstructionBlank(instruction[at]))
        ++at;
    return instruction.substr(begin, at - begin);
}

// The switches of a HYPERLINK field that take an argument: the location in
// the target (\l), the frame (\t) and the tip (\o).
bool IsRTFSwitchWithArgument(std::u16string_view option)
{
    return option == u"\\l" || option == u"\\t" || option == u"\\o";
}

} // namespace

// The run buffer: the bytes of the current text run. A run that reaches
// MAX_RUN_SIZE bytes is handed to the parser, which sends it and empties
// the buffer, so the buffer never holds more than that; bytes the parser
// leaves no room for are dropped.
class RTFParser::RunBuffer final : public VorskFile::MemoryBuffer {
public:
    explicit RunBuffer(RTFParser& parser) : MemoryBuffer(RTF_RUN_CHUNK_SIZE), m_Parser(parser) {}

protected:
    // Takes the bytes in pieces that fit the room left. FlushLongRun is called from here, while
    // FetchIntoUntil is still writing, so a long run reaches the device in parts.
    std::uint32_t vPut(const void* source, std::uint32_t count) override
    {
        const auto* bytes = static_cast<const std::uint8_t*>(source);
        std::uint32_t left = count;
        while (left != 0) {
            std::uint32_t room = RTFConverter::MAX_RUN_SIZE - Size();
            if (room == 0) {
                m_Parser.FlushLongRun();
                room = RTFConverter::MAX_RUN_SIZE - Size();
                // No room after the flush means that the parser was not collecting a run, so there
                // was no group state to send the bytes with.
                if (room == 0)
                    break;
            }
            const std::uint32_t piece = std::min(left, room);
            MemoryBuffer::vPut(bytes, piece);
            if (bytes != nullptr)
                bytes += piece;
            left -= piece;
        }
        // The full count is reported even when bytes were dropped, so the writer does not see a
        // failed write.
        return count;
    }

private:
    RTFParser& m_Parser;
};

RTFParser::RTFParser(Vorsk::BinaryStreamBuf& input, const std::atomic<bool>& stopFlag, OutputDevice& output)
    : m_StopFlag(stopFlag),
      m_Output(output),
      m_Reader(input, true),
      m_RunBuffer(new RunBuffer(*this)),
      m_Run(m_RunBuffer)
{
}

RTFParser::~RTFParser() = default;

// Anything before the first brace is passed over, and so is anything between it and the first
// backslash, but the first control word must be `rtf`. Its parameter is not checked. The device
// gets StartDocument only after these tests, so a file they reject leaves it untouched. Reading
// ends with the brace that closes the outermost group.
void RTFParser::Run()
{
    // The reader stands at the start of the data since its construction.
    if (!m_Reader.FetchBeyond("{", false))
        throw CorruptedDocumentException();
    if (!m_Reader.FetchUntil(RTF_GROUP_STOPS, false) || Peek() != '\\')
        throw CorruptedDocumentException();
    Consume();
    ReadControl();
    if (std::string_view(m_Word, m_WordLength) != "rtf")
        throw CorruptedDocumentException();
    m_Output.StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
    ParseGroup(RTFGroupState(), 1);
    m_Output.EndDocument();
}

// ---- Reading ----------------------------------------------------------------------

void RTFParser::CheckStop() const
{
    if (m_StopFlag.load(std::memory_order_relaxed))
        throw StopException();
}

bool RTFParser::AtEnd()
{
    // A fetch of no byte succeeds exactly while a byte is left.
    return !m_Reader.Fetch(0, false, false);
}

// Steps over the byte that Peek shows. Running out of data here means that a group was left open
// or a word was cut short.
void RTFParser::Consume()
{
    if (!m_Reader.Fetch(1, false, false))
        throw CorruptedDocumentException();
}

// The state is passed by value: what a group changes is gone when it returns, and its subgroups
// start from what it had when they opened.
void RTFParser::ParseGroup(RTFGroupState state, std::uint32_t depth)
{
    m_Depth = depth;
    CheckStop();
    if (AtEnd())
        throw CorruptedDocumentException();
    // The parent's request is turned into one for this group's first control word and then
    // cleared, so it does not reach the groups nested below. The parent keeps its own flag for its
    // other subgroups.
    if (state.subgroupsIgnoreUnknown) {
        state.ignoreUnknown = true;
        state.subgroupsIgnoreUnknown = false;
    }
    ReadText(state);
    for (;;) {
        // The run is sent before the stop is looked at, so it still has the formatting, font and
        // field it was written under.
        if (m_Run->Size() != 0)
            EmitRun(state);
        switch (Peek()) {
        case '\\':
            Consume();
            ReadControl();
            HandleControl(state);
            break;
        case '{':
            Consume();
            // With the font table at depth 2, its entries are opened from depth 2 and parsed,
            // while a group inside an entry is opened from depth 3 and skipped.
            if (state.skipNextGroup || (state.inFontTable && depth > m_FontTableDepth)) {
                // Inside a font's entry, groups hold what no text needs
                // (panose numbers, alternative names): skipped without
                // recursion.
                SkipGroup();
                // SkipGroup stops in front of the closing brace, so it is consumed here.
                Consume();
                state.skipNextGroup = false;
            } else {
                // The check comes before the call, so the stack never
                // holds more than MAX_GROUP_DEPTH groups.
                if (depth >= RTFConverter::MAX_GROUP_DEPTH)
                    throw CorruptedDocumentException();
                ParseGroup(state, depth + 1);
                // The subgroup left its own depth in m_Depth, and the words that follow record
                // m_Depth as the depth of their field or table.
                m_Depth = depth;
                // Inside a field the link must outlive the instruction's group, since the result
                // comes in a sibling group. Once control is back in a group outside the field, the
                // link is dropped so that later text does not get it.
                if (!state.inField)
                    m_Link.clear();
            }
            break;
        case '}':
            // A lead byte never waits across the end of its group.
            m_PendingLead = -1;
            // Both closings come after the last run was sent, so the collected value and
            // instruction are complete.
            if (m_InInfoField && depth <= m_InfoFieldDepth)
                CloseInfoField();
            // Subgroups inherit inFieldInstruction, so the depth is compared as well: only the
            // group that began the instruction finishes it.
            if (state.inFieldInstruction && depth == m_InstructionDepth)
                FinishFieldInstruction();
            Consume();
            return;
        default:
            break;
        }
        ReadText(state);
    }
}

void RTFParser::ReadText(const RTFGroupState& state)
{
    // The run is cleared before the early return below; otherwise ParseGroup would find the
    // previous run still there and send it twice.
    m_Run->Clear();
    // Most control words are followed by another: no run to collect.
    const char next = Peek();
    if (next == '\\' || next == '{' || next == '}')
        return;
    // Lets FlushLongRun send a full buffer with this group's state while the fetch below is still
    // running.
    m_Collecting = &state;
    for (;;) {
        // The fetch adds to the run, so "ab", a line end and "cd" become the one run "abcd".
        if (!m_Reader.FetchIntoUntil(m_Run, RTF_TEXT_STOPS, nullptr, false, false))
            throw CorruptedDocumentException();
        const char stop = Peek();
        if (stop != '\r' && stop != '\n')
            break;
        if (!m_Reader.FetchUntilNot(RTF_LINE_ENDS, false))
            throw CorruptedDocumentException();
    }
    m_Collecting = nullptr;
}

// Expects the backslash to be consumed already and leaves its result in m_Word, m_WordLength,
// m_HasParameter and m_LastParameter. Without a parameter m_LastParameter keeps the value of an
// earlier word, so m_HasParameter has to be asked where the difference matters.
void RTFParser::ReadControl()
{
    CheckStop();
    m_WordLength = 0;
    m_HasParameter = false;
    if (AtEnd())
        throw CorruptedDocumentException();
    char c = Peek();
    if (!IsRTFLetter(c)) {
        // A control symbol: the byte alone; what follows it is text.
        m_Word[m_WordLength++] = c;
        Consume();
        // The two digits belong to the symbol and must be consumed here, or they would be read as
        // text.
        if (c == '\'') {
            const char high = Peek();
            Consume();
            const char low = Peek();
            Consume();
            m_LastParameter = (16 * RTFHexDigit(high) + RTFHexDigit(low)) & 0xFF;
            m_HasParameter = true;
        }
        return;
    }
    // A control word: its letters (those past MAX_WORD_SIZE are read and
    // dropped; no known word is that long, so the word stays unknown).
    do {
        if (m_WordLength < MAX_WORD_SIZE)
            m_Word[m_WordLength++] = c;
        Consume();
        c = Peek();
    } while (IsRTFLetter(c));
    bool negative = false;
    if (c == '-') {
        Consume();
        negative = true;
        c = Peek();
    }
    if (IsRTFDigit(c)) {
        std::int64_t value = 0;
        int digits = 0;
        do {
            if (digits < RTF_MAX_PARAMETER_DIGITS) {
                value = value * 10 + (c - '0');
                ++digits;
            }
            Consume();
            c = Peek();
        } while (IsRTFDigit(c));
        if (negative)
            value = -value;
        // Ten digits fit easily in 64 bits but not in 32, so 9999999999 becomes 2147483647 instead
        // of wrapping.
        value = std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                         std::numeric_limits<std::int32_t>::max());
        m_LastParameter = static_cast<std::int32_t>(value);
        m_HasParameter = true;
    }
    // One space after the word only ends it and is no text; a second space stays and is read as
    // text.
    if (c == ' ')
        Consume();
}

void RTFParser::HandleControl(RTFGroupState& state)
{
    const RTFControlWord* const word = FindRTFControlWord(std::string_view(m_Word, m_WordLength));
    if (word == nullptr) {
        // SkipGroup leaves the closing brace in place, so ParseGroup still ends this group in the
        // usual way.
        if (state.ignoreUnknown) {
            SkipGroup();
            state.ignoreUnknown = false;
        }
        return;
    }
    // Any known word cancels the request, so only the first word after "\*" decides whether the
    // group is skipped.
    state.ignoreUnknown = false;
    const std::uint32_t value = word->value;
    switch (word->action) {
    case RTFAction::NONE:
        break;
    case RTFAction::FORMAT:
        // The test of m_HasParameter is needed: in `\b0 x\b y` the second word has no parameter,
        // but m_LastParameter is still 0 and would turn bold off.
        if (m_HasParameter && m_LastParameter == 0)
            state.formatting &= ~value;
        else
            state.formatting |= value;
        break;
    case RTFAction::FORMAT_OFF:
        state.formatting &= ~value;
        break;
    case RTFAction::INFO_FIELD:
        StartInfoField(value);
        break;
    case RTFAction::DATE_PART:
        switch (value) {
        case RTF_DATE_YEAR:
            m_Year = m_LastParameter;
            break;
        case RTF_DATE_MONTH:
            m_Month = m_LastParameter;
            break;
        case RTF_DATE_DAY:
            m_Day = m_LastParameter;
            break;
        case RTF_DATE_HOUR:
            m_Hour = m_LastParameter;
            break;
        case RTF_DATE_MINUTE:
            m_Minute = m_LastParameter;
            break;
        default:
            m_Second = m_LastParameter;
            break;
        }
        break;
    case RTFAction::PROPERTY_NAME:
        // From here EmitText adds text to the name, until PROPERTY_TYPE sets another type.
        m_InfoFieldType = RTF_INFO_PROPERTY_NAME;
        m_PropertyName.clear();
        break;
    case RTFAction::PROPERTY_TYPE:
        switch (m_LastParameter) {
        case 3:
            m_InfoFieldType = RTF_INFO_INTEGER_PROPERTY;
            break;
        case 5:
            m_InfoFieldType = RTF_INFO_REAL_PROPERTY;
            break;
        case 7:
        case 64:
            m_InfoFieldType = RTF_INFO_DATE_PROPERTY;
            break;
        case 11:
            m_InfoFieldType = RTF_INFO_BOOLEAN_PROPERTY;
            break;
        case 30:
            m_InfoFieldType = RTF_INFO_TEXT_PROPERTY;
            break;
        default:
            m_InfoFieldType = RTF_INFO_NONE;
            break;
        }
        break;
    case RTFAction::PROPERTY_VALUE:
        // The type set by the preceding PROPERTY_TYPE is left as it is, because it decides how
        // StoreProperty reads the value.
        m_InInfoField = true;
        m_InfoFieldDepth = m_Depth;
        m_InfoFieldBit = 0;
        m_InfoValue.clear();
        m_NumberValue = m_Year = m_Month = m_Day = m_Hour = m_Minute = m_Second = 0;
        break;
    case RTFAction::BACKSLASH:
        EmitByte(state, '\\');
        break;
    case RTFAction::BULLET:
        EmitUnit(state, u'\u2022');
        break;
    case RTFAction::DASH:
        EmitByte(state, '-');
        break;
    case RTFAction::VERTICAL_BAR:
        EmitByte(state, '|');
        break;
    case RTFAction::HEX_BYTE:
        EmitByte(state, static_cast<char>(m_LastParameter));
        break;
    case RTFAction::OPEN_BRACE:
        EmitByte(state, '{');
        break;
    case RTFAction::LEFT_DOUBLE_QUOTE:
        EmitUnit(state, u'\u201C');
        break;
    case RTFAction::LINE_FEED:
        EmitByte(state, '\n');
        break;
    case RTFAction::LEFT_QUOTE:
        EmitUnit(state, u'\u2018');
        break;
    case RTFAction::TWO_LINE_FEEDS:
        // A lead byte still waiting has lost its trail byte, so it is dropped as EmitUnit does.
        m_PendingLead = -1;
        FreshText() = u"\n\n";
        EmitText(state);
        break;
    case RTFAction::CLOSE_BRACE:
        EmitByte(state, '}');
        break;
    case RTFAction::RIGHT_DOUBLE_QUOTE:
        EmitUnit(state, u'\u201D');
        break;
    case RTFAction::RIGHT_QUOTE:
        EmitUnit(state, u'\u2019');
        break;
    case RTFAction::SPACE:
        EmitByte(state, ' ');
        break;
    case RTFAction::TAB:
        EmitByte(state, '\t');
        break;
    case RTFAction::CODE_PAGE:
        m_CodePage = static_cast<Vorsk::CHARSET>(value);
        // Makes CodePageOf look the font up again; with the old entry the text that follows would
        // still be decoded in the previous code page. The other changes to fonts and code pages
        // below do the same.
        m_CachedFont = -2;
        break;
    case RTFAction::ANSI_CODE_PAGE:
        // Writers name the system's code page here; the bytes of "\'"
        // symbols are in it, in fonts that declare no character set.
        if (m_HasParameter &&
            (m_LastParameter == Vorsk::CHARSET_CP874 || IsRTFDoubleByteCodePage(m_LastParameter) ||
             (m_LastParameter >= Vorsk::CHARSET_CP1250 && m_LastParameter <= Vorsk::CHARSET_CP1258))) {
            m_CodePage = m_LastParameter;
            m_CachedFont = -2;
        }
        break;
    case RTFAction::FONT_TABLE:
        state.inFontTable = true;
        m_FontTableDepth = m_Depth;
        break;
    case RTFAction::FONT:
        if (!m_HasParameter)
            break;
        if (state.inFontTable) {
            m_FontEntry = m_LastParameter;
            // An entry that is already there keeps its character set and code page; a new one
            // starts with the defaults.
            m_Fonts.try_emplace(m_FontEntry);
            m_CachedFont = -2;
        } else {
            // The font is part of the group's state, so the enclosing group's font returns at the
            // closing brace.
            state.font = m_LastParameter;
        }
        break;
    case RTFAction::FONT_CHARSET:
        // The character set belongs to the font most recently declared by FONT, so it counts only
        // inside the font table and after a font number that is not negative.
        if (state.inFontTable && m_HasParameter && m_FontEntry >= 0) {
            m_Fonts[m_FontEntry].charset = RTFFontCharsetCodePage(m_LastParameter);
            m_CachedFont = -2;
        }
        break;
    case RTFAction::FONT_CODE_PAGE:
        if (state.inFontTable && m_HasParameter && m_FontEntry >= 0 && m_LastParameter > 0) {
            m_Fonts[m_FontEntry].codePage = m_LastParameter;
            m_CachedFont = -2;
        }
        break;
    case RTFAction::DEFAULT_FONT:
        if (m_HasParameter) {
            m_DefaultFont = m_LastParameter;
            m_CachedFont = -2;
        }
        break;
    case RTFAction::FIELD_INSTRUCTION:
        // A field nested in an instruction adds to the outer instruction.
        if (!state.inFieldInstruction) {
            state.inFieldInstruction = true;
            m_Instruction.clear();
            m_InstructionDepth = m_Depth;
        }
        break;
    case RTFAction::FIELD:
        state.inField = true;
        break;
    case RTFAction::FIELD_RESULT:
        state.inFieldResult = true;
        break;
    case RTFAction::PLAIN:
        state.formatting = 0;
        break;
    case RTFAction::BINARY:
        // Without a parameter the word holds no data.
        SkipBinary(m_HasParameter ? m_LastParameter : 0);
        break;
    case RTFAction::SKIP_GROUP:
        SkipGroup();
        break;
    case RTFAction::SKIP_NEXT_GROUP:
        state.skipNextGroup = true;
        break;
    case RTFAction::SUBGROUPS_IGNORE:
        state.subgroupsIgnoreUnknown = true;
        break;
    case RTFAction::IGNORE_UNKNOWN:
        state.ignoreUnknown = true;
        break;
    case RTFAction::UNICODE:
        // RTF writes units above 32767 as negative numbers, and the mask brings them back: -10179
        // gives 0xD83D. A character outside the basic plane comes as two such words, one for each
        // surrogate.
        EmitUnit(state, static_cast<char16_t>(m_LastParameter & 0xFFFF));
        SkipFallback(state.fallbackCount);
        break;
    case RTFAction::FALLBACK_COUNT:
        // A negative count is taken as 0, since the cast would otherwise make it a huge number of
        // characters to skip.
        state.fallbackCount = static_cast<std::uint32_t>(std::max(m_LastParameter, 0));
        break;
    }
}

// Works with a counter instead of recursion, so deep nesting costs no stack. In "a{b}c}" the
// counter goes to 1 and back to 0, and the last brace is left for the caller.
void RTFParser::SkipGroup()
{
    // Groups opened inside the skipped part; their braces are consumed, the
    // brace that closes the current group is not.
    std::uint64_t nested = 0;
    if (AtEnd())
        return;
    for (;;) {
        if (!m_Reader.FetchUntil(RTF_GROUP_STOPS, false))
            return;
        switch (Peek()) {
        case '\\':
            Consume();
            // Control words are read whole so that `\{` and `\}` are not counted as braces. The
            // data of `bin` is jumped over for the same reason: its bytes may look like braces.
            ReadControl();
            if (std::string_view(m_Word, m_WordLength) == "bin")
                SkipBinary(m_HasParameter ? m_LastParameter : 0);
            break;
        case '{':
            Consume();
            ++nested;
            break;
        default: // '}'
            if (nested == 0)
                return;
            Consume();
            --nested;
            break;
        }
    }
}

void RTFParser::SkipFallback(std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count && !AtEnd(); ++i) {
        const char c = Peek();
        // The fallback ends at the latest where its group does. The brace is left for ParseGroup,
        // which would otherwise lose count of the groups.
        if (c == '{' || c == '}')
            return;
        Consume();
        if (c == '\\') {
            ReadControl();
            if (std::string_view(m_Word, m_WordLength) == "bin")
                SkipBinary(m_HasParameter ? m_LastParameter : 0);
        }
    }
}

void RTFParser::SkipBinary(std::int32_t count)
{
    // The bytes are passed over without being looked at; a negative count, or fewer bytes than
    // promised, means a damaged document.
    if (count < 0 || !m_Reader.Fetch(static_cast<std::uint32_t>(count), false, false))
        throw CorruptedDocumentException();
}

// ---- Text -------------------------------------------------------------------------

Vorsk::CHARSET RTFParser::CodePageOf(const RTFGroupState& state)
{
    // A group that names no font uses the document's default.
    const std::int32_t font = state.font >= 0 ? state.font : m_DefaultFont;
    if (font != m_CachedFont) {
        m_CachedFont = font;
        const auto found = m_Fonts.find(font);
        Vorsk::CHARSET codePage = Vorsk::CHARSET_UNSURE;
        // The font's own code page goes before the one from its character set; when neither is
        // known, the document's code page is used.
        if (found != m_Fonts.end())
            codePage = found->second.codePage != Vorsk::CHARSET_UNSURE ? found->second.codePage : found->second.charset;
        m_CachedCodePage = codePage != Vorsk::CHARSET_UNSURE ? codePage : m_CodePage;
        m_CachedDirect = !IsRTFDoubleByteCodePage(m_CachedCodePage) && VorskCharset::Conv::IsImplemented(m_CachedCodePage);
    }
    return m_CachedCodePage;
}

void RTFParser::EmitRun(const RTFGroupState& state)
{
    // Must come first, because CodePageOf also brings m_CachedDirect up to date.
    const Vorsk::CHARSET codePage = CodePageOf(state);
    m_Run->SeekG(0);
    if (m_CachedDirect) {
        m_PendingLead = -1;
        VorskCharset::Conv::Convert(codePage, Vorsk::CHARSET_UCS2LE, *m_Run, FreshText());
        EmitText(state);
        return;
    }
    m_Bytes.clear();
    // The lead byte left by an earlier emit goes in front of the run, so that a character whose
    // first half was a "\'" symbol and whose second half is a plain byte is decoded whole.
    if (m_PendingLead >= 0)
        m_Bytes.push_back(static_cast<char>(m_PendingLead));
    m_PendingLead = -1;
    m_Run->Copy(m_Bytes, m_Run->Size());
    std::size_t whole = m_Bytes.size();
    if (IsRTFDoubleByteCodePage(codePage)) {
        // A lead byte at the end waits for the trail the next emit brings.
        whole = RTFWholeCharacters(codePage, m_Bytes);
        if (whole < m_Bytes.size())
            m_PendingLead = static_cast<unsigned char>(m_Bytes.back());
    }
    m_Decoder.Decode(codePage, std::string_view(m_Bytes).substr(0, whole), FreshText());
    EmitText(state);
}

// In a double-byte code page, a character written as two symbols takes two calls: with code page
// 932, `\'82` only sets m_PendingLead and `\'a0` then decodes the pair to U+3042.
void RTFParser::EmitByte(const RTFGroupState& state, char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    const Vorsk::CHARSET codePage = CodePageOf(state);
    if (IsRTFDoubleByteCodePage(codePage)) {
        // The waiting lead byte is looked at before anything else, since a trail byte may itself
        // lie in the ASCII range or look like a lead byte.
        if (m_PendingLead >= 0) {
            const char pair[2] = {static_cast<char>(m_PendingLead), byte};
            m_PendingLead = -1;
            m_Decoder.Decode(codePage, std::string_view(pair, 2), FreshText());
            EmitText(state);
            return;
        }
        if (IsRTFLeadByte(codePage, value)) {
            m_PendingLead = value;
            return;
        }
    }
    // The code pages the reader knows all keep ASCII as it is.
    if (value < 0x80) {
        EmitUnit(state, static_cast<char16_t>(value));
        return;
    }
    m_Decoder.Decode(codePage, std::string_view(&byte, 1), FreshText());
    EmitText(state);
}

void RTFParser::EmitUnit(const RTFGroupState& state, char16_t unit)
{
    // A unit that is complete in itself cannot be the trail of a waiting lead byte, so that byte
    // is dropped.
    m_PendingLead = -1;
    FreshText().assign(1, unit);
    EmitText(state);
}

std::u16string& RTFParser::FreshText()
{
    // The string's capacity is kept from one emit to the next; its
    // position and size are never set.
    std::u16string& text = m_String.String();
    text.clear();
    return text;
}

// Sends the text set up through FreshText to one destination. The order of the tests matters: font
// names are dropped first, then an instruction takes its text, then an information field, and only
// what is left reaches the device.
void RTFParser::EmitText(const RTFGroupState& state)
{
    std::u16string& text = m_String.String();
    if (state.inFontTable)
        return;
    if (state.inFieldInstruction) {
        const std::size_t room = RTFConverter::MAX_INFO_VALUE_SIZE - m_Instruction.size();
        // Text past the limit is cut off without an error. The instruction never grows beyond the
        // limit, so the room does not wrap below zero.
        m_Instruction.append(text, 0, std::min(room, text.size()));
        return;
    }
    switch (m_InfoFieldType) {
    case RTF_INFO_TEXT:
    case RTF_INFO_INTEGER_PROPERTY:
    case RTF_INFO_REAL_PROPERTY:
    case RTF_INFO_DATE_PROPERTY:
    case RTF_INFO_BOOLEAN_PROPERTY:
    case RTF_INFO_TEXT_PROPERTY: {
        const std::size_t room = RTFConverter::MAX_INFO_VALUE_SIZE - m_InfoValue.size();
        m_InfoValue.append(text, 0, std::min(room, text.size()));
        return;
    }
    case RTF_INFO_PROPERTY_NAME:
        AppendPropertyName(text);
        return;
    case RTF_INFO_NUMBER:
    case RTF_INFO_DATE:
        // The values of these fields come from control word parameters, so their text is neither
        // collected nor shown.
        return;
    case RTF_INFO_NONE:
        break;
    }
    if ((state.formatting & RTF_HIDDEN) != 0 || text.empty())
        return;
    std::uint32_t attributes = 0;
    if ((state.formatting & RTF_BOLD) != 0)
        attributes |= ConverterString::STRING_BOLD;
    if ((state.formatting & RTF_ITALIC) != 0)
        attributes |= ConverterString::STRING_ITALIC;
    if ((state.formatting & RTF_UNDERLINE) != 0)
        attributes |= ConverterString::STRING_UNDERLINE;
    m_String.StringAttributes() = attributes;
    static const std::u16string NO_LINK;
    // The link goes only with text in a field's result; all other text is written with the shared
    // empty link.
    m_Output.WriteString(m_String, state.inFieldResult && !m_Link.empty() ? m_Link : NO_LINK);
}

void RTFParser::FlushLongRun()
{
    if (m_Collecting == nullptr)
        return;
    // If the cut falls inside a double-byte character, EmitRun keeps its lead byte in
    // m_PendingLead and the next part completes it.
    EmitRun(*m_Collecting);
    m_Run->Clear();
}

void RTFParser::FinishFieldInstruction()
{
    // HYPERLINK "address" with its switches; \l names a place in the
    // address (or in this document when no address comes first).
    m_Link.clear();
    std::size_t at = 0;
    const std::u16string_view instruction(m_Instruction);
    // The instruction of any other field leaves the link empty, so its result is written as
    // ordinary text.
    if (!IsRTFHyperlinkInstruction(instruction, at))
        return;
    std::u16string address;
    std::u16string location;
    for (;;) {
        const std::u16string_view argument = NextRTFInstructionArgument(instruction, at);
        if (argument.empty())
            break;
        // A switch is a backslash and one character. For \t and \o the argument is read and
        // dropped, so that it is not taken for the address; a switch not in the list is passed
        // over alone.
        if (argument.size() == 2 && argument[0] == u'\\') {
            if (IsRTFSwitchWithArgument(argument)) {
                const std::u16string_view value = NextRTFInstructionArgument(instruction, at);
                if (argument == u"\\l" && location.empty())
                    location.assign(value);
            }
            continue;
        }
        // The first address wins, as does the first location above.
        if (address.empty())
            address.assign(argument);
    }
    while (!address.empty() && address.back() == u' ')
        address.pop_back();
    m_Link = address;
    // An address "a.htm" with the location "top" gives "a.htm#top"; without an address the link is
    // "#top".
    if (!location.empty())
        m_Link.append(u"#").append(location);
    m_Instruction.clear();
}

} // namespace ZorvoConvertersNS
