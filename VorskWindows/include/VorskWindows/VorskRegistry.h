#pragma once
// Registry keys and their values, over the platform's registry calls
// (Platform/Registry.h: the file-backed key store).
//
// RegKeyT is a counted key over the character type of its names: RegKey
// (char) takes narrow names in Windows-1252 and uses the narrow calls,
// RegKeyW (char16_t) takes UTF-16 names and uses the wide calls. Keys are
// made only by the three Create operations and shared through SmartPtr; a
// sub-key holds its parent. RegValue is the proxy of one named value of a
// key: it reads the registry on every conversion and writes on every
// assignment, and must not outlive its key. Every failure is raised as a
// RegistryException:
//   - a failed call: the system's text, ": ", the key's name and, for a
//     value, a backslash and the value's name;
//   - a catalogue message of module "VorskWindows": 0 a stored type the
//     read cannot take, 1 a full path without a backslash, 2 a value that
//     does not exist, 3 an unknown root in a full path.

#include <VorskWindows/VorskWindowsExport.h>

#include <VorskBase/VorskException.h>
#include <VorskBase/VorskInterlockedCounter.h>
#include <VorskBase/VorskSmartPtr.h>

#include <Platform/Registry.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vorsk {
template <class SizeT>
class BinaryStreamBufT;
}

namespace VorskWindows {

VORSK_DECLARE_EXCEPTION(RegistryException, Vorsk::Exception);

// The base of the value proxies, with the throwers every registry failure
// goes through. Narrow names are Windows-1252.
class VORSKWINDOWS_EXPORT RegValueBase {
public:
    RegValueBase() = default;
    RegValueBase(const RegValueBase&) = default;
    RegValueBase& operator=(const RegValueBase&) = default;
    virtual ~RegValueBase();

    // The system-error form for `errorCode` (an errno value).
    [[noreturn]] static void ThrowLastError(std::int32_t errorCode, const std::string& keyName,
                                            const std::string& valueName);
    [[noreturn]] static void ThrowLastError(std::int32_t errorCode, const std::u16string& keyName,
                                            const std::u16string& valueName);
    // Message 2: the value does not exist.
    [[noreturn]] static void ThrowInvalidRegValue(const std::string& keyName, const std::string& valueName);
    [[noreturn]] static void ThrowInvalidRegValue(const std::u16string& keyName, const std::u16string& valueName);
    // Message 0: the value's stored type is not the one asked for.
    [[noreturn]] static void ThrowInvalidRegKeyFormat(const std::string& keyName, const std::string& valueName);
    [[noreturn]] static void ThrowInvalidRegKeyFormat(const std::u16string& keyName,
                                                      const std::u16string& valueName);
};

template <class T>
class RegKeyT;

namespace RegistryNames {
// The conversions of names between the two character types, as the
// narrow calls of the platform expect them (Windows-1252).
VORSKWINDOWS_EXPORT std::u16string Widen(const std::string& name);
VORSKWINDOWS_EXPORT std::string Narrow(const std::u16string& name);
inline const std::string& Narrow(const std::string& name) { return name; }
inline const std::u16string& Widen(const std::u16string& name) { return name; }
} // namespace RegistryNames

// One named value of a key; the empty name is the key's default value. The
// proxy has no kind of its own: the operation applied decides which stored
// type it expects.
template <class T>
class RegValue : public RegValueBase {
public:
    using String = std::basic_string<T>;

    RegValue(RegKeyT<T>* key, const String& name) : m_Key(key), m_Name(name) {}
    RegValue(const RegValue&) = default;
    RegValue& operator=(const RegValue&) = default;
    ~RegValue() override { m_Key = nullptr; }

    // Reads a REG_SZ value: its text without the stored terminator (a text
    // stored without one loses its last character).
    operator std::string() const;
    // Reads a REG_DWORD value.
    operator std::uint32_t() const;
    // Writes a REG_SZ value through the narrow or the wide call.
    RegValue& operator=(const std::string& text);
    RegValue& operator=(const std::u16string& text);

    std::string GetName() const { return RegistryNames::Narrow(m_Name); }
    std::u16string GetWName() const { return RegistryNames::Widen(m_Name); }

private:
    // The first query of a read (its size too with `withSize`): a missing
    // value, a failed call and another stored type raise.
    std::uint32_t StoredSize(const std::string& name, std::uint32_t expectedType, bool withSize) const;

    RegKeyT<T>* m_Key;  // not counted
    String m_Name;
};

template <class T>
class RegKeyT {
public:
    using String = std::basic_string<T>;

