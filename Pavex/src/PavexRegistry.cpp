#include <Pavex/PavexFormat.h>
#include <Pavex/PavexRegistry.h>
#include <Pavex/PavexStreams.h>
#include <Pavex/PavexStrings.h>
#include <Pavex/PavexSystemInformation.h>

#include <Platform/Utf8.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace Pavex {

PAVEX_DEFINE_EXCEPTION(EPavexRegistryException)

namespace {

using namespace Platform;

TRegistryValueType FromStoreType(std::uint32_t type)
{
    switch (type) {
    case REG_BINARY: return TRegistryValueType::rtBinary;
    case REG_DWORD: return TRegistryValueType::rtInteger;
    case REG_SZ: return TRegistryValueType::rtString;
    case REG_EXPAND_SZ: return TRegistryValueType::rtExpandString;
    case REG_MULTI_SZ: return TRegistryValueType::rtStringList;
    default: return TRegistryValueType::rtUnknown;
    }
}

std::uint32_t ToStoreType(TRegistryValueType type)
{
    switch (type) {
    case TRegistryValueType::rtBinary: return REG_BINARY;
    case TRegistryValueType::rtInteger: return REG_DWORD;
    case TRegistryValueType::rtString: return REG_SZ;
    case TRegistryValueType::rtExpandString: return REG_EXPAND_SZ;
    case TRegistryValueType::rtStringList: return REG_MULTI_SZ;
    case TRegistryValueType::rtUnknown: break;
    }
    return REG_NONE;
}

std::u16string Wide(const std::string& text)
{
    return Platform::WidenUtf8(text);
}

// A UTF-16LE text of `size` bytes, up to its first null unit.
std::string TextOf(const std::uint8_t* data, std::uint32_t size)
{
    std::u16string text;
    for (std::uint32_t i = 0; i + 1 < size; i += 2) {
        const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == u'\0')
            break;
        text.push_back(unit);
    }
    return Platform::NarrowToUtf8(text);
}

std::vector<std::uint8_t> TextBytes(const std::string& text)
{
    const std::u16string wide = Wide(text);
    std::vector<std::uint8_t> bytes;
    bytes.reserve((wide.size() + 1) * 2);
    for (const char16_t unit : wide) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

std::string StripLeadingBackslash(const std::string& name)
{
    return !name.empty() && name[0] == '\\' ? name.substr(1) : name;
}

} // namespace

const char* RegistryValueTypeName(TRegistryValueType type)
{
    switch (type) {
    case TRegistryValueType::rtUnknown: return "rtUnknown";
    case TRegistryValueType::rtBinary: return "rtBinary";
    case TRegistryValueType::rtInteger: return "rtInteger";
    case TRegistryValueType::rtString: return "rtString";
    case TRegistryValueType::rtExpandString: return "rtExpandString";
    case TRegistryValueType::rtStringList: return "rtStringList";
    }
    return "rtUnknown";
}

EPavexRegistryWindowsError::EPavexRegistryWindowsError(std::int32_t error)
    : EPavexRegistryException(Format("Registry Windows error (ErrorCode: %d)", static_cast<int>(error))),
      m_Error(error)
{
    PAVEX_POST(m_Error == error, "FError = AError");
}

EPavexRegistryWindowsError::~EPavexRegistryWindowsError() = default;

const char* EPavexRegistryWindowsError::ClassName() const noexcept
{
    return "EPavexRegistryWindowsError";
}

EPavexRegistryTypeMismatch::EPavexRegistryTypeMismatch(TRegistryValueType actualType)
    : EPavexRegistryException(
          Format("Registry value type mismatch (Actual type: %s)", RegistryValueTypeName(actualType))),
      m_ActualType(actualType)
{
    PAVEX_POST(m_ActualType == actualType, "FActualType = AActualType");
}

EPavexRegistryTypeMismatch::~EPavexRegistryTypeMismatch() = default;

const char* EPavexRegistryTypeMismatch::ClassName() const noexcept
{
    return "EPavexRegistryTypeMismatch";
}

// ---- Construction and keys ------------------------------------------------------------

