#pragma once
// TPavexRegistry: one current key open below a fixed root, key names
// resolved relative to it or to the root, typed values with strict type
// checks, and every unexpected error raised.
//
// It works over the registry store of Platform/Registry.h, whose calls
// answer errno values: ENOENT is the "missing" case (a false result; the
// platform's ERROR_FILE_NOT_FOUND, 2, has the same number), every other
// code raises EPavexRegistryWindowsError with it (a buffer too small ERANGE,
// a refused write EACCES). Names and texts are UTF-8 here and UTF-16 in the
// store; a text value is written with its terminating null, and read up to
// its first null or its stored size, whichever comes first.
//
// Contracts (PavexContracts.h) carry the texts of the operations, such as
// "PRE: KeyOpen".

#include <Pavex/PavexExceptions.h>

#include <Platform/Registry.h>

#include <cstdint>
#include <string>

namespace Pavex {

class TStream;
class TStrings;

using HKEY = Platform::HKEY;
using REGSAM = Platform::REGSAM;
using Platform::HKEY_CLASSES_ROOT;
using Platform::HKEY_CURRENT_CONFIG;
using Platform::HKEY_CURRENT_USER;
using Platform::HKEY_LOCAL_MACHINE;
using Platform::HKEY_PERFORMANCE_DATA;
using Platform::HKEY_USERS;
using Platform::KEY_ALL_ACCESS;
using Platform::KEY_CREATE_SUB_KEY;
using Platform::KEY_ENUMERATE_SUB_KEYS;
using Platform::KEY_QUERY_VALUE;
using Platform::KEY_READ;
using Platform::KEY_SET_VALUE;
using Platform::KEY_WRITE;
// The platform's dynamic-data root, which the store does not have: known to
// RootKeyName only.
inline constexpr HKEY HKEY_DYN_DATA{0x80000006u};
inline constexpr HKEY NO_KEY{0};

// The missing key or value code (ERROR_FILE_NOT_FOUND).
inline constexpr std::int32_t REGISTRY_NOT_FOUND = 2;

enum class TRegistryValueType : std::uint8_t { rtUnknown, rtBinary, rtInteger, rtString, rtExpandString, rtStringList };

// "rtString", ...
PAVEX_EXPORT const char* RegistryValueTypeName(TRegistryValueType type);

struct TRegistryKeyInfo {
    std::uint32_t NumSubKeys = 0;
    std::uint32_t MaxSubKeyLen = 0;
    std::uint32_t NumValues = 0;
    std::uint32_t MaxValueLen = 0;
    std::uint32_t MaxDataLen = 0;
    std::int64_t LastWriteTime = 0;  // not kept by the store: 0
};

PAVEX_DECLARE_EXCEPTION(EPavexRegistryException, EPavexException);

// "Registry Windows error (ErrorCode: %d)".
class PAVEX_EXPORT EPavexRegistryWindowsError : public EPavexRegistryException {
public:
    explicit EPavexRegistryWindowsError(std::int32_t error);
    ~EPavexRegistryWindowsError() override;
    const char* ClassName() const noexcept override;
    std::int32_t Error() const noexcept { return m_Error; }

private:
    std::int32_t m_Error;
};

// "Registry value type mismatch (Actual type: %s)".
class PAVEX_EXPORT EPavexRegistryTypeMismatch : public EPavexRegistryException {
public:
    explicit EPavexRegistryTypeMismatch(TRegistryValueType actualType);
    ~EPavexRegistryTypeMismatch() override;
    const char* ClassName() const noexcept override;
    TRegistryValueType ActualType() const noexcept { return m_ActualType; }

private:
    TRegistryValueType m_ActualType;
};

class PAVEX_EXPORT TPavexRegistry {
public:
    TPavexRegistry(HKEY rootKey, REGSAM access);
    TPavexRegistry(const TPavexRegistry&) = delete;
    TPavexRegistry& operator=(const TPavexRegistry&) = delete;
    ~TPavexRegistry();

