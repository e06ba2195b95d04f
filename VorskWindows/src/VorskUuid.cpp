/*
 * Builds a UUID from a GUID, from text or from a newly generated value, and writes it back as
 * text. Each text constructor ends in StringToUuid, which first reads the text as a UUID and then
 * looks it up in the registry as a class name. Wide text passes through CP1252 in both directions.
 */
#include <VorskWindows/VorskUuid.h>

#include <VorskWindows/VorskRegistry.h>
#include <VorskWindows/VorskWindowsExceptions.h>

#include <VorskCharset/VorskConvert.h>

namespace VorskWindows {

Uuid::Uuid() : m_Uuid{}
{
}

Uuid::Uuid(const Platform::GUID& guid) : m_Uuid(guid)
{
}

Uuid::Uuid(const std::string& text) : m_Uuid{}
{
    StringToUuid(text, m_Uuid);
}

Uuid::Uuid(const std::u16string& text) : m_Uuid{}
{
    std::string narrow;
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, Vorsk::CHARSET_CP1252, text, narrow);
    StringToUuid(narrow, m_Uuid);
}

Uuid Uuid::Generate()
{
    Platform::GUID guid;
    if (const int status = Platform::UuidCreate(&guid); status != 0)
        VORSK_THROW_WINDOWS_ERROR(status);
    return Uuid(guid);
}

std::string Uuid::AsString() const
{
    return Platform::UuidToString(m_Uuid);
}

std::u16string Uuid::AsWString() const
{
    std::u16string wide;
    VorskCharset::Conv::Convert(Vorsk::CHARSET_CP1252, Vorsk::CHARSET_UCS2LE, AsString(), wide);
    return wide;
}

void Uuid::StringToUuid(const std::string& text, Platform::GUID& uuid)
{
    // Refused before the lookup, which would otherwise build a registry path with no class name in
    // it.
    if (text.empty())
        throw WindowsInvalidUUIDStringException();
    if (!Platform::UuidFromString(text, uuid) && !ProgIdToUuid(text, uuid))
        throw WindowsInvalidUUIDStringException();
}

// Reads the CLSID key under the class name. A missing key or a registry exception gives false,
// which StringToUuid turns into its own exception.
bool Uuid::ProgIdToUuid(const std::string& progId, Platform::GUID& uuid)
{
    try {
        const Vorsk::SmartPtr<RegKey> key =
            RegKey::Create("HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\" + progId + "\\CLSID", RegKey::OPEN_READ_ONLY);
        if (key.IsNull())
            return false;
        const std::string clsid = key->GetStringValue(std::string());
        // The length is tested first, because substr(1) would throw on an empty value. Starting at
        // 1 skips the opening brace.
        return clsid.size() == Platform::GUID_TEXT_LENGTH &&
               Platform::UuidFromString(std::string_view(clsid).substr(1, Platform::UUID_TEXT_LENGTH), uuid);
    } catch (const RegistryException&) {
        return false;
    }
}

} // namespace VorskWindows
