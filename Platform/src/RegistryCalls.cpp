// The platform's registry calls over the hive files: a process-wide table
// of open handles, each naming a hive, a key path in it and the access it
// was opened with.

#include <Platform/Registry.h>

#include "RegistryFiles.h"

#include <Platform/AnsiCodePage.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <unordered_map>
#include <memory>
#include <mutex>
#include <new>

namespace Platform {

namespace RegistryCallsDetail {

// Carries the Reg* calls from handle to hive. The A forms turn Windows-1252 text into UTF-16
// first, and the W forms pass theirs on; both then share one helper for each operation. A helper
// resolves the handle to an OpenKey, finds the hive file and locks its mutex. Reads then go
// through ReadKey, while changes run inside HiveFile::Update, which writes only if told that
// something changed. The handle table has its own mutex, which may be taken while a hive's mutex
// is held but not the other way round. Exceptions end as ENOMEM, since the public calls are
// noexcept.
enum class HiveKind { MACHINE, USER, CONFIG };

// What a handle stands for.
struct OpenKey {
    OpenKey(HiveKind hiveKind, std::u16string keyPath, REGSAM keyAccess, bool isRoot,
            RegistryDetail::HiveFile* hiveFile)
        : hive(hiveKind), path(std::move(keyPath)), access(keyAccess), root(isRoot), file(hiveFile)
    {
    }

