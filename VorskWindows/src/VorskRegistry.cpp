#include <VorskWindows/VorskRegistry.h>

#include <VorskWindows/VorskWindowsMessageIds.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskCore/VorskUtilities.h>

#include <memory>
#include <new>

namespace VorskWindows {

VORSK_DEFINE_EXCEPTION(RegistryException)

namespace RegistryNames {

std::u16string Widen(const std::string& name)
{
    std::u16string wide;
    VorskCharset::Conv::Convert(Vorsk::CHARSET_CP1252, Vorsk::CHARSET_UCS2LE, name, wide);
    return wide;
}

std::string Narrow(const std::u16string& name)
{
    std::string narrow;
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, Vorsk::CHARSET_CP1252, name, narrow);
    return narrow;
}

} // namespace RegistryNames

namespace RegistryKeyDetail {

using Platform::HKEY;
using Platform::LSTATUS;
using Platform::REGSAM;

constexpr std::size_t MAX_PARAMETER_LENGTH = 1024;
constexpr REGSAM READ_ACCESS = Platform::KEY_READ;
constexpr REGSAM READ_WRITE_ACCESS = Platform::KEY_READ | Platform::KEY_WRITE | Platform::KEY_DELETE;

// A catalogue parameter: narrow names are widened and cut to 1024
// characters, wide ones are taken as they are.
std::u16string Parameter(const std::string& name)
{
    std::u16string wide = RegistryNames::Widen(name);
    if (wide.size() > MAX_PARAMETER_LENGTH)
        wide.resize(MAX_PARAMETER_LENGTH);
    return wide;
}

const std::u16string& Parameter(const std::u16string& name)
{
    return name;
}

template <class String>
[[noreturn]] void ThrowMessage(std::int32_t id, const String& keyName, const String& valueName)
{
    throw RegistryException(
        VORSK_MESSAGE(WindowsMessages::MODULE, id, Parameter(keyName), Parameter(valueName)));
}

template <class String>
[[noreturn]] void ThrowMessage(std::int32_t id, const String& parameter)
{
    throw RegistryException(VORSK_MESSAGE(WindowsMessages::MODULE, id, Parameter(parameter)));
}

// A failed key information or enumeration call: the system's text alone.
[[noreturn]] void ThrowSystemText(LSTATUS status)
{
    throw RegistryException(Vorsk::GetLastErrorMessage(status));
}

template <class T>
std::basic_string<T> KeyString(const char* ascii)
{
    return std::basic_string<T>(ascii, ascii + std::char_traits<char>::length(ascii));
}

// The narrow or the wide twin of each call.
template <class T>
struct Calls;

template <>
struct Calls<char> {
    static LSTATUS Open(HKEY key, const std::string& name, REGSAM access, HKEY* result)
    {
        return Platform::RegOpenKeyExA(key, name.c_str(), 0, access, result);
    }
    static LSTATUS Create(HKEY key, const std::string& name, REGSAM access, HKEY* result)
    {
        return Platform::RegCreateKeyExA(key, name.c_str(), Platform::REG_OPTION_NON_VOLATILE, access, result,
                                         nullptr);
    }
    static LSTATUS DeleteKey(HKEY key, const std::string& name) { return Platform::RegDeleteKeyA(key, name.c_str()); }
    static LSTATUS Query(HKEY key, const std::string& name, std::uint32_t* type, std::uint32_t* size)
    {
        return Platform::RegQueryValueExA(key, name.c_str(), type, nullptr, size);
    }
    static LSTATUS Set(HKEY key, const std::string& name, std::uint32_t type, const std::uint8_t* data,
                       std::uint32_t size)
    {
        return Platform::RegSetValueExA(key, name.c_str(), type, data, size);
    }
    static LSTATUS DeleteValue(HKEY key, const std::string& name)
    {
        return Platform::RegDeleteValueA(key, name.c_str());
    }
    static LSTATUS EnumValue(HKEY key, std::uint32_t index, char* name, std::uint32_t* length)
    {
        return Platform::RegEnumValueA(key, index, name, length, nullptr, nullptr, nullptr);
    }
    static LSTATUS EnumKey(HKEY key, std::uint32_t index, char* name, std::uint32_t* length)
    {
        return Platform::RegEnumKeyExA(key, index, name, length);
    }
};

template <>
struct Calls<char16_t> {
    static LSTATUS Open(HKEY key, const std::u16string& name, REGSAM access, HKEY* result)
    {
        return Platform::RegOpenKeyExW(key, name.c_str(), 0, access, result);
    }
    static LSTATUS Create(HKEY key, const std::u16string& name, REGSAM access, HKEY* result)
    {
        return Platform::RegCreateKeyExW(key, name.c_str(), Platform::REG_OPTION_NON_VOLATILE, access, result,
                                         nullptr);
    }
    static LSTATUS DeleteKey(HKEY key, const std::u16string& name)
    {
        return Platform::RegDeleteKeyW(key, name.c_str());
    }
    static LSTATUS Query(HKEY key, const std::u16string& name, std::uint32_t* type, std::uint32_t* size)
    {
        return Platform::RegQueryValueExW(key, name.c_str(), type, nullptr, size);
    }
    static LSTATUS Set(HKEY key, const std::u16string& name, std::uint32_t type, const std::uint8_t* data,
                       std::uint32_t size)
    {
        return Platform::RegSetValueExW(key, name.c_str(), type, data, size);
    }
    static LSTATUS DeleteValue(HKEY key, const std::u16string& name)
    {
        return Platform::RegDeleteValueW(key, name.c_str());
    }
    static LSTATUS EnumValue(HKEY key, std::uint32_t index, char16_t* name, std::uint32_t* length)
    {
        return Platform::RegEnumValueW(key, index, name, length, nullptr, nullptr, nullptr);
    }
    static LSTATUS EnumKey(HKEY key, std::uint32_t index, char16_t* name, std::uint32_t* length)
    {
        return Platform::RegEnumKeyExW(key, index, name, length);
    }
};

} // namespace RegistryKeyDetail

