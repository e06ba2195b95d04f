/*
 * Splits a WordPerfect byte stream into characters and functions and passes them to handlers,
 * which consume the bytes belonging to their function and feed the writer. Input is taken in
 * blocks through Fill, so the input's own position runs ahead of the byte being parsed. Input that
 * ends between two items ends the parse normally; Skip throws if it ends inside a function.
 */
#include <ZorvoConverters/ZorvoWPTextParser.h>

#include <ZorvoConverters/ZorvoConvertersExceptions.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskFile/VorskFileExceptions.h>

namespace ZorvoConvertersNS {

WPTextParser::WPTextParser(Vorsk::BinaryStreamBuf& input, std::uint32_t /*options*/,
                           const std::atomic<bool>& stopFlag, OutputDevice& output)
    : m_Input(input), m_StopFlag(stopFlag), m_Writer(output)
{
}

WPTextParser::~WPTextParser() = default;

void WPTextParser::Parse()
{
    while (!m_StopFlag.load(std::memory_order_relaxed)) {
        if (m_Position == m_Filled && !Fill())
            break;
        const std::uint8_t byte = m_Block[m_Position++];
        switch (Classify(byte)) {
        case CHARACTER:
            HandleCharacter(byte);
            break;
        case FIXED_FUNCTION:
            HandleFixedFunction(byte);
            break;
        case VARIABLE_FUNCTION:
            HandleVariableFunction(byte);
            break;
        default:
            throw CorruptedDocumentException();
        }
    }
    // Checked again because the loop also leaves on a stop. Throwing before the flush means text
    // still pending in the writer is not written.
    if (m_StopFlag.load())
        throw StopException();
    m_Writer.Flush(true);
}

std::uint16_t WPTextParser::GetWord()
{
    // Read in a statement of its own, since the operands of | have no fixed order: 34 12 must give
    // 0x1234.
    const std::uint8_t low = GetByte();
    return static_cast<std::uint16_t>(low | GetByte() << 8);
}

void WPTextParser::Skip(std::uint32_t count)
{
    while (count != 0) {
        if (m_Position == m_Filled && !Fill())
            throw VorskFile::SeekOutOfRangeException();
        const std::uint32_t step = std::min(count, m_Filled - m_Position);
        m_Position += step;
        count -= step;
    }
}

void WPTextParser::ExtendedCharacterFunction()
{
    // The number comes first, then the byte passed with it; Skip(1) drops the closing byte.
    // WP6SummaryBytes writes this form after its leading F0.
    const std::uint8_t number = GetByte();
    Append(ExtendedCharacter(number, GetByte()));
    Skip(1);
}

void WPTextParser::AttributeFunction(bool on)
{
    Append(u' ');
    if (const std::uint32_t bit = AttributeBit(GetByte()); bit != 0)
        m_Writer.SetAttribute(bit, on);
    Skip(1);
}

std::uint16_t WPTextParser::VariableFunctionHead(std::uint8_t& subfunction, std::uint16_t minimum)
{
    subfunction = GetByte();
    const std::uint16_t length = GetWord();
    // Guarantees callers that the length less the minimum cannot go below zero.
    if (length < minimum)
        throw CorruptedDocumentException();
    return length;
}

std::uint32_t WPTextParser::AttributeBit(std::uint8_t attribute)
{
    switch (attribute) {
    case 8:
        return ConverterString::STRING_ITALIC;
    case 11:
    // Both codes share one bit, so the writer cannot tell them apart.
    case 14:
        return ConverterString::STRING_UNDERLINE;
    case 12:
        return ConverterString::STRING_BOLD;
    default:
        return 0;
    }
}

bool WPTextParser::Fill()
{
    if (!m_Block)
        m_Block = std::make_unique<std::uint8_t[]>(BLOCK_SIZE);
    m_Position = 0;
    // A short block is still parsed; only a read of zero bytes counts as the end.
    m_Filled = m_Input.Get(m_Block.get(), BLOCK_SIZE);
    return m_Filled != 0;
}

void WPTextParser::EndOfInput()
{
    throw Vorsk::BinaryStreamGetEOFException();
}

} // namespace ZorvoConvertersNS
