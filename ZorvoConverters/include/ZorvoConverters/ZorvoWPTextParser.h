#pragma once
// The WordPerfect text parsers: the byte codes of a document area (or of a
// summary string, or of a general text packet) turned into text on an
// output device.
//
// WP5TextParser reads the 5.x codes and WP6TextParser the 6.x codes. Both
// keep only the text, line ends and spaces, three character attributes
// (bold, italic, underline) and the font size: paragraphs, tables, styles
// and page layout send no structure events (line-end codes become line
// feeds, table cells and tabs spaces or line feeds). Every byte is one of:
//   - a character code, which appends the character it stands for, or
//     nothing;
//   - a fixed-length function (extended character, attribute on or off,
//     6.x text switch, or skipped), closed by a copy of its code byte;
//   - a variable-length function: code, subfunction, 16-bit length, data
//     (5.x: the length counts the bytes after itself; 6.x: the whole
//     function).
//
// A WPTextWriter collects the characters and sends them as ConverterString
// runs inside one font: one WriteString per stretch between attribute or
// font size changes, and at most MAX_PENDING_UNITS units at a time, so
// memory stays bounded on any input.
//
// Failures: invalid codes (6.x 0xE3-0xEF) and variable-length functions
// shorter than their head (5.x: length < 4; 6.x: length < 7) throw
// CorruptedDocumentException; a read past the end of the input throws
// Vorsk::BinaryStreamGetEOFException and a skip past it
// VorskFile::SeekOutOfRangeException. The text collected since the last
// write is then not written. A raised stop flag ends the parse with
// StopException, without writing the collected text.
//
// A parser and its writer serve one parse, on one thread; the font and
// attributes start afresh for each parser (size 12, no attributes, text
// enabled).

#include <ZorvoConverters/ZorvoConvertersExport.h>
#include <ZorvoConverters/ZorvoConverterString.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace ZorvoConvertersNS {

class OutputDevice;

// Collects text and manages the font of one parse.
class ZORVOCONVERTERS_EXPORT WPTextWriter {
public:
    // The font every parse starts in.
    static constexpr char FONT_NAME[] = "times";
    static constexpr std::uint32_t DEFAULT_FONT_SIZE = 12;
    // Units (512 KiB of UTF-16) at which the pending text is written even
    // without an attribute or font change.
    static constexpr std::size_t MAX_PENDING_UNITS = 0x40000;

    // Asks the device for the font name id of FONT_NAME (both flags off).
    explicit WPTextWriter(OutputDevice& output);

    WPTextWriter(const WPTextWriter&) = delete;
    WPTextWriter& operator=(const WPTextWriter&) = delete;

    // Writes the collected text. A pending font change comes first (EndFont
    // of the previous font, DefineFont, StartFont), also without text, so a
    // parse without text still sends one font; the text goes with the
    // current attributes and font size; `end` then closes the font.
    void Flush(bool end);
    // Sets or clears attribute bit `bit` (ConverterString::STRING_BOLD,
    // _ITALIC, _UNDERLINE) for the text that follows: the pending text is
    // written first, except when setting a bit already set. Clearing always
    // writes, even a bit already clear.
    void SetAttribute(std::uint32_t bit, bool on);
    // Appends one character.
    void Append(char16_t character)
    {
        std::u16string& text = m_String.String();
        text.push_back(character);
        if (text.size() >= MAX_PENDING_UNITS)
            Flush(false);
    }
    // A size of 0 or the current size changes nothing; any other writes the
    // pending text and opens a new font at the next write.
    void SetFontSize(std::uint32_t points);

    std::uint32_t FontSize() const { return m_FontSize; }
    std::uint32_t Attributes() const { return m_String.StringAttributes(); }

private:
    OutputDevice& m_Output;
    bool m_FontStarted = false;
    bool m_FontChanged = true;
    std::uint32_t m_FontNameID;
    std::uint32_t m_FontSize = DEFAULT_FONT_SIZE;
    std::uint32_t m_FontColor = 0xFFFFFFFF;
    ConverterString m_String;
};

// The parse loop, the byte reading and the writer shared by both versions.
class ZORVOCONVERTERS_EXPORT WPTextParser {
public:
    // Classes of a byte (Classify).
    enum ByteClass : int { CHARACTER = 0, FIXED_FUNCTION = 1, VARIABLE_FUNCTION = 2, INVALID = -1 };

    virtual ~WPTextParser();

    WPTextParser(const WPTextParser&) = delete;
    WPTextParser& operator=(const WPTextParser&) = delete;