    // The standard roots. Any other value selects HKEY_CLASSES_ROOT and has
    // no root name.
    enum STD_PARENT : std::int32_t {
        CLASSES_ROOT = 0,
        CURRENT_CONFIG = 1,
        CURRENT_USER = 2,
        LOCAL_MACHINE = 3,
        PERFORMANCE_DATA = 4,
    };
    // How a key is reached: opened for reading (0x20019), opened for
    // reading, writing and deletion (0x3001F), or opened and created when
    // missing (0x3001F).
    enum KEY_CONSTRUCTION_MODE : std::int32_t {
        OPEN_READ_ONLY = 0,
        OPEN_READ_WRITE = 1,
        OPEN_OR_CREATE = 2,
    };
    enum VALUE_TYPE : std::int32_t {
        DWORD_VALUE = 0,   // REG_DWORD
        STRING_VALUE = 1,  // REG_SZ
        BINARY_VALUE = 2,  // REG_BINARY
    };

    static const String ms_BACKSLASH;
    static const String ms_HKEY_CLASSES_ROOT;
    static const String ms_HKEY_CURRENT_CONFIG;
    static const String ms_HKEY_CURRENT_USER;
    static const String ms_HKEY_LOCAL_MACHINE;

    // A key from a full path: one of the four root names (exactly), a
    // backslash, and the path below the root.
    static Vorsk::SmartPtr<RegKeyT> Create(const String& fullPath, KEY_CONSTRUCTION_MODE mode);
    // A sub-key of an open key.
    static Vorsk::SmartPtr<RegKeyT> Create(const Vorsk::SmartPtr<RegKeyT>& parent, const String& name,
                                           KEY_CONSTRUCTION_MODE mode);
    // A key below a standard root.
    static Vorsk::SmartPtr<RegKeyT> Create(STD_PARENT root, const String& path, KEY_CONSTRUCTION_MODE mode);

    std::int32_t NbRef() const { return m_RefCount; }
    std::int32_t AddRef() const { return ++m_RefCount; }
    std::int32_t Release() const
    {
        const std::int32_t count = --m_RefCount;
        if (count == 0)
            delete this;
        return count;
    }

    ~RegKeyT();

    const String& KeyName() const { return m_KeyName; }
    // A key made from a full path: the path below the root; from a standard
    // root 0..3: the root's name, a backslash and the path (root 4: a
    // backslash and the path); a sub-key: its parent's, a backslash and its
    // name.
    String FullKeyName() const;
    const Platform::HKEY& KeyHandle() const { return m_KeyHandle; }

    // Each writes the value at once, creating or replacing it.
    RegValue<T> CreateStringValue(const String& name, const std::string& value);
    RegValue<T> CreateWStringValue(const String& name, const std::u16string& value);
    RegValue<T> CreateDWORDValue(const String& name, std::uint32_t value);
    // The bytes the buffer delivers from its read position, up to its size.
    RegValue<T> CreateBinaryValue(const String& name, Vorsk::BinaryStreamBufT<unsigned int>& buffer);

    // Proxies; nothing is read until they are used.
    RegValue<T> GetStringValue(const String& name) { return RegValue<T>(this, name); }
    RegValue<T> GetWStringValue(const String& name) { return RegValue<T>(this, name); }
    RegValue<T> GetDWORDValue(const String& name) { return RegValue<T>(this, name); }
    RegValue<T> GetBinaryValue(const String& name) { return RegValue<T>(this, name); }
    const RegValue<T> GetStringValue(const String& name) const { return Proxy(name); }
    const RegValue<T> GetWStringValue(const String& name) const { return Proxy(name); }
    const RegValue<T> GetDWORDValue(const String& name) const { return Proxy(name); }
    const RegValue<T> GetBinaryValue(const String& name) const { return Proxy(name); }

    // False only when the value is reported missing: any other failure (the
    // key deleted, say) answers true.
    bool ValueExists(const String& name) const;
    VALUE_TYPE GetValueType(const String& name) const;
    void DeleteValue(const String& name);
    void DeleteAllValues();
    // The sub-keys with everything below them; the key itself stays.
    void DeleteAllSubKeys();
    // The key, depth first: children before their parent, siblings in
    // falling index order. The object stays, over a deleted key.
    void Delete();
    // Append the names, in falling index order, to what the list holds.
    void GetValuesNames(std::vector<String>& names) const;
    void GetSubKeysNames(std::vector<String>& names) const;

private:
    RegKeyT() = default;
    RegKeyT(const RegKeyT&) = delete;
    RegKeyT& operator=(const RegKeyT&) = delete;

