#pragma once
// Helpers of the output device tests: buffers, UTF-16 bytes and strings.

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <cstdint>
#include <string>

namespace ZorvoConverters::Testing {

// The UTF-16 code units a text device wrote.
inline std::u16string Units(const Vorsk::ByteStreamBuf& buffer)
{
    const std::string& bytes = buffer.Bytes();
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return units;
}

// A text's UTF-16LE bytes.
inline std::string Utf16(const std::u16string& text)
{
    std::string bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// Writes a flowing string.
inline void Write(ZorvoConvertersNS::OutputDevice& device, const std::u16string& text, std::uint32_t bits = 0,
                  const std::u16string& link = std::u16string(), float fontSize = 0)
{
    ZorvoConvertersNS::ConverterString string(text, bits, ZorvoConvertersNS::ConverterString::NO_POSITION,
                                              ZorvoConvertersNS::ConverterString::NO_POSITION, fontSize, 0);
    device.WriteString(string, link);
}

// Writes a positioned string.
inline void Place(ZorvoConvertersNS::OutputDevice& device, const std::u16string& text, float x, float y,
                  float fontSize = 10, float length = 100, std::uint32_t bits = 0)
{
    ZorvoConvertersNS::ConverterString string(text, bits, x, y, fontSize, length);
    device.WriteString(string);
}

// The device's pre- or post-conversion data.
inline std::string PreData(const ZorvoConvertersNS::OutputDevice& device, bool withInfo)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    device.WritePreConversionDataToStream(stream, withInfo);
    return buffer.Bytes();
}

inline std::string PostData(const ZorvoConvertersNS::OutputDevice& device, bool withInfo)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    device.WritePostConversionDataToStream(stream, withInfo);
    return buffer.Bytes();
}

inline void ReadPostData(ZorvoConvertersNS::OutputDevice& device, const std::string& bytes)
{
    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream stream(buffer);
    device.ReadPostConversionDataFromStream(stream);
}

} // namespace ZorvoConverters::Testing