// ---- Errors -------------------------------------------------------------------

RegValueBase::~RegValueBase() = default;

void RegValueBase::ThrowLastError(std::int32_t errorCode, const std::string& keyName, const std::string& valueName)
{
    ThrowLastError(errorCode, RegistryNames::Widen(keyName), RegistryNames::Widen(valueName));
}

void RegValueBase::ThrowLastError(std::int32_t errorCode, const std::u16string& keyName,
                                  const std::u16string& valueName)
{
    std::u16string text = Vorsk::GetLastErrorMessage(errorCode);
    text += u": ";
    text += keyName;
    if (!valueName.empty()) {
        text += u'\\';
        text += valueName;
    }
    throw RegistryException(text);
}

void RegValueBase::ThrowInvalidRegValue(const std::string& keyName, const std::string& valueName)
{
    RegistryKeyDetail::ThrowMessage(WindowsMessages::REGISTRY_VALUE_MISSING, keyName, valueName);
}

void RegValueBase::ThrowInvalidRegValue(const std::u16string& keyName, const std::u16string& valueName)
{
    RegistryKeyDetail::ThrowMessage(WindowsMessages::REGISTRY_VALUE_MISSING, keyName, valueName);
}

void RegValueBase::ThrowInvalidRegKeyFormat(const std::string& keyName, const std::string& valueName)
{
    RegistryKeyDetail::ThrowMessage(WindowsMessages::REGISTRY_DATATYPE_NOT_SUPPORTED, keyName, valueName);
}

void RegValueBase::ThrowInvalidRegKeyFormat(const std::u16string& keyName, const std::u16string& valueName)
{
    RegistryKeyDetail::ThrowMessage(WindowsMessages::REGISTRY_DATATYPE_NOT_SUPPORTED, keyName, valueName);
}

// ---- Keys ---------------------------------------------------------------------

template <class T>
const typename RegKeyT<T>::String RegKeyT<T>::ms_BACKSLASH = RegistryKeyDetail::KeyString<T>("\\");
template <class T>
const typename RegKeyT<T>::String RegKeyT<T>::ms_HKEY_CLASSES_ROOT =
    RegistryKeyDetail::KeyString<T>("HKEY_CLASSES_ROOT");
template <class T>
const typename RegKeyT<T>::String RegKeyT<T>::ms_HKEY_CURRENT_CONFIG =
    RegistryKeyDetail::KeyString<T>("HKEY_CURRENT_CONFIG");
template <class T>
const typename RegKeyT<T>::String RegKeyT<T>::ms_HKEY_CURRENT_USER =
    RegistryKeyDetail::KeyString<T>("HKEY_CURRENT_USER");
