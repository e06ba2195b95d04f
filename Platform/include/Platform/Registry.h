#pragma once
// The registry: a file-backed key store in place of the platform's, and the
// registry calls of the platform over it.
//
// Each root is one hive file of text in the registry-export style, UTF-8:
//
//   ; Kyto registry hive
//   [SOFTWARE\Classes\VorskCOM.VorskMessages]
//   @="VorskMessages Class"            the key's default value
//   "ThreadingModel"="Free"            a text (REG_SZ), with \\ and \" escaped
//   "Count"=dword:0000002a             a 32-bit number (REG_DWORD)
//   "Data"=hex:01,02,ff                bytes (REG_BINARY)
//   "Other"=hex(7):61,00,00,00         any other type: its number and bytes
//
// Key paths are relative to the root, components separated by '\'. Key and
// value names are case-insensitive (ASCII and Latin-1 letters fold) and
// keep the case they were first written with. Values keep their type
// number and their bytes exactly: a text is written in quotes only when it
// is well formed (one terminating null unit, no other null, no control
// character, no lone surrogate); any other REG_SZ (a text without its
// terminator, say) is written as hex(1), so it reads back as it was.
// Values keep the order they were first written in; sub-keys list in
// case-insensitive order.
//
// Files: a writer takes the process's lock of the hive and an exclusive
// flock on "<hive>.lock", reads the hive anew when its file changed since
// this process last read or wrote it, changes it, writes a new temporary
// file beside it, fsyncs it, renames it over the hive and fsyncs the
// folder. A process keeps the file it last read open, so that its inode
// cannot be reused: a file with another inode, size or time is a changed
// one. A reader therefore always sees a whole hive, old or new; a
// writer killed at any point leaves the old file (its temporary file is
// removed by the next writer), and two processes writing one hive never
// lose each other's changes.
//
// After each write a writer also bumps a change counter kept in the first
// eight bytes of "<hive>.lock", which every process maps: a value read
// through an open key looks at that counter (no system call), and checks
// the file itself only when the counter moved or its last check is older
// than a few milliseconds. A write by this library in any process is thus
// seen at once, an edit by another program within those milliseconds;
// opening a key always checks the file.

#include <Platform/PlatformExport.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// Value types, with the platform's numbers.
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;
inline constexpr std::uint32_t REG_QWORD = 11;

struct PLATFORM_EXPORT RegistryValue {
    std::uint32_t type = REG_NONE;
    // The value's bytes as the platform keeps them: texts as UTF-16LE with
    // a terminating null unit, numbers little-endian.
    std::vector<std::uint8_t> data;

    static RegistryValue Text(std::u16string_view text, std::uint32_t type = REG_SZ);
    static RegistryValue Number(std::uint32_t number);
    // The text of a REG_SZ or REG_EXPAND_SZ value, up to its first null
    // unit; false for other types.
    bool AsText(std::u16string& text) const;
    bool AsNumber(std::uint32_t& number) const;

    friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

// One hive in memory. Paths name keys ("A\B\C"); an empty path is the root.
// Empty components (doubled or trailing '\') are ignored.
class PLATFORM_EXPORT RegistryHive {
private:
    struct Key;

public:
    // A key looked up once, to read its values again without walking its
    // path: valid while the hive is unchanged (no call that changes it, no
    // Parse, no assignment to it).
    class KeyRef {
    public:
        KeyRef() = default;
        explicit operator bool() const { return m_Key != nullptr; }

    private:
        friend class RegistryHive;
        explicit KeyRef(const Key* key) : m_Key(key) {}
        const Key* m_Key = nullptr;
    };

    // The key at `path`, or an empty reference.
    KeyRef FindKey(std::u16string_view path) const;
    // The value of a key found so, or null; valid until the hive changes.
    const RegistryValue* FindValue(KeyRef key, std::u16string_view name) const;

    bool KeyExists(std::u16string_view path) const;
    // Creates the key and its missing parents.
    void CreateKey(std::u16string_view path);
    // Removes the key with everything below it; false when it did not exist.
    // The root itself is never removed (only emptied).
    bool DeleteKey(std::u16string_view path);
    // The names of the key's direct sub-keys, in case-insensitive order.
    std::vector<std::u16string> SubKeys(std::u16string_view path) const;