    HKEY RootKey() const noexcept { return m_RootKey; }
    // Changing the root closes the current key.
    void SetRootKey(HKEY rootKey);
    HKEY Key() const noexcept { return m_Key; }
    bool KeyOpen() const noexcept { return m_Key != NO_KEY; }
    const std::string& KeyPath() const noexcept { return m_KeyPath; }
    REGSAM Access() const noexcept { return m_Access; }
    // A new mask closes the current key (the next open uses it).
    void SetAccess(REGSAM access);
    bool LazyWrite() const noexcept { return m_LazyWrite; }

    // Opens (or creates) the key and makes it current. A missing key that
    // may not be created raises EPavexRegistryWindowsError with code 2.
    void OpenKey(const std::string& keyName, bool canCreate);
    // Never creates; false for a missing key.
    bool TryOpenKey(const std::string& keyName);
    void CloseKey();
    bool KeyExists(const std::string& keyName);
    // True when the key was made (false when it existed); the current key stays.
    bool CreateKey(const std::string& keyName);
    // Deletes the key with its sub-keys, depth first; false when missing.
    bool DeleteKey(const std::string& keyName);
    void GetKeyInfo(TRegistryKeyInfo& info);
    bool HasSubKeys();

    // Values of the current key (an empty name: its default value).
    bool GetValueInfo(const std::string& name, TRegistryValueType& type, std::uint32_t& size);
    void GetValueNames(TStrings* valueNames);
    bool DeleteValue(const std::string& name);
    // The raw read: `size` in, the buffer's size; out, the value's size.
    bool ReadValue(const std::string& name, void* buffer, TRegistryValueType& type, std::uint32_t& size);
    bool ReadStream(const std::string& name, TStream* valueData, TRegistryValueType& type);
    bool ReadBinaryStream(const std::string& name, TStream* valueData);
    bool ReadInteger(const std::string& name, std::int32_t& value);
    bool ReadInt64(const std::string& name, std::int64_t& value);
    bool ReadBool(const std::string& name, bool& value);
    bool ReadBoolDef(const std::string& name, bool defaultValue);
    bool ReadString(const std::string& name, std::string& value, bool expand = false);
    bool ReadStringDef(const std::string& name, const std::string& defaultValue, std::string& value,
                       bool expand = false);

    void WriteValue(const std::string& name, const void* data, TRegistryValueType type, std::uint32_t size);
    // The stream's content from its position (or, not fromCurrentPosition,
    // all of it).
    void WriteStream(const std::string& name, TStream* valueData, bool fromCurrentPosition, TRegistryValueType type);
    void WriteBinaryStream(const std::string& name, TStream* valueData, bool fromCurrentPosition);
    void WriteInteger(const std::string& name, std::int32_t value);
    void WriteBool(const std::string& name, bool value);
    void WriteInt64(const std::string& name, std::int64_t value);
    void WriteString(const std::string& name, const std::string& value);
    void WriteExpandString(const std::string& name, const std::string& value);

private:
    // The base handle and the path below the root of a key name.
    HKEY ResolveKey(const std::string& keyName, std::string& path) const;
    bool OpenHandle(const std::string& keyName, bool canCreate, bool& created, std::string& path, HKEY& key);
    // Raises for every code but 0 and, when missingIsFalse, ENOENT (false).
    static bool Check(std::int32_t code, bool missingIsFalse);
    void CheckInvariant() const;
    std::uint32_t RawValue(const std::string& name, std::string& data, TRegistryValueType& type);

    HKEY m_RootKey;
    HKEY m_Key = NO_KEY;
    std::string m_KeyPath;
    REGSAM m_Access;
    bool m_LazyWrite = true;
};

// Tools.
// "HKEY_CLASSES_ROOT" ... "HKEY_DYN_DATA" for the predefined handles, "UNKNOWN" otherwise.
PAVEX_EXPORT std::string RootKeyName(HKEY key);
// The default value of HKLM "Software\Microsoft\Windows\CurrentVersion\App
// Paths\<name>", or empty when missing or on any registry error.
PAVEX_EXPORT std::string GetAppPath(const std::string& exeFileName);

} // namespace Pavex