template <class T>
const typename RegKeyT<T>::String RegKeyT<T>::ms_HKEY_LOCAL_MACHINE =
    RegistryKeyDetail::KeyString<T>("HKEY_LOCAL_MACHINE");

template <class T>
Vorsk::SmartPtr<RegKeyT<T>> RegKeyT<T>::Create(const String& fullPath, KEY_CONSTRUCTION_MODE mode)
{
    RegKeyT* key = new (std::nothrow) RegKeyT;
    if (key == nullptr)
        return {};
    // Frees the half-built key when the opening fails.
    Vorsk::SmartPtr<RegKeyT> holder(key);
    const std::size_t split = fullPath.find(ms_BACKSLASH);
    if (fullPath.empty() || split == String::npos)
        RegistryKeyDetail::ThrowMessage(WindowsMessages::REGISTRY_INVALID_PATH, fullPath);
    key->m_KeyName = fullPath.substr(split + 1);
    key->m_RootHandle = key->ResolvePredefined(fullPath.substr(0, split));
    key->OpenUnder(key->m_RootHandle, mode);
    return holder;
}

template <class T>
Vorsk::SmartPtr<RegKeyT<T>> RegKeyT<T>::Create(const Vorsk::SmartPtr<RegKeyT>& parent, const String& name,
                                               KEY_CONSTRUCTION_MODE mode)
{
    if (parent.IsNull())
        RegValueBase::ThrowLastError(EINVAL, name, String());
    RegKeyT* key = new (std::nothrow) RegKeyT;
    if (key == nullptr)
        return {};
    Vorsk::SmartPtr<RegKeyT> holder(key);
    key->m_KeyName = name;
    key->m_Parent = parent;
    key->OpenUnder(parent->m_KeyHandle, mode);
    return holder;
}

template <class T>
Vorsk::SmartPtr<RegKeyT<T>> RegKeyT<T>::Create(STD_PARENT root, const String& path, KEY_CONSTRUCTION_MODE mode)
{
    RegKeyT* key = new (std::nothrow) RegKeyT;
    if (key == nullptr)
        return {};
    Vorsk::SmartPtr<RegKeyT> holder(key);
    key->m_KeyName = path;
    key->m_StdParent = root;
    key->m_RootHandle = key->ResolvePredefined(root);
    key->OpenUnder(key->m_RootHandle, mode);
    return holder;
}

template <class T>
RegKeyT<T>::~RegKeyT()
{
    if (m_KeyHandle != Platform::HKEY{})
        Platform::RegCloseKey(m_KeyHandle);
    m_KeyHandle = Platform::HKEY{};
    m_RootHandle = Platform::HKEY{};
    m_Parent.Reset();
}

template <class T>
void RegKeyT<T>::OpenUnder(Platform::HKEY parent, KEY_CONSTRUCTION_MODE mode)
{
    m_KeyHandle = mode == OPEN_OR_CREATE ? CreateKeyCommon(parent, this, mode) : OpenKeyCommon(parent, this, mode);
}

template <class T>
Platform::HKEY RegKeyT<T>::CreateKeyCommon(Platform::HKEY parent, RegKeyT* key, KEY_CONSTRUCTION_MODE) const
{
    Platform::HKEY handle{};
    const Platform::LSTATUS status = RegistryKeyDetail::Calls<T>::Create(
        parent, key->m_KeyName, RegistryKeyDetail::READ_WRITE_ACCESS, &handle);
    if (status != 0)
        RegValueBase::ThrowLastError(status, key->FullKeyName(), String());
    return handle;
}

template <class T>
Platform::HKEY RegKeyT<T>::OpenKeyCommon(Platform::HKEY parent, RegKeyT* key, KEY_CONSTRUCTION_MODE mode) const
{
    Platform::HKEY handle{};
    const Platform::REGSAM access =
        mode == OPEN_READ_ONLY ? RegistryKeyDetail::READ_ACCESS : RegistryKeyDetail::READ_WRITE_ACCESS;
    const Platform::LSTATUS status = RegistryKeyDetail::Calls<T>::Open(parent, key->m_KeyName, access, &handle);
    if (status != 0)
        RegValueBase::ThrowLastError(status, key->FullKeyName(), String());
    return handle;
}