    // Parses the input from its read position to its end, then writes the
    // text and closes the font.
    void Parse();

protected:
    // `input` and `output` stay the caller's. `options` is not used (the
    // converter hands its Options on). The writer asks `output` for its
    // font name at once.
    WPTextParser(Vorsk::BinaryStreamBuf& input, std::uint32_t options, const std::atomic<bool>& stopFlag,
                 OutputDevice& output);

    virtual ByteClass Classify(std::uint8_t byte) const = 0;
    virtual void HandleCharacter(std::uint8_t byte) = 0;
    virtual void HandleFixedFunction(std::uint8_t code) = 0;
    virtual void HandleVariableFunction(std::uint8_t code) = 0;

    // ---- For the handlers ----
    // The next byte, or BinaryStreamGetEOFException.
    std::uint8_t GetByte()
    {
        if (m_Position == m_Filled && !Fill())
            EndOfInput();
        return m_Block[m_Position++];
    }
    // The next two bytes, little-endian.
    std::uint16_t GetWord();
    // Drops `count` bytes, or SeekOutOfRangeException when fewer are left.
    void Skip(std::uint32_t count);
    // Appends a character unless the text is switched off.
    void Append(char16_t character)
    {
        if (m_TextEnabled)
            m_Writer.Append(character);
    }
    // Extended character `number` of character set `set`: set 1 (letters
    // with diacritics) and set 4 (typographic symbols); a space for any
    // other set and for the unused places of the two sets.
    static char16_t ExtendedCharacter(std::uint8_t number, std::uint8_t set);
    // An attribute function's byte as an attribute bit: 8 italic, 11 and 14
    // underline, 12 bold; 0 for any other.
    static std::uint32_t AttributeBit(std::uint8_t attribute);

    // ---- The functions both versions share, after their code byte ----
    // Extended character: number, set, closing code.
    void ExtendedCharacterFunction();
    // Attribute on or off: a space, the attribute byte, closing code.
    void AttributeFunction(bool on);
    // The head of a variable-length function: subfunction and length;
    // CorruptedDocumentException when the length is under `minimum`.
    std::uint16_t VariableFunctionHead(std::uint8_t& subfunction, std::uint16_t minimum);

    WPTextWriter& Writer() { return m_Writer; }
    void TextEnabled(bool enabled) { m_TextEnabled = enabled; }

private:
    static constexpr std::uint32_t BLOCK_SIZE = 16384;

    // Reads the next block; false at the end of the input.
    bool Fill();
    [[noreturn]] static void EndOfInput();

    Vorsk::BinaryStreamBuf& m_Input;
    const std::atomic<bool>& m_StopFlag;
    WPTextWriter m_Writer;
    bool m_TextEnabled = true;
    // The bytes read ahead from the input, served one at a time.
    std::unique_ptr<std::uint8_t[]> m_Block;
    std::uint32_t m_Position = 0;
    std::uint32_t m_Filled = 0;
};

// WordPerfect 5.x codes: 0xC0-0xCF fixed-length functions, 0xD0-0xFF
// variable-length functions.
class ZORVOCONVERTERS_EXPORT WP5TextParser final : public WPTextParser {
public:
    WP5TextParser(Vorsk::BinaryStreamBuf& input, std::uint32_t options, const std::atomic<bool>& stopFlag,
                  OutputDevice& output);
    ~WP5TextParser() override;

protected:
    ByteClass Classify(std::uint8_t byte) const override;
    void HandleCharacter(std::uint8_t byte) override;
    void HandleFixedFunction(std::uint8_t code) override;
    void HandleVariableFunction(std::uint8_t code) override;
};

// WordPerfect 6.x codes: 0x00-0xCF characters, 0xD0-0xE2 variable-length
// functions, 0xE3-0xEF invalid, 0xF0-0xFF fixed-length functions.
class ZORVOCONVERTERS_EXPORT WP6TextParser final : public WPTextParser {
public:
    WP6TextParser(Vorsk::BinaryStreamBuf& input, std::uint32_t options, const std::atomic<bool>& stopFlag,
                  OutputDevice& output);
    ~WP6TextParser() override;

protected:
    ByteClass Classify(std::uint8_t byte) const override;
    void HandleCharacter(std::uint8_t byte) override;
    void HandleFixedFunction(std::uint8_t code) override;
    void HandleVariableFunction(std::uint8_t code) override;
};

} // namespace ZorvoConvertersNS