    // An empty value name is the key's default value.
    bool GetValue(std::u16string_view path, std::u16string_view name, RegistryValue& value) const;
    // The value itself, or null; valid until the hive changes.
    const RegistryValue* FindValue(std::u16string_view path, std::u16string_view name) const;
    // Creates the key when it is missing. A new value goes after the key's
    // others; a replaced one keeps its place and its first name.
    void SetValue(std::u16string_view path, std::u16string_view name, const RegistryValue& value);
    bool DeleteValue(std::u16string_view path, std::u16string_view name);
    // The names of the key's values, in the order they were first written.
    std::vector<std::u16string> ValueNames(std::u16string_view path) const;
    // The value at `index` of that order; false past the last one.
    bool ValueAt(std::u16string_view path, std::size_t index, std::u16string& name, RegistryValue& value) const;

    // The text form above. Parse replaces the hive; false (hive emptied) for
    // text it cannot read, with the line number in `errorLine`.
    std::string Format() const;
    bool Parse(std::string_view text, std::size_t* errorLine = nullptr);

private:
    // Orders names without regard to case (ASCII and Latin-1 letters).
    struct FoldedLess {
        using is_transparent = void;
        bool operator()(std::u16string_view a, std::u16string_view b) const noexcept;
    };
    struct Entry {
        std::u16string name;
        RegistryValue value;
    };
    struct Key {
        std::vector<Entry> values;                                // in the order first written
        std::map<std::u16string, std::size_t, FoldedLess> index;  // value name -> position in `values`
        // Sub-keys by name, in their stored case.
        std::map<std::u16string, std::unique_ptr<Key>, FoldedLess> children;

        Key() = default;
        Key(const Key& other);
        Key& operator=(const Key& other);
        Key(Key&&) noexcept = default;
        Key& operator=(Key&&) noexcept = default;

        const RegistryValue* Find(std::u16string_view name) const;
        void Set(std::u16string_view name, RegistryValue value);
    };

    const Key* Find(std::u16string_view path) const;
    Key* Find(std::u16string_view path);
    // The key at `path`, made with its missing parents.
    Key& Make(std::u16string_view path);
    static void FormatKey(const Key& key, std::u16string& path, std::string& out);

    Key m_Root;
};

class PLATFORM_EXPORT RegistryStore {
public:
    // The folder of the machine hive: the one SetMachineHiveFolder gave,
    // else $KYTO_REGISTRY_DIR, else /etc/kyto/registry below the machine
    // root (MachineRoot.h).
    static std::string MachineHiveFolder();
    // The machine hive: <folder>/HKEY_LOCAL_MACHINE.reg.
    static std::string MachineHivePath();
    // Makes `folder` the machine hive's for the rest of the process (empty:
    // back to the default), for a run from a registry folder of its own.
    static void SetMachineHiveFolder(const std::string& folder);
    // The current configuration's hive, beside the machine hive:
    // $KYTO_REGISTRY_DIR/HKEY_CURRENT_CONFIG.reg.
    static std::string ConfigHivePath();
    // The user hive: $XDG_CONFIG_HOME/kyto/registry/HKEY_CURRENT_USER.reg,
    // else ~/.config/kyto/registry/HKEY_CURRENT_USER.reg.
    static std::string UserHivePath();

    // Reads the hive file; a missing file is an empty hive (0). `trusted`,
    // when given, tells whether the file and its folder belong to root or
    // the calling user and no one else may write to them (IsTrustedPath).
    // Returns 0, an errno value, or EINVAL for a file that does not parse.
    static int Read(const std::string& hivePath, RegistryHive& hive, bool* trusted = nullptr);

    // Changes the hive file atomically: under the locks, reads it (missing:
    // empty), runs `change`, and replaces the file when `change` answers
    // true. A missing folder is created (0755, or 0700 for a file mode that
    // lets no one else read); the file gets `fileMode`. Returns 0 or an
    // errno value; an exception of `change` passes on after the locks are
    // released, leaving the file as it was.
    static int Update(const std::string& hivePath, const std::function<bool(RegistryHive&)>& change,
                      unsigned fileMode = 0644);

