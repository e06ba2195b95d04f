/*
 * Compares extension settings by value and streams them field by field in one order shared by
 * writer and reader.
 */
#include <Tolvan/ExtensionSettings.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

ExtensionSettings::~ExtensionSettings() = default;

bool ExtensionSettings::operator==(const ExtensionSettings& other) const
{
    return m_Action == other.m_Action && m_ActionOnError == other.m_ActionOnError &&
           m_ConverterType == other.m_ConverterType && m_DetectConverter == other.m_DetectConverter &&
           m_UseContentType == other.m_UseContentType && m_CustomConverterScript == other.m_CustomConverterScript;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ExtensionSettings& settings)
{
    // A change to this order needs the same change in operator>>, and data stored earlier would no
    // longer read back.
    return stream << settings.m_Action << settings.m_ActionOnError << settings.m_DetectConverter
                  << settings.m_ConverterType << settings.m_UseContentType << settings.m_CustomConverterScript;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ExtensionSettings& settings)
{
    // Reading into a local keeps the caller's settings whole if a read throws part way.
    ExtensionSettings read;
    stream >> read.m_Action >> read.m_ActionOnError >> read.m_DetectConverter >> read.m_ConverterType >>
        read.m_UseContentType >> read.m_CustomConverterScript;
    settings = read;
    return stream;
}

} // namespace Tolvan
