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

constexpr std::string_view RTF_TEXT_STOPS = "\\{}\r\n";
constexpr std::string_view RTF_LINE_ENDS = "\r\n";
constexpr std::string_view RTF_GROUP_STOPS = "\\{}";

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
    const int byte = static_cast<unsigned char>(c);
    if (byte <= '9')
        return byte - '0';
    if (byte <= 'F')
        return byte - 'A' + 10;
    return byte - 'a' + 10;
}

bool StartsWithHyperlink(std::string_view run)
{
    constexpr std::string_view HYPERLINK = "HYPERLINK";
    if (run.size() <= HYPERLINK.size())
        return false;
    for (std::size_t i = 0; i < HYPERLINK.size(); ++i) {
        char c = run[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != HYPERLINK[i])
            return false;
    }
    return true;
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
    std::uint32_t vPut(const void* source, std::uint32_t count) override
    {
        const auto* bytes = static_cast<const std::uint8_t*>(source);
        std::uint32_t left = count;
        while (left != 0) {
            std::uint32_t room = RTFConverter::MAX_RUN_SIZE - Size();
            if (room == 0) {
                m_Parser.FlushLongRun();
                room = RTFConverter::MAX_RUN_SIZE - Size();
                if (room == 0)
                    break;
            }
            const std::uint32_t piece = std::min(left, room);
            MemoryBuffer::vPut(bytes, piece);
            if (bytes != nullptr)
                bytes += piece;
            left -= piece;
        }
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

void RTFParser::Consume()
{
    if (!m_Reader.Fetch(1, false, false))
        throw CorruptedDocumentException();
}

void RTFParser::ParseGroup(RTFGroupState state, std::uint32_t depth)
{
    CheckStop();
    if (AtEnd())
        throw CorruptedDocumentException();
    if (state.subgroupsIgnoreUnknown) {
        state.ignoreUnknown = true;
        state.subgroupsIgnoreUnknown = false;
    }
    ReadText(state);
    for (;;) {
        if (m_Run->Size() != 0) {
            if (state.inFieldInstruction)
                HandleFieldInstruction(state);
            else
                EmitRun(state);
        }
        switch (Peek()) {
        case '\\':
            Consume();
            ReadControl();
            HandleControl(state);
            break;
        case '{':
            Consume();
            if (state.skipNextGroup) {
                SkipGroup();
                Consume();
                state.skipNextGroup = false;
            } else {
                // The check comes before the call, so the stack never
                // holds more than MAX_GROUP_DEPTH groups.
                if (depth >= RTFConverter::MAX_GROUP_DEPTH)
                    throw CorruptedDocumentException();
                ParseGroup(state, depth + 1);
                if (!state.inField)
                    m_HyperlinkTarget.clear();
            }
            break;
        case '}':
            if (m_InInfoField)
                CloseInfoField();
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
    m_Run->Clear();
    // Most control words are followed by another: no run to collect.
    const char next = Peek();
    if (next == '\\' || next == '{' || next == '}')
        return;
    m_Collecting = &state;
    for (;;) {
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
        value = std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                         std::numeric_limits<std::int32_t>::max());
        m_LastParameter = static_cast<std::int32_t>(value);
        m_HasParameter = true;
    }
    if (c == ' ')
        Consume();
}

void RTFParser::HandleControl(RTFGroupState& state)
{
    const RTFControlWord* const word = FindRTFControlWord(std::string_view(m_Word, m_WordLength));
    if (word == nullptr) {
        if (state.ignoreUnknown) {
            SkipGroup();
            state.ignoreUnknown = false;
        }
        return;
    }
    state.ignoreUnknown = false;
    const std::uint32_t value = word->value;
    switch (word->action) {
    case RTFAction::NONE:
        break;
    case RTFAction::FORMAT:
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
        m_InInfoField = true;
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
        break;
    case RTFAction::ANSI_CODE_PAGE:
        // Writers name the system's code page here; the bytes of "\'"
        // symbols are in it. Multi-byte code pages keep the one in force.
        if (m_HasParameter && (m_LastParameter == Vorsk::CHARSET_CP874 ||
                               (m_LastParameter >= Vorsk::CHARSET_CP1250 && m_LastParameter <= Vorsk::CHARSET_CP1258)))
            m_CodePage = m_LastParameter;
        break;
    case RTFAction::FIELD_INSTRUCTION:
        state.inFieldInstruction = true;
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
        EmitUnit(state, static_cast<char16_t>(m_LastParameter & 0xFFFF));
        SkipFallback(state.fallbackCount);
        break;
    case RTFAction::FALLBACK_COUNT:
        state.fallbackCount = static_cast<std::uint32_t>(std::max(m_LastParameter, 0));
        break;
    }
}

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
    if (count < 0 || !m_Reader.Fetch(static_cast<std::uint32_t>(count), false, false))
        throw CorruptedDocumentException();
}

// ---- Text -------------------------------------------------------------------------

void RTFParser::EmitRun(const RTFGroupState& state)
{
    m_Run->SeekG(0);
    VorskCharset::Conv::Convert(m_CodePage, Vorsk::CHARSET_UCS2LE, *m_Run, FreshText());
    EmitText(state);
}

void RTFParser::EmitByte(const RTFGroupState& state, char byte)
{
    // The code pages the reader knows all keep ASCII as it is.
    const auto value = static_cast<unsigned char>(byte);
    if (value < 0x80) {
        EmitUnit(state, static_cast<char16_t>(value));
        return;
    }
    VorskCharset::Conv::Convert(m_CodePage, Vorsk::CHARSET_UCS2LE, std::string(1, byte), FreshText());
    EmitText(state);
}

void RTFParser::EmitUnit(const RTFGroupState& state, char16_t unit)
{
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

void RTFParser::EmitText(const RTFGroupState& state)
{
    std::u16string& text = m_String.String();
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
    m_Output.WriteString(m_String, state.inFieldResult && !m_HyperlinkTarget.empty() ? m_Link : NO_LINK);
}

void RTFParser::FlushLongRun()
{
    // An instruction keeps its first bytes only: the rest is dropped.
    if (m_Collecting == nullptr || m_Collecting->inFieldInstruction)
        return;
    EmitRun(*m_Collecting);
    m_Run->Clear();
}

void RTFParser::HandleFieldInstruction(RTFGroupState& state)
{
    std::string run;
    m_Run->SeekG(0);
    m_Run->Copy(run, m_Run->Size());
    // Writers put blanks before the instruction's name too.
    std::string_view instruction(run);
    instruction.remove_prefix(std::min(instruction.find_first_not_of(' '), instruction.size()));
    if (!StartsWithHyperlink(instruction)) {
        SkipGroup();
        return;
    }
    state.inFieldInstruction = false;
    std::string_view target = instruction.substr(9);
    target.remove_prefix(std::min(target.find_first_not_of(" \r\n\""), target.size()));
    if (target.empty())
        return;
    target.remove_suffix(target.size() - (target.find_last_not_of(' ') + 1));
    if (target.back() == '"')
        target.remove_suffix(1);
    m_HyperlinkTarget.assign(target);
    m_Link.clear();
    VorskCharset::Conv::Convert(m_CodePage, Vorsk::CHARSET_UCS2LE, m_HyperlinkTarget, m_Link);
}

} // namespace ZorvoConvertersNS