template <class T>
Platform::HKEY RegKeyT<T>::ResolvePredefined(const String& rootName) const
{
    // Exactly, in this order; the users root and the performance root have
    // no name here.
    if (rootName == ms_HKEY_CLASSES_ROOT)
        return Platform::HKEY_CLASSES_ROOT;
    if (rootName == ms_HKEY_CURRENT_CONFIG)
        return Platform::HKEY_CURRENT_CONFIG;
    if (rootName == ms_HKEY_CURRENT_USER)
        return Platform::HKEY_CURRENT_USER;
    if (rootName == ms_HKEY_LOCAL_MACHINE)
        return Platform::HKEY_LOCAL_MACHINE;
    RegistryKeyDetail::ThrowMessage(WindowsMessages::REGISTRY_INVALID_ROOT, rootName);
}

template <class T>
Platform::HKEY RegKeyT<T>::ResolvePredefined(STD_PARENT root) const
{
    switch (root) {
    case CURRENT_CONFIG:
        return Platform::HKEY_CURRENT_CONFIG;
    case CURRENT_USER:
        return Platform::HKEY_CURRENT_USER;
    case LOCAL_MACHINE:
        return Platform::HKEY_LOCAL_MACHINE;
    case PERFORMANCE_DATA:
        return Platform::HKEY_PERFORMANCE_DATA;
    case CLASSES_ROOT:
    default:
        return Platform::HKEY_CLASSES_ROOT;
    }
}

template <class T>
void RegKeyT<T>::ResolvePredefinedName(STD_PARENT root, String& name) const
{
    switch (root) {
    case CLASSES_ROOT:
        name = ms_HKEY_CLASSES_ROOT;
        break;
    case CURRENT_CONFIG:
        name = ms_HKEY_CURRENT_CONFIG;
        break;
    case CURRENT_USER:
        name = ms_HKEY_CURRENT_USER;
        break;
    case LOCAL_MACHINE:
        name = ms_HKEY_LOCAL_MACHINE;
        break;
    default:
        break;
    }
}

template <class T>
typename RegKeyT<T>::String RegKeyT<T>::FullKeyName() const
{
    String name;
    if (!m_Parent.IsNull()) {
        name = m_Parent->FullKeyName();
        name += ms_BACKSLASH;
    } else if (m_StdParent != -1) {
        if (m_StdParent >= CLASSES_ROOT && m_StdParent <= LOCAL_MACHINE) {
            ResolvePredefinedName(static_cast<STD_PARENT>(m_StdParent), name);
            name += ms_BACKSLASH;
        } else {
            name = ms_BACKSLASH;
        }
    }
    name += m_KeyName;
    return name;
}

template <class T>
RegValue<T> RegKeyT<T>::CreateStringValue(const String& name, const std::string& value)
{
    const std::string narrowName = RegistryNames::Narrow(name);
    const Platform::LSTATUS status =
        Platform::RegSetValueExA(m_KeyHandle, narrowName.c_str(), Platform::REG_SZ,
                                 reinterpret_cast<const std::uint8_t*>(value.c_str()),
                                 static_cast<std::uint32_t>(value.size() + 1));
    if (status != 0)
        RegValueBase::ThrowLastError(status, FullKeyName(), name);
    return RegValue<T>(this, name);
}

template <class T>
RegValue<T> RegKeyT<T>::CreateWStringValue(const String& name, const std::u16string& value)
{
    const std::u16string wideName = RegistryNames::Widen(name);
    const Platform::LSTATUS status =
        Platform::RegSetValueExW(m_KeyHandle, wideName.c_str(), Platform::REG_SZ,
                                 reinterpret_cast<const std::uint8_t*>(value.c_str()),
                                 static_cast<std::uint32_t>((value.size() + 1) * sizeof(char16_t)));
    if (status != 0)
        RegValueBase::ThrowLastError(status, FullKeyName(), name);
    return RegValue<T>(this, name);
}

template <class T>
RegValue<T> RegKeyT<T>::CreateDWORDValue(const String& name, std::uint32_t value)
{
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    const Platform::LSTATUS status =
        RegistryKeyDetail::Calls<T>::Set(m_KeyHandle, name, Platform::REG_DWORD, bytes, sizeof bytes);
    if (status != 0)
        RegValueBase::ThrowLastError(status, FullKeyName(), name);
    return RegValue<T>(this, name);
}

