#pragma once
// Values drawn from a fuzzer's bytes, for the targets that drive the
// framework's writers and devices with calls rather than with one record.
// Every draw works on any input: past the end it gives zeros and empties.

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskXML/VorskSAXInterface.h>
#include <VorskXML/VorskXMLExceptions.h>
#include <VorskXML/VorskXMLParser.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace ZorvoConverters::Fuzzing {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_Data(data), m_Size(size) {}

    bool Empty() const { return m_Position >= m_Size; }

    std::uint8_t Byte() { return Empty() ? 0 : m_Data[m_Position++]; }

    std::uint32_t Number()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= std::uint32_t(Byte()) << (8 * i);
        return value;
    }

    // A number that is often NOT_SET or small, sometimes anything.
    std::uint32_t Field()
    {
        switch (Byte() % 4) {
        case 0:
            return 0xFFFFFFFF;
        case 1:
            return Byte();
        case 2:
            return Byte() * 16u;
        default:
            return Number();
        }
    }

    // Any bit pattern, NaN and infinities included, or a plain value.
    float Float()
    {
        switch (Byte() % 4) {
        case 0:
            return 4294967296.0f; // unset
        case 1:
            return static_cast<float>(Byte()) * 4.0f;
        case 2:
            return static_cast<float>(static_cast<std::int8_t>(Byte())) / 8.0f;
        default: {
            const std::uint32_t bits = Number();
            float value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        }
    }

    // Up to 64 code units: mostly ASCII, with markup, line breaks, Latin-1,
    // CJK, surrogates and non-characters among them.
    std::u16string Text()
    {
        std::u16string text;
        const std::size_t length = Byte() % 65;
        for (std::size_t i = 0; i < length && !Empty(); ++i) {
            const std::uint8_t kind = Byte();
            switch (kind % 8) {
            case 0:
                text.push_back(static_cast<char16_t>(Byte() | (Byte() << 8)));
                break;
            case 1:
                text.push_back(static_cast<char16_t>(u"<>&\"'\t\r\n\0\x1F\u00A0\u00E9\uFFFE\uFFFF\xD800\xDC00"[Byte() % 16]));
                break;
            default:
                text.push_back(static_cast<char16_t>(0x20 + kind % 95));
                break;
            }
        }
        return text;
    }

private:
    const std::uint8_t* m_Data;
    std::size_t m_Size;
    std::size_t m_Position = 0;
};

// Whether the XML library's reader takes the bytes as a well-formed document.
inline bool IsWellFormed(Vorsk::BinaryStreamBuf& document, const std::string& encoding = std::string())
{
    VorskXML::SAXInterface handler;
    const bool noExternalEntities = false;
    try {
        VorskXML::Parser().Parse(document, handler, u"", noExternalEntities, encoding);
    } catch (const VorskXML::XMLParsingException&) {
        return false;
    }
    return true;
}

} // namespace ZorvoConverters::Fuzzing