    // The const fields are set once by the constructor, so threads sharing the object read them
    // without a lock. Only `deleted`, `found` and `foundIn` change later.
    const HiveKind hive;
    const std::u16string path;  // below the hive's root, without empty components
    const REGSAM access;
    const bool root;                      // a predefined root: never stale, never deleted
    RegistryDetail::HiveFile* const file; // the hive a handle was opened in; null for a root
    std::atomic<bool> deleted{false};     // this process deleted the key
    // The key as last looked up, and the generation of the hive it was
    // found in; kept for a handle (not a root, whose hive file follows the
    // environment) under its hive's mutex.
    mutable RegistryHive::KeyRef found;
    mutable std::uint64_t foundIn = 0;
};

using OpenKeyPtr = std::shared_ptr<OpenKey>;

// The process's open handles. Values only grow, by 4 for each handle, so a closed handle's number
// is not given out again and using it yields EBADF rather than some other key.
struct HandleTable {
    std::mutex mutex;
    // Shared ownership lets a call that has resolved its handle finish with the OpenKey even if
    // another thread closes the handle meanwhile.
    std::unordered_map<std::uintptr_t, OpenKeyPtr> keys;
    // Above every predefined root's value, so that no handle is ever one.
    std::uintptr_t next = std::uintptr_t{1} << 32;
};

HandleTable& Handles()
{
    // Never destroyed: static destructors of other libraries may close keys.
    static auto* const table = new HandleTable;
    return *table;
}

constexpr std::u16string_view CLASSES_PATH = u"SOFTWARE\\Classes";
constexpr std::size_t MAX_KEY_NAME = 255;
// Both limits count UTF-16 units without a terminating null; this one applies to the whole value
// name, the one above to each component of a key path.
constexpr std::size_t MAX_VALUE_NAME = 16383;

std::string HivePathOf(HiveKind kind)
{
    switch (kind) {
    case HiveKind::USER:
        return RegistryStore::UserHivePath();
    case HiveKind::CONFIG:
        return RegistryStore::ConfigHivePath();
    case HiveKind::MACHINE:
        break;
    }
    return RegistryStore::MachineHivePath();
}

// The user's hive is private to the user; the others are readable by all.
unsigned HiveMode(HiveKind kind)
{
    return kind == HiveKind::USER ? 0600 : 0644;
}

std::string HivePathOf(HiveKind kind);

// Turns a handle into its OpenKey: the predefined roots by the switch, everything else by a lookup
// in the table. HKEY_USERS and HKEY_PERFORMANCE_DATA are known but not served, hence EOPNOTSUPP; a
// value not in the table, closed or never issued, gives EBADF. The table's mutex is released on
// return, before a caller locks a hive.
LSTATUS Resolve(HKEY key, OpenKeyPtr& open)
{
    // The roots, each the same object for good; their hive file is found
    // at every call, since its path follows the environment.
    static const OpenKeyPtr machine = std::make_shared<OpenKey>(HiveKind::MACHINE, u"", KEY_ALL_ACCESS, true, nullptr);
    // The classes root is no hive of its own but a path in the machine hive: opening `.txt` below
    // it leads to `SOFTWARE\Classes\.txt`, the same key that HKEY_LOCAL_MACHINE reaches by the
    // full path.
    static const OpenKeyPtr classes =
        std::make_shared<OpenKey>(HiveKind::MACHINE, std::u16string(CLASSES_PATH), KEY_ALL_ACCESS, true, nullptr);
    static const OpenKeyPtr user = std::make_shared<OpenKey>(HiveKind::USER, u"", KEY_ALL_ACCESS, true, nullptr);
    static const OpenKeyPtr config = std::make_shared<OpenKey>(HiveKind::CONFIG, u"", KEY_ALL_ACCESS, true, nullptr);
    switch (key) {
    case HKEY_LOCAL_MACHINE:
        open = machine;
        return 0;
    case HKEY_CLASSES_ROOT:
        open = classes;
        return 0;
    case HKEY_CURRENT_USER:
        open = user;
        return 0;
    case HKEY_CURRENT_CONFIG:
        open = config;
        return 0;
    case HKEY_USERS:
    case HKEY_PERFORMANCE_DATA:
        return EOPNOTSUPP;
    default:
        break;
    }
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto found = table.keys.find(static_cast<std::uintptr_t>(key));
    if (found == table.keys.end())
        return EBADF;
    open = found->second;
    return 0;
}

// A handle stays with the hive file it was opened in, even if the environment would now give
// another path. A root has no file and works out its path at each call.
RegistryDetail::HiveFile& FileOf(const OpenKey& open)
{
    return open.file != nullptr ? *open.file : RegistryDetail::HiveFileAt(HivePathOf(open.hive));
}

// Registers the key and returns its new value. OpenOrCreate calls this with the hive's mutex held,
// which sets the lock order: hive first, then table.
HKEY NewHandle(OpenKeyPtr open)
{
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    const std::uintptr_t value = table.next;
    table.next += 4;
    table.keys.emplace(value, std::move(open));
    return static_cast<HKEY>(value);
}

// Marks every handle on `path` or below it in `hive` as deleted.
void MarkDeleted(HiveKind hive, const std::u16string& path)
{
    const std::u16string folded = RegistryDetail::Folded(path);
    // The added backslash keeps siblings out: deleting `a\b` marks `a\b` and `a\b\c`, but not
    // `a\bc`.
    const std::u16string below = folded + u"\\";
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    for (auto& [value, open] : table.keys) {
        if (open->hive != hive || open->root)
            continue;
        // Both sides are folded before they are compared, because a handle keeps its path as the
        // caller spelled it.
        const std::u16string name = RegistryDetail::Folded(open->path);
        if (name == folded || name.starts_with(below))
            open->deleted = true;
    }
}

// A name the hive files can keep: no control character, no lone surrogate.
bool IsStorableName(std::u16string_view name)
{
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        if (c < 0x20 || c == 0x7F)
            return false;
        // A high surrogate must be followed by a low one, and the pair is then stepped over
        // together: D83D DE00 passes, while D83D alone or DE00 alone fails.
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// A sub-key path: no leading backslash, components of at most 255 units.
bool IsValidKeyPath(std::u16string_view path)
{
    if (!path.empty() && path[0] == u'\\')
        return false;
    if (!IsStorableName(path))
        return false;
    std::size_t component = 0;
    // The count restarts at each backslash, so the limit holds for each component and not for the
    // whole path: two components of 255 units pass, one of 256 fails. Doubled or trailing
    // backslashes are accepted here and left to CleanPath.
    for (char16_t c : path) {
        component = c == u'\\' ? 0 : component + 1;
        if (component > MAX_KEY_NAME)
            return false;
    }
    return true;
}

bool IsValidValueName(std::u16string_view name)
{
    return name.size() <= MAX_VALUE_NAME && IsStorableName(name);
}

// Puts a cleaned sub-key path below `base` with no stray separator at either end: an empty base
// gives `sub` alone, and an empty `sub` gives the base itself. That is how a null or empty sub-key
// comes to mean the key of the handle.
std::u16string JoinPath(const std::u16string& base, std::u16string_view sub)
{
    const std::u16string clean = RegistryDetail::CleanPath(sub);
    if (base.empty())
        return clean;
    return clean.empty() ? base : base + u"\\" + clean;
}

// A handle is stale when this process deleted its key or when the key is no longer in the hive, as
// after a deletion by another process. The flag is needed besides the lookup: if the key is
// created again under the same path, old handles stay stale. Call it with the hive's mutex held.
bool IsStale(const OpenKey& open, const RegistryHive& hive)
{
    return !open.root && (open.deleted || !hive.KeyExists(open.path));
}

// The types whose data is text and is converted for the A calls. Data of other types passes
// through both forms byte for byte.
bool IsStringType(std::uint32_t type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// The stored UTF-16 units of a text as Windows-1252 bytes, one per unit.
std::string AnsiBytes(const std::vector<std::uint8_t>& data)
{
    // An odd last byte is no whole unit and is dropped by the division. The low byte comes first:
    // the bytes AC 20 make the unit 20AC, the euro sign, which is the single byte 80 in
    // Windows-1252.
    std::u16string units(data.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    return NarrowToAnsi(units);
}

// Windows-1252 bytes as the UTF-16LE units to store.
std::vector<std::uint8_t> UnitsOfAnsi(const std::uint8_t* data, std::uint32_t size)
{
    // The view takes the given size instead of stopping at a null, so the nulls between the
    // strings of a REG_MULTI_SZ survive.
    const std::u16string wide = WidenAnsi(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(wide.size() * 2);
    for (char16_t c : wide) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return bytes;
}

// Hands out type, data and size, each optional, except that data needs a size. `*size` is the
// buffer's room in bytes on entry and the value's length on return. With null data only the length
// is reported, so callers can ask first and allocate afterwards. A stored text of 8 bytes, `abc`
// and its null, counts as 8 for the W calls and 4 for the A calls.
LSTATUS GiveValue(const RegistryValue& value, bool narrow, std::uint32_t* type, std::uint8_t* data,
                  std::uint32_t* size)
{
    std::string converted;
    const std::uint8_t* bytes = value.data.data();
    std::size_t length = value.data.size();
    if (narrow && IsStringType(value.type)) {
        converted = AnsiBytes(value.data);
        bytes = reinterpret_cast<const std::uint8_t*>(converted.data());
        length = converted.size();
    }
    if (type != nullptr)
        *type = value.type;
    if (data != nullptr) {
        if (size == nullptr)
            return EINVAL;
        // Too small a buffer is left untouched, but the caller learns the length needed, and the
        // type has been set already.
        if (*size < length) {
            *size = static_cast<std::uint32_t>(length);
            return ERANGE;
        }
        // An empty value may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (length != 0)
            std::memcpy(data, bytes, length);
    }
    if (size != nullptr)
        *size = static_cast<std::uint32_t>(length);
    return 0;
}

// Copies a name and its null into a buffer of `*length` characters.
template <class Char>
LSTATUS GiveName(const std::u16string& name, Char* buffer, std::uint32_t* length)
{
    // Unlike the data of a value, a name has no way to ask for its size: both pointers are
    // required.
    if (buffer == nullptr || length == nullptr)
        return EINVAL;
    std::basic_string<Char> text;
    if constexpr (sizeof(Char) == 1)
        text = NarrowToAnsi(name);
    else
        text = name;
    // On entry the length counts the null, on return it does not: `Run` needs at least 4 and
    // reports 3. When the buffer is too small the length is left as it was.
    if (*length < text.size() + 1)
        return ERANGE;
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(Char));
    *length = static_cast<std::uint32_t>(text.size());
    return 0;
}

// The key `open` stands for in the hive as it is now (an empty reference
// when it is not there), looked up once per generation of the hive. With
// the hive's mutex held.
RegistryHive::KeyRef KeyOf(const OpenKey& open, const RegistryDetail::HiveFile& file)
{
    // A root keeps nothing, since its hive file may be another one at the next call and a kept
    // reference would belong to the old one.
    if (open.file == nullptr)
        return file.Hive().FindKey(open.path);
    // The kept reference holds only for the generation it was found in; once the hive's generation
    // differs, the key is looked up again. A failed lookup is kept as well, as an empty reference.
    if (open.foundIn != file.Generation()) {
        open.found = file.Hive().FindKey(open.path);
        open.foundIn = file.Generation();
    }
    return open.found;
}

// Runs `read` (open key, hive, the key in the hive) on the hive of `key`
// as recent as HiveFile::RefreshRecent vouches for. `read` answers ENOENT
// or ENODATA for what it did not find; that answer becomes ESTALE when the
// key itself is gone.
template <class Read>
LSTATUS ReadKey(HKEY key, REGSAM needed, Read&& read) noexcept
{
    try {
        OpenKeyPtr open;
        if (const LSTATUS resolved = Resolve(key, open); resolved != 0)
            return resolved;
        // Each bit of `needed` must have been granted when the handle was opened; a partial match
        // is refused.
        if ((open->access & needed) != needed)
            return EACCES;
        // An early answer that spares the lock and the refresh. The flag is atomic because it is
        // read here without the table's mutex, under which MarkDeleted sets it. A deletion just
        // after this test is still noticed, as the key is then gone from the hive.
        if (open->deleted)
            return ESTALE;
        RegistryDetail::HiveFile& file = FileOf(*open);
        std::lock_guard<std::mutex> lock(file.Mutex());
        if (const int refreshed = file.RefreshRecent(); refreshed != 0)
            return refreshed;
        const LSTATUS status = read(*open, file.Hive(), KeyOf(*open, file));
        // Staleness is looked into only after a miss, so a successful read pays for no extra
        // lookup. ERANGE and other answers pass unchanged.
        if ((status == ENOENT || status == ENODATA) && IsStale(*open, file.Hive()))
            return ESTALE;
        return status;
    } catch (...) {
        return ENOMEM;
    }
}

// Runs `change` on the hive of `key` under its locks (see HiveFile::Update),
// and writes the hive when `change` says it changed it.
template <class Change>
LSTATUS ChangeKey(HKEY key, REGSAM needed, Change&& change) noexcept
{
    try {
        OpenKeyPtr open;
        if (const LSTATUS resolved = Resolve(key, open); resolved != 0)
            return resolved;
        if ((open->access & needed) != needed)
            return EACCES;
        RegistryDetail::HiveFile& file = FileOf(*open);
        std::lock_guard<std::mutex> lock(file.Mutex());
        // The staleness test runs inside the update, on the very hive about to be changed; tested
        // earlier, the key could be deleted by another process before the change is made.
        return file.Update(HiveMode(open->hive), [&](RegistryHive& hive, bool& changed) {
            if (IsStale(*open, hive))
                return ESTALE;
            return change(*open, hive, changed);
        });
    } catch (...) {
        return ENOMEM;
    }
}

// Opens `subKey` below `key`, or creates it when `create` is set. `*result` is written only on
// success. The new handle keeps the requested access, which later calls test against what they
// need. Nonzero options are refused.
LSTATUS OpenOrCreate(HKEY key, std::u16string_view subKey, std::uint32_t options, REGSAM access, HKEY* result,
                     bool create, std::uint32_t* disposition) noexcept
{
    if (result == nullptr || options != 0 || !IsValidKeyPath(subKey))
        return EINVAL;
    try {
        OpenKeyPtr base;
        if (const LSTATUS resolved = Resolve(key, base); resolved != 0)
            return resolved;
        const std::u16string target = JoinPath(base->path, subKey);
        RegistryDetail::HiveFile& file = FileOf(*base);
        std::lock_guard<std::mutex> lock(file.Mutex());
        if (const int refreshed = file.Refresh(); refreshed != 0)
            return refreshed;
        if (IsStale(*base, file.Hive()))
            return ESTALE;
        bool created = false;
        // An existing key is opened without an update of the hive, and KEY_CREATE_SUB_KEY is asked
        // of the base only when there is something to create.
        if (!file.Hive().KeyExists(target)) {
            if (!create)
                return ENOENT;
            if ((base->access & KEY_CREATE_SUB_KEY) == 0)
                return EACCES;
            const int updated = file.Update(HiveMode(base->hive), [&](RegistryHive& hive, bool& changed) {
                if (IsStale(*base, hive))
                    return ESTALE;
                // Looked up a second time because another process may have created the key since
                // the refresh. `created` then stays false, nothing is written, and the caller is
                // told REG_OPENED_EXISTING_KEY.
                if (!hive.KeyExists(target)) {
                    changed = created = true;
                    hive.CreateKey(target);
                }
                return 0;
            });
            if (updated != 0)
                return updated;
        }
        *result = NewHandle(std::make_shared<OpenKey>(base->hive, target, access, false, &file));
        if (disposition != nullptr)
            *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return 0;
    } catch (...) {
        return ENOMEM;
    }
}

// Setting a value to the type and data it already has succeeds without writing the hive file. The
// name is checked first, so one the file cannot keep gives EINVAL before the handle is even
// resolved.
LSTATUS SetValue(HKEY key, std::u16string_view name, RegistryValue value) noexcept
{
    if (!IsValidValueName(name))
        return EINVAL;
    return ChangeKey(key, KEY_SET_VALUE, [&](const OpenKey& open, RegistryHive& hive, bool& changed) {
        const RegistryValue* old = hive.FindValue(open.path, name);
        if (old == nullptr || !(*old == value)) {
            changed = true;
            hive.SetValue(open.path, name, value);
        }
        return 0;
    });
}

LSTATUS QueryValue(HKEY key, std::u16string_view name, bool narrow, std::uint32_t* type, std::uint8_t* data,
                   std::uint32_t* size) noexcept
{
    // Works from the reference KeyOf supplies, so repeated queries through one handle skip the
    // path lookup while the hive's generation stays the same.
    return ReadKey(key, KEY_QUERY_VALUE, [&](const OpenKey&, const RegistryHive& hive, RegistryHive::KeyRef found) {
        const RegistryValue* value = hive.FindValue(found, name);
        return value != nullptr ? GiveValue(*value, narrow, type, data, size) : ENOENT;
    });
}

template <class Char>
LSTATUS EnumValue(HKEY key, std::uint32_t index, Char* name, std::uint32_t* nameLength, std::uint32_t* type,
                  std::uint8_t* data, std::uint32_t* size) noexcept
{
    return ReadKey(key, KEY_QUERY_VALUE, [&](const OpenKey& open, const RegistryHive& hive, auto) {
        std::u16string valueName;
        RegistryValue value;
        if (!hive.ValueAt(open.path, index, valueName, value))
            return ENODATA;
        // The name is given before the data, so if the data then fails with ERANGE, `*nameLength`
        // has already been overwritten. Callers must reset it before retrying: after `Run` it
        // holds 3, and the same call again would fail on the name, which needs 4.
        if (const LSTATUS given = GiveName(valueName, name, nameLength); given != 0)
            return given;
        // The character type of the name buffer also decides whether text data is narrowed.
        return GiveValue(value, sizeof(Char) == 1, type, data, size);
    });
}

template <class Char>
LSTATUS EnumKey(HKEY key, std::uint32_t index, Char* name, std::uint32_t* nameLength) noexcept
{
    return ReadKey(key, KEY_ENUMERATE_SUB_KEYS, [&](const OpenKey& open, const RegistryHive& hive, auto) {
        // The list of names is built anew for each index, so a walk over n sub-keys builds it n
        // times. The walk starts at 0 and ends with ENODATA.
        const std::vector<std::u16string> names = hive.SubKeys(open.path);
        if (index >= names.size())
            return ENODATA;
        return GiveName(names[index], name, nameLength);
    });
}

// A missing value gives ENOENT and leaves `changed` false, so the hive is not written.
LSTATUS DeleteValue(HKEY key, std::u16string_view name) noexcept
{
    return ChangeKey(key, KEY_SET_VALUE, [&](const OpenKey& open, RegistryHive& hive, bool& changed) {
        if (hive.FindValue(open.path, name) == nullptr)
            return ENOENT;
        changed = true;
        hive.DeleteValue(open.path, name);
        return 0;
    });
}

// Deletes one key without sub-keys; a tree has to be removed from its leaves up, or ENOTEMPTY is
// returned. An empty `subKey` deletes the key the handle itself stands for.
LSTATUS DeleteKey(HKEY key, std::u16string_view subKey) noexcept
{
    if (!IsValidKeyPath(subKey))
        return EINVAL;
    try {
        OpenKeyPtr base;
        if (const LSTATUS resolved = Resolve(key, base); resolved != 0)
            return resolved;
        const std::u16string target = JoinPath(base->path, subKey);
        // The cleaned path is tested, so a spelling that comes down to nothing cannot slip past
        // and delete a predefined root.
        if (base->root && RegistryDetail::CleanPath(subKey).empty())
            return EACCES;
        RegistryDetail::HiveFile& file = FileOf(*base);
        std::lock_guard<std::mutex> lock(file.Mutex());
        const int updated = file.Update(HiveMode(base->hive), [&](RegistryHive& hive, bool& changed) {
            if (IsStale(*base, hive))
                return ESTALE;
            if (!hive.KeyExists(target))
                return ENOENT;
            if (!hive.SubKeys(target).empty())
                return ENOTEMPTY;
            changed = true;
            hive.DeleteKey(target);
            return 0;
        });
        // Handles are marked only after the update has succeeded, and with the hive's mutex still
        // held. No other thread can therefore recreate the key in between and have its new handle
        // marked as deleted.
        if (updated == 0)
            MarkDeleted(base->hive, target);
        return updated;
    } catch (...) {
        return ENOMEM;
    }
}

// A null text becomes an empty one, which names the handle's own key or its unnamed value. This
// overload returns an owned string, because the conversion makes new text; callers pass it on as a
// view within the same expression, so it outlives the call.
std::u16string WideOf(const char* text)
{
    return text != nullptr ? WidenAnsi(text) : std::u16string();
}

// A view of the caller's own text, with nothing allocated; this is why most W calls need no try
// block.
std::u16string_view WideOf(const char16_t* text)
{
    return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

} // namespace RegistryCallsDetail

namespace RCD = RegistryCallsDetail;

LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, std::uint32_t options, REGSAM access, HKEY* result) noexcept
{
    // The conversion to UTF-16 happens here, outside the helper's own try block, and may throw;
    // uncaught in a noexcept function, that would end the process.
    try {
        return RCD::OpenOrCreate(key, RCD::WideOf(subKey), options, access, result, false, nullptr);
    } catch (...) {
        return ENOMEM;
    }
}

LSTATUS RegOpenKeyExW(HKEY key, const char16_t* subKey, std::uint32_t options, REGSAM access,
                      HKEY* result) noexcept
{
    return RCD::OpenOrCreate(key, RCD::WideOf(subKey), options, access, result, false, nullptr);
}

LSTATUS RegCreateKeyExA(HKEY key, const char* subKey, std::uint32_t options, REGSAM access, HKEY* result,
                        std::uint32_t* disposition) noexcept
{
    try {
        return RCD::OpenOrCreate(key, RCD::WideOf(subKey), options, access, result, true, disposition);
    } catch (...) {
        return ENOMEM;
    }
}

LSTATUS RegCreateKeyExW(HKEY key, const char16_t* subKey, std::uint32_t options, REGSAM access, HKEY* result,
                        std::uint32_t* disposition) noexcept
{
    return RCD::OpenOrCreate(key, RCD::WideOf(subKey), options, access, result, true, disposition);
}

LSTATUS RegCloseKey(HKEY key) noexcept
{
    // Closing a predefined root succeeds and does nothing, even for the two that Resolve does not
    // serve.
    switch (key) {
    case HKEY_CLASSES_ROOT:
    case HKEY_CURRENT_USER:
    case HKEY_LOCAL_MACHINE:
    case HKEY_USERS:
    case HKEY_PERFORMANCE_DATA:
    case HKEY_CURRENT_CONFIG:
        return 0;
    default:
        break;
    }
    RCD::HandleTable& table = RCD::Handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    // Removes the table's reference only; the hive is not touched. A second close of the same
    // handle gives EBADF.
    return table.keys.erase(static_cast<std::uintptr_t>(key)) != 0 ? 0 : EBADF;
}

LSTATUS RegSetValueExA(HKEY key, const char* name, std::uint32_t type, const std::uint8_t* data,
                       std::uint32_t size) noexcept
{
    // Null data is accepted with a size of zero, which stores an empty value.
    if (data == nullptr && size != 0)
        return EINVAL;
    try {
        RegistryValue value;
        value.type = type;
        // Text is stored as UTF-16 whichever form set it, so both forms can read it back: `ab`
        // with its null comes in as 3 bytes and is stored as 6. No null is added if the caller's
        // size leaves it out.
        if (RCD::IsStringType(type))
            value.data = RCD::UnitsOfAnsi(data, size);
        else if (size != 0)
            value.data.assign(data, data + size);
        return RCD::SetValue(key, RCD::WideOf(name), std::move(value));
    } catch (...) {
        return ENOMEM;
    }
}

LSTATUS RegSetValueExW(HKEY key, const char16_t* name, std::uint32_t type, const std::uint8_t* data,
                       std::uint32_t size) noexcept
{
    if (data == nullptr && size != 0)
        return EINVAL;
    try {
        RegistryValue value;
        value.type = type;
        // Data is stored exactly as given, text included; the size counts bytes, not characters.
        if (size != 0)
            value.data.assign(data, data + size);
        return RCD::SetValue(key, RCD::WideOf(name), std::move(value));
    } catch (...) {
        return ENOMEM;
    }
}

LSTATUS RegQueryValueExA(HKEY key, const char* name, std::uint32_t* type, std::uint8_t* data,
                         std::uint32_t* size) noexcept
{
    try {
        return RCD::QueryValue(key, RCD::WideOf(name), true, type, data, size);
    } catch (...) {
        return ENOMEM;
    }
}

LSTATUS RegQueryValueExW(HKEY key, const char16_t* name, std::uint32_t* type, std::uint8_t* data,
                         std::uint32_t* size) noexcept
{
    return RCD::QueryValue(key, RCD::WideOf(name), false, type, data, size);
}

LSTATUS RegEnumValueA(HKEY key, std::uint32_t index, char* name, std::uint32_t* nameLength, std::uint32_t* type,
                      std::uint8_t* data, std::uint32_t* size) noexcept
{
    return RCD::EnumValue(key, index, name, nameLength, type, data, size);
}

LSTATUS RegEnumValueW(HKEY key, std::uint32_t index, char16_t* name, std::uint32_t* nameLength,
                      std::uint32_t* type, std::uint8_t* data, std::uint32_t* size) noexcept
{
    return RCD::EnumValue(key, index, name, nameLength, type, data, size);
}

LSTATUS RegEnumKeyExA(HKEY key, std::uint32_t index, char* name, std::uint32_t* nameLength) noexcept
{
    return RCD::EnumKey(key, index, name, nameLength);
}

LSTATUS RegEnumKeyExW(HKEY key, std::uint32_t index, char16_t* name, std::uint32_t* nameLength) noexcept
{
    return RCD::EnumKey(key, index, name, nameLength);
}

// Gathers counts and greatest lengths in one read under the hive's mutex, so they agree with one
// another. Each output may be null. Name lengths are in UTF-16 units without the null, so a buffer
// for RegEnumValueW or RegEnumKeyExW needs one more; the data length is in bytes as stored.
LSTATUS RegQueryInfoKeyW(HKEY key, std::uint32_t* subKeys, std::uint32_t* maxSubKeyLength, std::uint32_t* values,
                         std::uint32_t* maxValueNameLength, std::uint32_t* maxValueLength) noexcept
{
    return RCD::ReadKey(key, KEY_QUERY_VALUE, [&](const RCD::OpenKey& open, const RegistryHive& hive, auto) {
        // A missing key must be told apart from one that is merely empty. ReadKey turns this
        // ENOENT into ESTALE. A root is exempt, as it is never stale.
        if (!open.root && !hive.KeyExists(open.path))
            return ENOENT;
        const std::vector<std::u16string> keys = hive.SubKeys(open.path);
        std::size_t longestKey = 0;
        for (const std::u16string& name : keys)
            longestKey = std::max(longestKey, name.size());
        std::size_t count = 0;
        std::size_t longestName = 0;
        std::size_t longestData = 0;
        std::u16string name;
        RegistryValue value;
        // Stops at the first index without a value, which leaves `count` as the number of values.
        for (; hive.ValueAt(open.path, count, name, value); ++count) {
            longestName = std::max(longestName, name.size());
            longestData = std::max(longestData, value.data.size());
        }
        if (subKeys != nullptr)
            *subKeys = static_cast<std::uint32_t>(keys.size());
        if (maxSubKeyLength != nullptr)
            *maxSubKeyLength = static_cast<std::uint32_t>(longestKey);
        if (values != nullptr)
            *values = static_cast<std::uint32_t>(count);
        if (maxValueNameLength != nullptr)
            *maxValueNameLength = static_cast<std::uint32_t>(longestName);
        if (maxValueLength != nullptr)
            *maxValueLength = static_cast<std::uint32_t>(longestData);
        return 0;
    });
}

LSTATUS RegDeleteValueA(HKEY key, const char* name) noexcept
{
    try {
        return RCD::DeleteValue(key, RCD::WideOf(name));
    } catch (...) {
        return ENOMEM;
    }
}

LSTATUS RegDeleteValueW(HKEY key, const char16_t* name) noexcept
{
    return RCD::DeleteValue(key, RCD::WideOf(name));
}

LSTATUS RegDeleteKeyA(HKEY key, const char* subKey) noexcept
{
    try {
        return RCD::DeleteKey(key, RCD::WideOf(subKey));
    } catch (...) {
        return ENOMEM;
    }
}

LSTATUS RegDeleteKeyW(HKEY key, const char16_t* subKey) noexcept
{
    return RCD::DeleteKey(key, RCD::WideOf(subKey));
}

} // namespace Platform