TPavexRegistry::TPavexRegistry(HKEY rootKey, REGSAM access) : m_RootKey(rootKey), m_Access(access)
{
    PAVEX_POST(m_RootKey == rootKey, "FRootKey = ARootKey");
    PAVEX_POST(m_Access == access, "FAccess = AAccess");
    PAVEX_POST(m_Key == NO_KEY, "FKey = 0");
    PAVEX_POST(m_KeyPath.empty(), "FKeyPath = ''");
    PAVEX_POST(m_LazyWrite, "FLazyWrite");
}

TPavexRegistry::~TPavexRegistry()
{
    if (m_Key != NO_KEY)
        RegCloseKey(m_Key);
}

void TPavexRegistry::CheckInvariant() const
{
    PAVEX_CHECK(KeyOpen() || m_KeyPath.empty(), "Assertion failure");
}

bool TPavexRegistry::Check(std::int32_t code, bool missingIsFalse)
{
    if (code == 0)
        return true;
    if (missingIsFalse && code == ENOENT)
        return false;
    throw EPavexRegistryWindowsError(code);
}

void TPavexRegistry::SetRootKey(HKEY rootKey)
{
    if (rootKey == m_RootKey)
        return;
    CloseKey();
    m_RootKey = rootKey;
}

void TPavexRegistry::SetAccess(REGSAM access)
{
    if (access != m_Access) {
        m_Access = access;
        CloseKey();
    }
    PAVEX_POST(m_Access == access, "FAccess = AValue");
    CheckInvariant();
}

HKEY TPavexRegistry::ResolveKey(const std::string& keyName, std::string& path) const
{
    const bool relative = (keyName.empty() || keyName[0] != '\\') && KeyOpen();
    const HKEY base = relative ? m_Key : m_RootKey;
    const std::string name = StripLeadingBackslash(keyName);
    if (!relative) {
        path = name;
    } else if (name.empty()) {
        path = m_KeyPath;
    } else {
        path = m_KeyPath;
        if (!path.empty() && path.back() != '\\')
            path += '\\';
        path += name;
    }
    PAVEX_POST(base == m_RootKey || base == m_Key, "Result = RootKey or Result = Key");
    return base;
}

bool TPavexRegistry::OpenHandle(const std::string& keyName, bool canCreate, bool& created, std::string& path,
                                HKEY& key)
{
    created = false;
    key = NO_KEY;
    const HKEY base = ResolveKey(keyName, path);
    const std::u16string name = Wide(StripLeadingBackslash(keyName));
    std::int32_t code;
    if (canCreate) {
        std::uint32_t disposition = 0;
        code = RegCreateKeyExW(base, name.c_str(), REG_OPTION_NON_VOLATILE, m_Access, &key, &disposition);
        created = code == 0 && disposition == REG_CREATED_NEW_KEY;
    } else {
        code = RegOpenKeyExW(base, name.c_str(), 0, m_Access, &key);
    }
    const bool result = Check(code, !canCreate);
    if (!result)
        key = NO_KEY;
    PAVEX_POST((key == NO_KEY) != result, "AKey = 0 xor Result");
    PAVEX_POST(canCreate || !created, "ACanCreate or not ACreated");
    return result;
}

void TPavexRegistry::OpenKey(const std::string& keyName, bool canCreate)
{
    PAVEX_PRE(!keyName.empty() || !canCreate, "(AKeyName <> '') or not ACanCreate");
    PAVEX_PRE(keyName == "\\" || keyName.empty() || keyName.back() != '\\', "key name doesn't end with a backslash");
    bool created = false;
    std::string path;
    HKEY key = NO_KEY;
    if (!OpenHandle(keyName, canCreate, created, path, key))
        throw EPavexRegistryWindowsError(REGISTRY_NOT_FOUND);
    CloseKey();
    m_Key = key;
    m_KeyPath = path;
    PAVEX_POST(KeyOpen(), "KeyOpen");
    PAVEX_POST(m_Key != NO_KEY, "Key <> 0");
    CheckInvariant();
}

bool TPavexRegistry::TryOpenKey(const std::string& keyName)
{
    PAVEX_PRE(keyName == "\\" || keyName.empty() || keyName.back() != '\\', "key name doesn't end with a backslash");
    bool created = false;
    std::string path;
    HKEY key = NO_KEY;
    const bool result = OpenHandle(keyName, false, created, path, key);
    if (result) {
        CloseKey();
        m_Key = key;
        m_KeyPath = path;
    }
    PAVEX_POST(KeyOpen() || !result, "KeyOpen or not Result");
    PAVEX_POST(m_Key != NO_KEY || !result, "Key <> 0 or not Result");
    CheckInvariant();
    return result;
}