    // Whether the file at `path` (not followed when it is a symbolic link:
    // a link is never trusted) and its folder are owned by root or the
    // effective user and writable by neither group nor others.
    static bool IsTrustedPath(const std::string& path);
};

// ---- The registry calls -----------------------------------------------------
//
// The platform's registry functions over the hives, for the registry key
// classes. They keep the platform's names, parameters (less the reserved,
// class and security ones) and numbers, and answer 0 or an errno value:
//   ENOENT      no such key or value
//   ESTALE      the handle's key has been deleted
//   EACCES      the handle lacks the access the call needs (a write through
//               a key opened for reading), or the hive file refuses it
//   EBADF       not an open handle
//   EOPNOTSUPP  HKEY_PERFORMANCE_DATA and HKEY_USERS
//   ENOTEMPTY   a key to delete still has sub-keys
//   ERANGE      a buffer too small (its needed size is given back)
//   ENODATA     an enumeration index past the last entry
//   EINVAL      a bad argument or name, or a hive file that does not parse
//   ENOMEM      no memory
// Roots: HKEY_LOCAL_MACHINE is the machine hive, HKEY_CURRENT_USER the user
// hive (0600, in a 0700 folder), HKEY_CURRENT_CONFIG a hive of its own, and
// HKEY_CLASSES_ROOT the machine hive's SOFTWARE\Classes key.
//
// The ...A calls take narrow names and texts in Windows-1252 (AnsiCodePage.h)
// and give them back so; texts are stored as UTF-16 either way. The ...W
// calls take UTF-16. A key name component has at most 255 units and a value
// name at most 16383; names with a control character or a lone surrogate
// are refused (EINVAL), since the hive files could not keep them.
//
// Handles are process-wide and may be used from any thread; each call sees
// the hive's file as it is (a file another process replaced is read anew).
// A handle whose key this process deleted stays stale even when a key of
// the same name is made again.

enum class HKEY : std::uintptr_t {};
inline constexpr HKEY HKEY_CLASSES_ROOT{0x80000000u};
inline constexpr HKEY HKEY_CURRENT_USER{0x80000001u};
inline constexpr HKEY HKEY_LOCAL_MACHINE{0x80000002u};
inline constexpr HKEY HKEY_USERS{0x80000003u};
inline constexpr HKEY HKEY_PERFORMANCE_DATA{0x80000004u};
inline constexpr HKEY HKEY_CURRENT_CONFIG{0x80000005u};

using LSTATUS = std::int32_t;
using REGSAM = std::uint32_t;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_DELETE = 0x00010000;  // the platform's DELETE right
inline constexpr REGSAM KEY_READ_CONTROL = 0x00020000;
inline constexpr REGSAM KEY_READ = 0x00020019;
inline constexpr REGSAM KEY_WRITE = 0x00020006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

inline constexpr std::uint32_t REG_OPTION_NON_VOLATILE = 0;
inline constexpr std::uint32_t REG_CREATED_NEW_KEY = 1;
inline constexpr std::uint32_t REG_OPENED_EXISTING_KEY = 2;

// Opens the existing key `subKey` below `key` (empty or null: `key` itself,
// as a new handle) with the access asked. `options` must be 0.
PLATFORM_EXPORT LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, std::uint32_t options, REGSAM access,
                                      HKEY* result) noexcept;
PLATFORM_EXPORT LSTATUS RegOpenKeyExW(HKEY key, const char16_t* subKey, std::uint32_t options, REGSAM access,
                                      HKEY* result) noexcept;
// Opens `subKey`, creating it and its missing parents first (which needs
// KEY_CREATE_SUB_KEY on `key`). `options` must be REG_OPTION_NON_VOLATILE;
// `disposition`, when given, receives REG_CREATED_NEW_KEY or
// REG_OPENED_EXISTING_KEY.
PLATFORM_EXPORT LSTATUS RegCreateKeyExA(HKEY key, const char* subKey, std::uint32_t options, REGSAM access,
                                        HKEY* result, std::uint32_t* disposition) noexcept;
PLATFORM_EXPORT LSTATUS RegCreateKeyExW(HKEY key, const char16_t* subKey, std::uint32_t options, REGSAM access,
                                        HKEY* result, std::uint32_t* disposition) noexcept;
