#pragma once
// The registry: a file-backed key store in place of the platform's.
//
// Each root (the machine's, the current user's) is one hive file of text in
// the registry-export style, UTF-8:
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
// keep the case they were first written with. A text holding a control
// character is written as hex(1): its UTF-16LE bytes and a null unit.
//
// Files: RegistryStore reads a hive whole, and changes it under an
// exclusive flock on "<hive>.lock": read, change, write to a new temporary
// file beside the hive, fsync, rename over the hive, fsync the folder. A
// reader therefore always sees a whole hive, old or new, and a crash never
// leaves a half-written one.

#include <cstdint>
#include <functional>
#include <map>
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

struct RegistryValue {
    std::uint32_t type = REG_NONE;
    // The value's bytes as the platform keeps them: texts as UTF-16LE with
    // a terminating null unit, numbers little-endian.
    std::vector<std::uint8_t> data;

    static RegistryValue Text(std::u16string_view text, std::uint32_t type = REG_SZ);
    static RegistryValue Number(std::uint32_t number);
    // The text of a REG_SZ or REG_EXPAND_SZ value, without its null unit;
    // false for other types.
    bool AsText(std::u16string& text) const;
    bool AsNumber(std::uint32_t& number) const;
};

// One hive in memory. Paths name keys ("A\B\C"); an empty path is the root.
// Empty components (doubled or trailing '\') are ignored.
class RegistryHive {
public:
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
    // Creates the key when it is missing.
    void SetValue(std::u16string_view path, std::u16string_view name, const RegistryValue& value);
    bool DeleteValue(std::u16string_view path, std::u16string_view name);
    std::vector<std::u16string> ValueNames(std::u16string_view path) const;

    // The text form above. Parse replaces the hive; false (hive emptied) for
    // text it cannot read, with the line number in `errorLine`.
    std::string Format() const;
    bool Parse(std::string_view text, std::size_t* errorLine = nullptr);

private:
    struct Key {
        std::u16string name;
        std::map<std::u16string, std::pair<std::u16string, RegistryValue>> values; // by folded name
    };
    // Every key by its folded full path; parents precede children.
    std::map<std::u16string, Key> m_Keys;
};

class RegistryStore {
public:
    // The machine hive: $KYTO_REGISTRY_DIR/HKEY_LOCAL_MACHINE.reg, the
    // folder defaulting to /etc/kyto/registry.
    static std::string MachineHivePath();
    // The user hive: $XDG_CONFIG_HOME/kyto/registry/HKEY_CURRENT_USER.reg,
    // else ~/.config/kyto/registry/HKEY_CURRENT_USER.reg.
    static std::string UserHivePath();

    // Reads the hive file; a missing file is an empty hive (0). `trusted`,
    // when given, tells whether the file and its folder belong to root or
    // the calling user and no one else may write to them (IsTrustedPath).
    // Returns 0, an errno value, or EINVAL for a file that does not parse.
    static int Read(const std::string& hivePath, RegistryHive& hive, bool* trusted = nullptr);

    // Changes the hive file atomically: under the lock, reads it (missing:
    // empty), runs `change`, and replaces the file when `change` answers
    // true. The folder is created (0755) when missing; the file is written
    // 0644. Returns 0 or an errno value; an exception of `change` passes on
    // after the lock is released, leaving the file as it was.
    static int Update(const std::string& hivePath, const std::function<bool(RegistryHive&)>& change);

    // Whether the file at `path` (not followed when it is a symbolic link:
    // a link is never trusted) and its folder are owned by root or the
    // effective user and writable by neither group nor others.
    static bool IsTrustedPath(const std::string& path);
};

} // namespace Platform