void TPavexRegistry::CloseKey()
{
    if (m_Key != NO_KEY)
        RegCloseKey(m_Key);
    m_Key = NO_KEY;
    m_KeyPath.clear();
    PAVEX_POST(!KeyOpen(), "not KeyOpen");
    PAVEX_POST(m_Key == NO_KEY, "Key = 0");
    PAVEX_POST(m_KeyPath.empty(), "KeyPath = ''");
}

bool TPavexRegistry::KeyExists(const std::string& keyName)
{
    bool created = false;
    std::string path;
    HKEY key = NO_KEY;
    const bool result = OpenHandle(keyName, false, created, path, key);
    if (result)
        RegCloseKey(key);
    CheckInvariant();
    return result;
}

bool TPavexRegistry::CreateKey(const std::string& keyName)
{
    bool created = false;
    std::string path;
    HKEY key = NO_KEY;
    OpenHandle(keyName, true, created, path, key);
    RegCloseKey(key);
    CheckInvariant();
    return created;
}

bool TPavexRegistry::DeleteKey(const std::string& keyName)
{
    std::string path;
    ResolveKey(keyName, path);
    PAVEX_PRE(!path.empty(), "key name doesn't point to a root key");
    if (KeyOpen() && m_KeyPath.compare(0, path.size(), path) == 0)
        CloseKey();
    const std::string absolute = "\\" + path;
    bool created = false;
    std::string resolved;
    HKEY key = NO_KEY;
    if (!OpenHandle(absolute, false, created, resolved, key))
        return false;
    std::vector<std::string> subKeys;
    try {
        std::uint32_t count = 0;
        std::uint32_t longest = 0;
        Check(RegQueryInfoKeyW(key, &count, &longest, nullptr, nullptr, nullptr), false);
        std::vector<char16_t> buffer(longest + 1);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t length = static_cast<std::uint32_t>(buffer.size());
            Check(RegEnumKeyExW(key, i, buffer.data(), &length), false);
            subKeys.push_back(Platform::NarrowToUtf8(std::u16string_view(buffer.data(), length)));
        }
    } catch (...) {
        RegCloseKey(key);
        throw;
    }
    RegCloseKey(key);
    for (const std::string& subKey : subKeys)
        DeleteKey(absolute + "\\" + subKey);
    Check(RegDeleteKeyW(m_RootKey, Wide(path).c_str()), false);
    CheckInvariant();
    return true;
}

void TPavexRegistry::GetKeyInfo(TRegistryKeyInfo& info)
{
    PAVEX_PRE(KeyOpen(), "KeyOpen");
    info = TRegistryKeyInfo();
    Check(RegQueryInfoKeyW(m_Key, &info.NumSubKeys, &info.MaxSubKeyLen, &info.NumValues, &info.MaxValueLen,
                           &info.MaxDataLen),
          false);
}

bool TPavexRegistry::HasSubKeys()
{
    TRegistryKeyInfo info;
    GetKeyInfo(info);
    return info.NumSubKeys > 0;
}

// ---- Values ---------------------------------------------------------------------------------

bool TPavexRegistry::GetValueInfo(const std::string& name, TRegistryValueType& type, std::uint32_t& size)
{
    PAVEX_PRE(KeyOpen(), "KeyOpen");
    std::uint32_t storeType = 0;
    size = 0;
    if (!Check(RegQueryValueExW(m_Key, Wide(name).c_str(), &storeType, nullptr, &size), true))
        return false;
    type = FromStoreType(storeType);
    return true;
}

void TPavexRegistry::GetValueNames(TStrings* valueNames)
{
    PAVEX_PRE(KeyOpen(), "KeyOpen");
    PAVEX_PRE(valueNames != nullptr, "Assigned(AOutValueNames)");
    TRegistryKeyInfo info;
    GetKeyInfo(info);
    valueNames->SetCapacity(valueNames->Count() + static_cast<std::int32_t>(info.NumValues));
    std::vector<char16_t> buffer(info.MaxValueLen + 1);
    for (std::uint32_t i = 0; i < info.NumValues; ++i) {
        std::uint32_t length = static_cast<std::uint32_t>(buffer.size());
        Check(RegEnumValueW(m_Key, i, buffer.data(), &length, nullptr, nullptr, nullptr), false);
        valueNames->Add(Platform::NarrowToUtf8(std::u16string_view(buffer.data(), length)));
    }
}