// Closes an opened handle; the roots need no closing (0).
PLATFORM_EXPORT LSTATUS RegCloseKey(HKEY key) noexcept;

// Sets a value (null or empty name: the default value) to `size` bytes of
// `data`. The ...A call takes the bytes of REG_SZ, REG_EXPAND_SZ and
// REG_MULTI_SZ values as Windows-1252 text and stores them as UTF-16.
// Needs KEY_SET_VALUE.
PLATFORM_EXPORT LSTATUS RegSetValueExA(HKEY key, const char* name, std::uint32_t type, const std::uint8_t* data,
                                       std::uint32_t size) noexcept;
PLATFORM_EXPORT LSTATUS RegSetValueExW(HKEY key, const char16_t* name, std::uint32_t type, const std::uint8_t* data,
                                       std::uint32_t size) noexcept;
// Reads a value: each of `type`, `data` and `size` may be null. With `data`,
// `*size` is the buffer's size in bytes; a buffer too small answers ERANGE.
// `*size` receives the value's size. The ...A call gives the texts of the
// three string types as Windows-1252, one byte per stored unit (a text
// stored without its null unit comes without it). Needs KEY_QUERY_VALUE.
PLATFORM_EXPORT LSTATUS RegQueryValueExA(HKEY key, const char* name, std::uint32_t* type, std::uint8_t* data,
                                         std::uint32_t* size) noexcept;
PLATFORM_EXPORT LSTATUS RegQueryValueExW(HKEY key, const char16_t* name, std::uint32_t* type, std::uint8_t* data,
                                         std::uint32_t* size) noexcept;
// The value at `index` in the key's value order: its name into `name`
// (`*nameLength`: the buffer's size in characters, then the name's length
// without its null), and its type, data and size as RegQueryValueEx gives
// them. A name buffer too small answers ERANGE. Needs KEY_QUERY_VALUE.
PLATFORM_EXPORT LSTATUS RegEnumValueA(HKEY key, std::uint32_t index, char* name, std::uint32_t* nameLength,
                                      std::uint32_t* type, std::uint8_t* data, std::uint32_t* size) noexcept;
PLATFORM_EXPORT LSTATUS RegEnumValueW(HKEY key, std::uint32_t index, char16_t* name, std::uint32_t* nameLength,
                                      std::uint32_t* type, std::uint8_t* data, std::uint32_t* size) noexcept;
// The name of the sub-key at `index` in case-insensitive order, as
// RegEnumValue gives names. Needs KEY_ENUMERATE_SUB_KEYS.
PLATFORM_EXPORT LSTATUS RegEnumKeyExA(HKEY key, std::uint32_t index, char* name, std::uint32_t* nameLength) noexcept;
PLATFORM_EXPORT LSTATUS RegEnumKeyExW(HKEY key, std::uint32_t index, char16_t* name,
                                      std::uint32_t* nameLength) noexcept;
// Counts and longest lengths: sub-keys and their longest name, values,
// their longest name (characters, without a null) and their longest data
// (bytes). Each may be null. Needs KEY_QUERY_VALUE.
PLATFORM_EXPORT LSTATUS RegQueryInfoKeyW(HKEY key, std::uint32_t* subKeys, std::uint32_t* maxSubKeyLength,
                                         std::uint32_t* values, std::uint32_t* maxValueNameLength,
                                         std::uint32_t* maxValueLength) noexcept;
// Deletes a value. Needs KEY_SET_VALUE.
PLATFORM_EXPORT LSTATUS RegDeleteValueA(HKEY key, const char* name) noexcept;
PLATFORM_EXPORT LSTATUS RegDeleteValueW(HKEY key, const char16_t* name) noexcept;
// Deletes the key `subKey` below `key` (empty: `key` itself), which must
// have no sub-keys. A root cannot be deleted (EACCES). Every handle of this
// process on the key turns stale.
PLATFORM_EXPORT LSTATUS RegDeleteKeyA(HKEY key, const char* subKey) noexcept;
PLATFORM_EXPORT LSTATUS RegDeleteKeyW(HKEY key, const char16_t* subKey) noexcept;

} // namespace Platform
