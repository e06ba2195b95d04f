#pragma once
// A 16-byte UUID with its generation and text forms.
//
// The text form is the RPC library's: 36 characters, lower case, no braces
// ("00000000-0000-0000-0000-000000000000" for the default, all-zero UUID).
// A text given to the constructors is either such a UUID (digits in either
// case) or the ProgID of a registered class, resolved through the machine
// hive: the default value of HKEY_LOCAL_MACHINE\SOFTWARE\Classes\<ProgID>\CLSID
// must be a class id of exactly 38 characters, in braces.

#include <VorskWindows/VorskWindowsExport.h>

#include <Platform/ComGuid.h>

#include <string>

namespace VorskWindows {

class VORSKWINDOWS_EXPORT Uuid {
public:
    Uuid();
    Uuid(const Uuid&) = default;
    Uuid& operator=(const Uuid&) = default;
    Uuid(const Platform::GUID& guid);
    // Raise WindowsInvalidUUIDStringException for an empty text and for one
    // that is neither a UUID nor a registered ProgID. The wide text is
    // converted to Windows-1252 first.
    explicit Uuid(const std::string& text);
    explicit Uuid(const std::u16string& text);

    const Platform::GUID& GetUUID() const { return m_Uuid; }
    Platform::GUID& GetUUID() { return m_Uuid; }

    // A new random (version 4) UUID.
    static Uuid Generate();

    std::string AsString() const;
    std::u16string AsWString() const;

private:
    static void StringToUuid(const std::string& text, Platform::GUID& uuid);
    static bool ProgIdToUuid(const std::string& progId, Platform::GUID& uuid);

    Platform::GUID m_Uuid;
};

} // namespace VorskWindows