bool TPavexRegistry::DeleteValue(const std::string& name)
{
    PAVEX_PRE(KeyOpen(), "KeyOpen");
    return Check(RegDeleteValueW(m_Key, Wide(name).c_str()), true);
}

bool TPavexRegistry::ReadValue(const std::string& name, void* buffer, TRegistryValueType& type, std::uint32_t& size)
{
    PAVEX_PRE(KeyOpen(), "KeyOpen");
    std::uint32_t storeType = 0;
    const bool result =
        Check(RegQueryValueExW(m_Key, Wide(name).c_str(), &storeType, static_cast<std::uint8_t*>(buffer), &size), true);
    type = FromStoreType(storeType);
    return result;
}

std::uint32_t TPavexRegistry::RawValue(const std::string& name, std::string& data, TRegistryValueType& type)
{
    std::uint32_t size = 0;
    data.clear();
    if (!GetValueInfo(name, type, size))
        return static_cast<std::uint32_t>(-1);
    data.resize(size);
    if (!ReadValue(name, data.data(), type, size))
        return static_cast<std::uint32_t>(-1);
    // Never more than the store reported.
    if (size < data.size())
        data.resize(size);
    return size;
}

bool TPavexRegistry::ReadStream(const std::string& name, TStream* valueData, TRegistryValueType& type)
{
    PAVEX_PRE(KeyOpen(), "KeyOpen");
    PAVEX_PRE(valueData != nullptr, "Assigned(AOutValueData)");
    std::string data;
    if (RawValue(name, data, type) == static_cast<std::uint32_t>(-1))
        return false;
    valueData->WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
    return true;
}

bool TPavexRegistry::ReadBinaryStream(const std::string& name, TStream* valueData)
{
    TRegistryValueType type = TRegistryValueType::rtUnknown;
    if (!ReadStream(name, valueData, type))
        return false;
    if (type != TRegistryValueType::rtBinary)
        throw EPavexRegistryTypeMismatch(type);
    return true;
}

bool TPavexRegistry::ReadInteger(const std::string& name, std::int32_t& value)
{
    std::uint8_t buffer[4] = {};
    std::uint32_t size = sizeof buffer;
    TRegistryValueType type = TRegistryValueType::rtUnknown;
    if (!ReadValue(name, buffer, type, size))
        return false;
    if (type != TRegistryValueType::rtInteger || size != 4)
        throw EPavexRegistryTypeMismatch(type);
    std::memcpy(&value, buffer, 4);
    return true;
}

bool TPavexRegistry::ReadInt64(const std::string& name, std::int64_t& value)
{
    std::uint8_t buffer[8] = {};
    std::uint32_t size = sizeof buffer;
    TRegistryValueType type = TRegistryValueType::rtUnknown;
    if (!ReadValue(name, buffer, type, size))
        return false;
    if (type != TRegistryValueType::rtBinary || size != 8)
        throw EPavexRegistryTypeMismatch(type);
    std::memcpy(&value, buffer, 8);
    return true;
}

bool TPavexRegistry::ReadBool(const std::string& name, bool& value)
{
    std::int32_t number = 0;
    if (!ReadInteger(name, number))
        return false;
    value = number != 0;
    return true;
}

bool TPavexRegistry::ReadBoolDef(const std::string& name, bool defaultValue)
{
    bool value = defaultValue;
    return ReadBool(name, value) ? value : defaultValue;
}

bool TPavexRegistry::ReadString(const std::string& name, std::string& value, bool expand)
{
    value.clear();
    TRegistryValueType type = TRegistryValueType::rtUnknown;
    std::uint32_t size = 0;
    if (!GetValueInfo(name, type, size))
        return false;
    if (type != TRegistryValueType::rtString && type != TRegistryValueType::rtExpandString)
        throw EPavexRegistryTypeMismatch(type);
    std::vector<std::uint8_t> buffer(size);
    if (!ReadValue(name, buffer.data(), type, size))
        return false;
    if (type != TRegistryValueType::rtString && type != TRegistryValueType::rtExpandString)
        throw EPavexRegistryTypeMismatch(type);
    value = TextOf(buffer.data(), std::min<std::uint32_t>(size, static_cast<std::uint32_t>(buffer.size())));
    if (type == TRegistryValueType::rtExpandString && expand)
        value = ExpandEnvironmentStrings(value);
    return true;
}

