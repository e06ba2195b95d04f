// The cleaners that keep what is surely ASCII of a text whose charset
// cannot be trusted.

#include <VorskDetection/VorskCharsetLanguageDetection.h>

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <cstdint>
#include <string>

namespace VorskDetection {

namespace {

// Both the reader's block and the writer's flush threshold use this size, so neither cleaner holds
// a whole text in memory.
constexpr std::uint32_t CLEANING_BLOCK = 4096;

// Hands out the input's bytes one by one, taking 4096 at a time.
class CleaningReader {
public:
    explicit CleaningReader(Vorsk::BinaryStreamBuf& input) : m_Input(input) {}

    bool HasMore()
    {
        // The input is asked for more only once the block is used up. A short block does not count
        // as the end; only a Get of 0 bytes sets m_Dry, and after that the input is not asked
        // again.
        if (m_Position == m_Count && !m_Dry) {
            m_Count = m_Input.Get(m_Block, CLEANING_BLOCK);
            m_Position = 0;
            m_Dry = m_Count == 0;
        }
        return m_Position < m_Count;
    }
    // The next byte, or a blank when the input has ended.
    std::uint8_t Next()
    {
        // The blank for an ended input is not counted in m_Read, which stays the number of bytes
        // really taken.
        if (!HasMore())
            return ' ';
        ++m_Read;
        return m_Block[m_Position++];
    }
    std::uint32_t Read() const { return m_Read; }

private:
    Vorsk::BinaryStreamBuf& m_Input;
    std::uint8_t m_Block[CLEANING_BLOCK];
    std::uint32_t m_Count = 0;
    std::uint32_t m_Position = 0;
    std::uint32_t m_Read = 0;
    bool m_Dry = false;
};

// Gathers the output and writes it 4096 bytes at a time.
class CleaningWriter {
public:
    explicit CleaningWriter(Vorsk::BinaryStreamBuf& output) : m_Output(output) { m_Text.reserve(CLEANING_BLOCK); }

    void Append(std::uint8_t byte)
    {
        m_Text.push_back(static_cast<char>(byte));
        ++m_Written;
        // Flushing at exactly 4096 keeps the string within the capacity reserved in the
        // constructor. The class has no destructor that flushes, so the cleaners must call Flush
        // once more for the remainder.
        if (m_Text.size() >= CLEANING_BLOCK)
            Flush();
    }
    void Flush()
    {
        if (!m_Text.empty())
            m_Output.Write(m_Text.data(), static_cast<std::uint32_t>(m_Text.size()));
        m_Text.clear();
    }
    std::uint32_t Written() const { return m_Written; }

private:
    Vorsk::BinaryStreamBuf& m_Output;
    std::string m_Text;
    std::uint32_t m_Written = 0;
};

void Rewind(Vorsk::BinaryStreamBuf& buffer)
{
    // Bytes left by an earlier peek would be read ahead of those at offset 0, so they are dropped
    // as well as seeking back.
    buffer.DropLookAhead();
    buffer.SeekG(0);
}

bool IsHigh(std::uint8_t byte)
{
    return byte > 0x7F;
}

} // namespace

unsigned CharsetLanguageDetection::CleanStreamFromNonUSASCII(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output)
{
    Rewind(input);
    Rewind(output);
    CleaningReader reader(input);
    CleaningWriter writer(output);
    unsigned dropped = 0;
    while (reader.HasMore()) {
        const std::uint8_t byte = reader.Next();
        if (IsHigh(byte))
            ++dropped;
        else
            writer.Append(byte);
    }
    writer.Flush();
    return dropped;
}

// Drops high bytes and also some ASCII near them, since such a byte may be half of a character.
// "caf\xE9 au" loses only the \xE9 and returns 7 - 6 = 1, while in "\xE9t\xE9" the t goes too.
unsigned CharsetLanguageDetection::CleanStreamFromJunkCharset(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output)
{
    Rewind(input);
    Rewind(output);
    CleaningReader reader(input);
    CleaningWriter writer(output);

    // A window of three bytes; places past the end of the input hold blanks.
    std::uint8_t b0 = reader.Next();
    std::uint8_t b1 = reader.Next();
    std::uint8_t b2 = reader.Next();
    // Each branch takes at least one new byte, so the loop ends. The window left when the input
    // runs out has not been judged yet and is handled below.
    while (reader.HasMore()) {
        if (IsHigh(b0)) {
            if (!IsHigh(b1) && !IsHigh(b2)) {
                b0 = b1;
                b1 = b2;
                b2 = reader.Next();
            } else if (IsHigh(b2)) {
                // High bytes at both ends take the middle byte with them, whatever it is, and
                // three new bytes are taken.
                b0 = reader.Next();
                b1 = reader.Next();
                b2 = reader.Next();
            } else {
                b0 = b2;
                b1 = reader.Next();
                b2 = reader.Next();
            }
        } else if (IsHigh(b1)) {
            b0 = b2;
            b1 = reader.Next();
            b2 = reader.Next();
        } else if (IsHigh(b2)) {
            // Two ASCII bytes before a high one are kept. The high byte moves to b0, so that what
            // follows it decides how much more is dropped.
            writer.Append(b0);
            writer.Append(b1);
            b0 = b2;
            b1 = reader.Next();
            b2 = reader.Next();
        } else {
            writer.Append(b0);
            b0 = b1;
            b1 = b2;
            b2 = reader.Next();
        }
    }
    // The last window.
    if (IsHigh(b0)) {
        if (!IsHigh(b1) && !IsHigh(b2)) {
            writer.Append(b1);
            writer.Append(b2);
        }
    } else if (IsHigh(b1)) {
        if (!IsHigh(b2))
            writer.Append(b2);
    } else if (IsHigh(b2)) {
        writer.Append(b0);
        writer.Append(b1);
    } else {
        writer.Append(b0);
        writer.Append(b1);
        writer.Append(b2);
    }
    writer.Flush();
    return reader.Read() - writer.Written();
}

} // namespace VorskDetection