    const RegValue<T> Proxy(const String& name) const { return RegValue<T>(const_cast<RegKeyT*>(this), name); }
    Platform::HKEY CreateKeyCommon(Platform::HKEY parent, RegKeyT* key, KEY_CONSTRUCTION_MODE mode) const;
    Platform::HKEY OpenKeyCommon(Platform::HKEY parent, RegKeyT* key, KEY_CONSTRUCTION_MODE mode) const;
    Platform::HKEY ResolvePredefined(const String& rootName) const;
    Platform::HKEY ResolvePredefined(STD_PARENT root) const;
    void ResolvePredefinedName(STD_PARENT root, String& name) const;
    // The names of the values or of the sub-keys, appended in falling
    // index order.
    void CollectNames(bool subKeys, std::vector<String>& names) const;
    // Opens or creates this key's name under `parent` by the mode.
    void OpenUnder(Platform::HKEY parent, KEY_CONSTRUCTION_MODE mode);

    Vorsk::SPRefCounter m_RefCount;
    String m_KeyName;
    Vorsk::SmartPtr<RegKeyT> m_Parent;
    std::int32_t m_StdParent = -1;
    Platform::HKEY m_RootHandle{};
    Platform::HKEY m_KeyHandle{};
};

using RegKey = RegKeyT<char>;
using RegKeyW = RegKeyT<char16_t>;

extern template class VORSKWINDOWS_EXPORT RegKeyT<char>;
extern template class VORSKWINDOWS_EXPORT RegKeyT<char16_t>;

// ---- The proxy's operations -----------------------------------------------

template <class T>
std::uint32_t RegValue<T>::StoredSize(const std::string& name, std::uint32_t expectedType, bool withSize) const
{
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    const std::int32_t status =
        Platform::RegQueryValueExA(m_Key->KeyHandle(), name.c_str(), &type, nullptr, withSize ? &size : nullptr);
    if (status == ENOENT)
        ThrowInvalidRegValue(m_Key->FullKeyName(), m_Name);
    if (status != 0)
        ThrowLastError(status, m_Key->FullKeyName(), m_Name);
    if (type != expectedType)
        ThrowInvalidRegKeyFormat(m_Key->FullKeyName(), m_Name);
    return size;
}

template <class T>
RegValue<T>::operator std::string() const
{
    const std::string name = RegistryNames::Narrow(m_Name);
    std::uint32_t size = StoredSize(name, Platform::REG_SZ, true);
    const std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[size + 1]);
    const std::int32_t status = Platform::RegQueryValueExA(m_Key->KeyHandle(), name.c_str(), nullptr, block.get(), &size);
    if (status != 0)
        ThrowLastError(status, m_Key->FullKeyName(), m_Name);
    return size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(block.get()), size - 1);
}

template <class T>
RegValue<T>::operator std::uint32_t() const
{
    const std::string name = RegistryNames::Narrow(m_Name);
    StoredSize(name, Platform::REG_DWORD, false);
    std::uint8_t number[4] = {};
    std::uint32_t size = sizeof number;
    const std::int32_t status = Platform::RegQueryValueExA(m_Key->KeyHandle(), name.c_str(), nullptr, number, &size);
    if (status != 0)
        ThrowLastError(status, m_Key->FullKeyName(), m_Name);
    return std::uint32_t(number[0]) | std::uint32_t(number[1]) << 8 | std::uint32_t(number[2]) << 16 |
           std::uint32_t(number[3]) << 24;
}

template <class T>
RegValue<T>& RegValue<T>::operator=(const std::string& text)
{
    const std::string name = RegistryNames::Narrow(m_Name);
    const std::int32_t status =
        Platform::RegSetValueExA(m_Key->KeyHandle(), name.c_str(), Platform::REG_SZ,
                                 reinterpret_cast<const std::uint8_t*>(text.c_str()),
                                 static_cast<std::uint32_t>(text.size() + 1));
    if (status != 0)
        ThrowLastError(status, m_Key->FullKeyName(), m_Name);
    return *this;
}

template <class T>
RegValue<T>& RegValue<T>::operator=(const std::u16string& text)
{
    const std::u16string name = RegistryNames::Widen(m_Name);
    const std::int32_t status =
        Platform::RegSetValueExW(m_Key->KeyHandle(), name.c_str(), Platform::REG_SZ,
                                 reinterpret_cast<const std::uint8_t*>(text.c_str()),
                                 static_cast<std::uint32_t>((text.size() + 1) * sizeof(char16_t)));
    if (status != 0)
        ThrowLastError(status, m_Key->FullKeyName(), m_Name);
    return *this;
}

} // namespace VorskWindows