bool TPavexRegistry::ReadStringDef(const std::string& name, const std::string& defaultValue, std::string& value,
                                   bool expand)
{
    if (ReadString(name, value, expand))
        return true;
    value = defaultValue;
    return false;
}

void TPavexRegistry::WriteValue(const std::string& name, const void* data, TRegistryValueType type, std::uint32_t size)
{
    PAVEX_PRE(KeyOpen(), "KeyOpen");
    PAVEX_PRE(type != TRegistryValueType::rtUnknown, "AValueType <> rtUnknown");
    Check(RegSetValueExW(m_Key, Wide(name).c_str(), ToStoreType(type), static_cast<const std::uint8_t*>(data), size),
          false);
}

void TPavexRegistry::WriteStream(const std::string& name, TStream* valueData, bool fromCurrentPosition,
                                 TRegistryValueType type)
{
    PAVEX_PRE(valueData != nullptr, "Assigned(AValueData)");
    PAVEX_PRE(type != TRegistryValueType::rtUnknown, "AValueType <> rtUnknown");
    if (!fromCurrentPosition)
        valueData->SetPosition(0);
    const std::int64_t count = valueData->Size() - valueData->Position();
    std::vector<std::uint8_t> data(static_cast<std::size_t>(count > 0 ? count : 0));
    valueData->ReadBuffer(data.data(), static_cast<std::int64_t>(data.size()));
    WriteValue(name, data.data(), type, static_cast<std::uint32_t>(data.size()));
}

void TPavexRegistry::WriteBinaryStream(const std::string& name, TStream* valueData, bool fromCurrentPosition)
{
    WriteStream(name, valueData, fromCurrentPosition, TRegistryValueType::rtBinary);
}

void TPavexRegistry::WriteInteger(const std::string& name, std::int32_t value)
{
    WriteValue(name, &value, TRegistryValueType::rtInteger, 4);
}

void TPavexRegistry::WriteBool(const std::string& name, bool value)
{
    WriteInteger(name, value ? 1 : 0);
}

void TPavexRegistry::WriteInt64(const std::string& name, std::int64_t value)
{
    WriteValue(name, &value, TRegistryValueType::rtBinary, 8);
}

void TPavexRegistry::WriteString(const std::string& name, const std::string& value)
{
    const std::vector<std::uint8_t> bytes = TextBytes(value);
    WriteValue(name, bytes.data(), TRegistryValueType::rtString, static_cast<std::uint32_t>(bytes.size()));
}

void TPavexRegistry::WriteExpandString(const std::string& name, const std::string& value)
{
    const std::vector<std::uint8_t> bytes = TextBytes(value);
    WriteValue(name, bytes.data(), TRegistryValueType::rtExpandString, static_cast<std::uint32_t>(bytes.size()));
}

// ---- Tools -------------------------------------------------------------------------------------

std::string RootKeyName(HKEY key)
{
    if (key == HKEY_CLASSES_ROOT)
        return "HKEY_CLASSES_ROOT";
    if (key == HKEY_CURRENT_USER)
        return "HKEY_CURRENT_USER";
    if (key == HKEY_LOCAL_MACHINE)
        return "HKEY_LOCAL_MACHINE";
    if (key == HKEY_USERS)
        return "HKEY_USERS";
    if (key == HKEY_PERFORMANCE_DATA)
        return "HKEY_PERFORMANCE_DATA";
    if (key == HKEY_CURRENT_CONFIG)
        return "HKEY_CURRENT_CONFIG";
    if (key == HKEY_DYN_DATA)
        return "HKEY_DYN_DATA";
    return "UNKNOWN";
}

std::string GetAppPath(const std::string& exeFileName)
{
    PAVEX_PRE(!exeFileName.empty(), "AExeFileName <> ''");
    PAVEX_PRE(exeFileName.back() != '\\', "AExeFileName doesn't end with a backslash");
    TPavexRegistry registry(HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE);
    try {
        if (!registry.TryOpenKey("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + exeFileName))
            return std::string();
        std::string path;
        if (!registry.ReadString("", path, false))
            return std::string();
        return path;
    } catch (const EPavexRegistryException&) {
        return std::string();
    }
}

} // namespace Pavex