template <class T>
RegValue<T> RegKeyT<T>::CreateBinaryValue(const String& name, Vorsk::BinaryStreamBufT<unsigned int>& buffer)
{
    const unsigned int size = buffer.Size();
    const std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[size == 0 ? 1 : size]);
    const unsigned int delivered = buffer.Get(block.get(), size);
    const Platform::LSTATUS status =
        RegistryKeyDetail::Calls<T>::Set(m_KeyHandle, name, Platform::REG_BINARY, block.get(), delivered);
    if (status != 0)
        RegValueBase::ThrowLastError(status, FullKeyName(), name);
    return RegValue<T>(this, name);
}

template <class T>
bool RegKeyT<T>::ValueExists(const String& name) const
{
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    return RegistryKeyDetail::Calls<T>::Query(m_KeyHandle, name, &type, &size) != ENOENT;
}

template <class T>
typename RegKeyT<T>::VALUE_TYPE RegKeyT<T>::GetValueType(const String& name) const
{
    std::uint32_t type = 0;
    const Platform::LSTATUS status = RegistryKeyDetail::Calls<T>::Query(m_KeyHandle, name, &type, nullptr);
    if (status != 0)
        RegValueBase::ThrowLastError(status, name, String());
    switch (type) {
    case Platform::REG_SZ:
        return STRING_VALUE;
    case Platform::REG_BINARY:
        return BINARY_VALUE;
    case Platform::REG_DWORD:
        return DWORD_VALUE;
    default:
        RegValueBase::ThrowInvalidRegKeyFormat(FullKeyName(), name);
    }
}

template <class T>
void RegKeyT<T>::DeleteValue(const String& name)
{
    const Platform::LSTATUS status = RegistryKeyDetail::Calls<T>::DeleteValue(m_KeyHandle, name);
    if (status != 0)
        RegValueBase::ThrowLastError(status, name, String());
}

template <class T>
void RegKeyT<T>::CollectNames(bool subKeys, std::vector<String>& names) const
{
    std::uint32_t count = 0;
    std::uint32_t longest = 0;
    Platform::LSTATUS status =
        subKeys ? Platform::RegQueryInfoKeyW(m_KeyHandle, &count, &longest, nullptr, nullptr, nullptr)
                : Platform::RegQueryInfoKeyW(m_KeyHandle, nullptr, nullptr, &count, &longest, nullptr);
    if (status != 0)
        RegistryKeyDetail::ThrowSystemText(status);
    const std::unique_ptr<T[]> buffer(new T[longest + 1]);
    if (names.capacity() < count)
        names.reserve(count);
    for (std::uint32_t index = count; index-- > 0;) {
        std::uint32_t length = longest + 1;
        status = subKeys ? RegistryKeyDetail::Calls<T>::EnumKey(m_KeyHandle, index, buffer.get(), &length)
                         : RegistryKeyDetail::Calls<T>::EnumValue(m_KeyHandle, index, buffer.get(), &length);
        if (status != 0)
            RegistryKeyDetail::ThrowSystemText(status);
        names.push_back(String(buffer.get()));
    }
}

template <class T>
void RegKeyT<T>::GetValuesNames(std::vector<String>& names) const
{
    CollectNames(false, names);
}

template <class T>
void RegKeyT<T>::GetSubKeysNames(std::vector<String>& names) const
{
    CollectNames(true, names);
}

template <class T>
void RegKeyT<T>::DeleteAllValues()
{
    std::vector<String> names;
    CollectNames(false, names);
    for (const String& name : names)
        DeleteValue(name);
}

template <class T>
void RegKeyT<T>::DeleteAllSubKeys()
{
    std::vector<String> names;
    CollectNames(true, names);
    const Vorsk::SmartPtr<RegKeyT> self(this);
    for (const String& name : names) {
        const Vorsk::SmartPtr<RegKeyT> subKey = Create(self, name, OPEN_READ_WRITE);
        if (!subKey.IsNull())
            subKey->Delete();
    }
}

template <class T>
void RegKeyT<T>::Delete()
{
    DeleteAllSubKeys();
    const Platform::HKEY parent = m_Parent.IsNull() ? m_RootHandle : m_Parent->m_KeyHandle;
    const Platform::LSTATUS status = RegistryKeyDetail::Calls<T>::DeleteKey(parent, m_KeyName);
    if (status != 0)
        RegValueBase::ThrowLastError(status, FullKeyName(), String());
}

template class RegKeyT<char>;
template class RegKeyT<char16_t>;

} // namespace VorskWindows
