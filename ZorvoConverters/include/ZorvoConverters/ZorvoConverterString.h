#pragma once
// ConverterString: the unit of text a converter hands to an output device.
//
// A run of UTF-16 text with attribute bits and, for page-oriented
// documents, where it sits on its page: X is its left edge, Y its lower
// edge (page coordinates grow upward from the bottom, unless
// STRING_Y_FROM_TOP says otherwise), FontSize its height and Length its
// horizontal extent, all in page units. Flowing converters leave the
// position unset (NO_POSITION).
//
// Clean replaces every code unit that may not appear in the output (control
// characters other than tab, line feed and carriage return, either half of
// a surrogate pair, U+FFFE and U+FFFF) by a blank, keeping the length. The
// clean flag remembers that this was done, so the devices' second and later
// calls cost nothing; handing out the modifiable text clears it. Copies
// carry the flag.

#include <cstdint>
#include <string>

namespace ZorvoConvertersNS {

class ConverterString {
public:
    // The value of an unset X or Y: 2^32, bit pattern 0x4F800000.
    static constexpr float NO_POSITION = 4294967296.0f;
    // From this font size on, a string counts as large text.
    static constexpr float BIG_FONT_SIZE = 13.0f;

    // Attribute bits; converters combine them with bitwise OR.
    enum Attribute : std::uint32_t {
        STRING_BOLD = 0x001,
        STRING_ITALIC = 0x002,
        STRING_UNDERLINE = 0x004,
        // Headings and the like, whatever their font size.
        STRING_BIG = 0x008,
        // Secondary texts outside the main story, which the column sorter
        // keeps apart.
        STRING_SECONDARY = 0x010,
        STRING_SECONDARY_OTHER = 0x020,
        // Y is measured from the top of the page (read by the HTML device only).
        STRING_Y_FROM_TOP = 0x040,
        // Texts set aside from the body; 0x100 is hidden text.
        STRING_SET_ASIDE = 0x080,
        STRING_HIDDEN = 0x100,
        // Texts the text output device drops.
        STRING_DROPPED_FROM_TEXT = 0x200,
    };

    explicit ConverterString(const std::u16string& text = std::u16string()) : m_String(text) {}
    ConverterString(const std::u16string& text, std::uint32_t attributes, float x, float y, float fontSize,
                    float length)
        : m_String(text), m_Attributes(attributes), m_X(x), m_Y(y), m_FontSize(fontSize), m_Length(length)
    {
    }

    // The modifiable text: the caller may put anything in it, so the
    // string is no longer known to be clean.
    std::u16string& String()
    {
        m_Clean = false;
        return m_String;
    }
    const std::u16string& String() const { return m_String; }

    std::uint32_t& StringAttributes() { return m_Attributes; }
    std::uint32_t StringAttributes() const { return m_Attributes; }

    float X() const { return m_X; }
    void X(float x) { m_X = x; }
    float Y() const { return m_Y; }
    void Y(float y) { m_Y = y; }
    float FontSize() const { return m_FontSize; }
    void FontSize(float size) { m_FontSize = size; }
    float Length() const { return m_Length; }
    void Length(float length) { m_Length = length; }

    bool HasPosition() const { return m_X != NO_POSITION || m_Y != NO_POSITION; }
    bool IsClean() const { return m_Clean; }

    // As new, with an empty text.
    void Clear() { *this = ConverterString(); }

    // A heading or other large text.
    bool IsBigger() const { return m_FontSize >= BIG_FONT_SIZE || (m_Attributes & STRING_BIG) != 0; }

    // Blanks out the code units the output may not hold; once.
    void Clean();

    // Whether a UTF-16 code unit may stand in the output as it is.
    static bool IsAllowed(char16_t unit)
    {
        return unit == 0x09 || unit == 0x0A || unit == 0x0D || (unit >= 0x20 && unit <= 0xD7FF) ||
               (unit >= 0xE000 && unit <= 0xFFFD);
    }

private:
    std::u16string m_String;
    std::uint32_t m_Attributes = 0;
    float m_X = NO_POSITION;
    float m_Y = NO_POSITION;
    float m_FontSize = 0.0f;
    float m_Length = 0.0f;
    bool m_Clean = false;
};

} // namespace ZorvoConvertersNS
