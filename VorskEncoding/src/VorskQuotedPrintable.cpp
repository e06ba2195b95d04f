// The quoted-printable transfer encoding (RFC 2045, section 6.7).

#include "VorskLineReader.h"
#include "VorskTextEncodings.h"

#include <VorskBase/VorskString.h>

#include <string_view>

namespace VorskEncoding::Detail {

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

int HexValue(char c)
{
    return Vorsk::HexDigitValue(static_cast<unsigned char>(c));
}

bool IsBlank(std::uint8_t c) { return c == ' ' || c == '\t'; }

// Writes encoded tokens in lines of at most MAX_LINE_LENGTH characters.
class QuotedPrintableWriter {
public:
    explicit QuotedPrintableWriter(Vorsk::BinaryStreamBuf& target) : m_Out(target) {}

    void Byte(std::uint8_t byte)
    {
        // Blanks wait: at the end of a line they must be encoded.
        ResolveBlank(false);
        if (IsBlank(byte)) {
            m_Blank = byte;
            return;
        }
        // Printable ASCII from '!' to '~' stands for itself; '=' is excluded because it starts an
        // escape, so it becomes "=3D".
        if (byte >= 33 && byte <= 126 && byte != '=') {
            const char literal = static_cast<char>(byte);
            Token(&literal, 1);
        } else {
            Encoded(byte);
        }
    }
    void HardBreak()
    {
        ResolveBlank(true);
        m_Out.Put("\r\n", 2);
        m_LineLength = 0;
    }
    void End()
    {
        ResolveBlank(true);
        m_Out.Flush();
    }

private:
    // Settles the one blank held back. Encoding "a", two spaces and a line break gives "a =20" and
    // CRLF: the second space releases the first as a literal, and the break then encodes the
    // second.
    void ResolveBlank(bool atLineEnd)
    {
        if (m_Blank < 0)
            return;
        const auto blank = static_cast<std::uint8_t>(m_Blank);
        m_Blank = -1;
        if (atLineEnd) {
            Encoded(blank);
        } else {
            const char literal = static_cast<char>(blank);
            Token(&literal, 1);
        }
    }
    void Encoded(std::uint8_t byte)
    {
        const char token[3] = {'=', HEX_DIGITS[byte >> 4], HEX_DIGITS[byte & 15]};
        Token(token, 3);
    }
    // Room is kept on every line for the "=" of a soft break.
    void Token(const char* text, std::uint32_t length)
    {
        // With a limit of 76, say, a 3-character token fits after 72 characters (75 in all) but
        // not after 73. Tokens are placed whole, so an escape is never split across lines.
        if (m_LineLength + length > QuotedPrintableEncoding::MAX_LINE_LENGTH - 1) {
            m_Out.Put("=\r\n", 3);
            m_LineLength = 0;
        }
        m_Out.Put(text, length);
        m_LineLength += length;
    }

    Output m_Out;
    std::uint32_t m_LineLength = 0;
    int m_Blank = -1;
};

} // namespace

// CRLF and a bare LF both become a CRLF break, while a CR not followed by LF is data and becomes
// "=0D".
void QuotedPrintableEncoding::Encode(Vorsk::BinaryStreamBuf& source, Vorsk::BinaryStreamBuf& target)
{
    QuotedPrintableWriter writer(target);
    // Lives outside the block callback, so a CR ending one block still pairs with an LF opening
    // the next.
    bool pendingCR = false;
    ForEachBlock(source, [&](const std::uint8_t* bytes, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t byte = bytes[i];
            if (pendingCR) {
                pendingCR = false;
                if (byte == '\n') {
                    writer.HardBreak();
                    continue;
                }
                // Control goes on to the current byte, which may itself be a CR: CR CR LF gives
                // "=0D" and then a break.
                writer.Byte('\r');
            }
            if (byte == '\r')
                pendingCR = true;
            else if (byte == '\n')
                writer.HardBreak();
            else
                writer.Byte(byte);
        }
    });
    if (pendingCR)
        writer.Byte('\r');
    // Has to follow the last byte: it encodes a blank still held and flushes the staged output.
    writer.End();
}

void QuotedPrintableEncoding::Decode(Vorsk::BinaryStreamBuf& source, Vorsk::BinaryStreamBuf& target)
{
    Output out(target);
    ForEachLine(source, [&](std::string_view line, std::string_view ending) {
        // Blanks at the end of a line were added in transport.
        while (!line.empty() && IsBlank(static_cast<std::uint8_t>(line.back())))
            line.remove_suffix(1);
        bool soft = false;
        // Tested after the trailing blanks are gone, so "abc= " still counts as a soft break and
        // joins the next line.
        if (!line.empty() && line.back() == '=') {
            line.remove_suffix(1);
            soft = true;
        }
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '=') {
                // Positions past the end of the line count as invalid digits. An '=' without two
                // valid digits is copied as it stands: "=4x" stays "=4x", while "=41" gives 'A'.
                const int high = i + 1 < line.size() ? HexValue(line[i + 1]) : -1;
                const int low = i + 2 < line.size() ? HexValue(line[i + 2]) : -1;
                if (high >= 0 && low >= 0) {
                    out.Put(static_cast<std::uint8_t>((high << 4) | low));
                    i += 2;
                    continue;
                }
            }
            out.Put(static_cast<std::uint8_t>(line[i]));
        }
        // The line end is copied as it stood, so a bare LF stays one; a last line without an
        // ending adds nothing.
        if (!soft)
            out.Put(ending.data(), static_cast<std::uint32_t>(ending.size()));
    });
    out.Flush();
}

} // namespace VorskEncoding::Detail
