/*
 * Keeps one process-wide registry of character maps, keyed by charset, created on first use with
 * the ISO-8859-1 map already in it. Further maps are parsed from a stream or a file and added
 * under the registry's own lock, which lookups take too. Creation is guarded by a separate static
 * lock, so the two never need to be held for the same purpose.
 */
#include <VorskCharset/VorskUnicodeConverterMappings.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace VorskCharset {

namespace {

// The built-in look-alike map of ISO-8859-1. U+2013 and U+203D are listed
// twice; by the map's rule they take "--" and "!".
constexpr const char* BUILT_IN_MAP_TEXT =
    "0020 : 00A0 200B 3000 FEFF 2000 200A\r\n"
    "0021 : 01C3 203C 203D 2762\r\n"
    "0022 : 0093 0094 201C 201D 02BA 2033 3003 2039 203A\r\n"
    "0027 : 0092 2018 2019 02B9 02BC 02C8 2032\r\n"
    "002A : 066D 2217 2731\r\n"
    "002C : 060C 201A 3001\r\n"
    "002D : 2010 2011 2012 2013 2212\r\n"
    "002D 002D : 0096 2013\r\n"
    "002D 002D 002D : 0097 2014\r\n"
    "003A : 0589 2236\r\n"
    "003B : 037E 061B\r\n"
    "003F : 203D 2048 2049\r\n"
    "004F 0045 : 0152\r\n"
    "006F 0065 : 0153\r\n"
    "0028 0054 004D 0029 : 2122\r\n"
    "00B7 : 2022\r\n"
    "002E 002E 002E : 2026\r\n"
    "002C 002C : 201E\r\n"
    "005E : 02C6\r\n"
    "0066 0069 : FB01\r\n"
    "0066 006C : FB02\r\n";

} // namespace

std::atomic<UnicodeConverterMappings*> UnicodeConverterMappings::ms_pInstance{nullptr};
VorskThread::CriticalSection UnicodeConverterMappings::ms_Lock(4000);

// Frees the registry when the library unloads.
struct UnicodeConverterMappingsOwner {
    ~UnicodeConverterMappingsOwner() { delete UnicodeConverterMappings::ms_pInstance.exchange(nullptr); }
};

namespace {
// Defined after the pointer and its lock, so it is destroyed before them and the registry goes
// while both still exist.
UnicodeConverterMappingsOwner g_Owner;
} // namespace

UnicodeConverterMappings::UnicodeConverterMappings() : m_Lock(4000)
{
    std::istringstream builtIn(BUILT_IN_MAP_TEXT);
    m_Mappings.emplace(Vorsk::CHARSET_ISO_8859_1, UnicodeConverter(builtIn));
}

UnicodeConverterMappings::~UnicodeConverterMappings() = default;

UnicodeConverterMappings& UnicodeConverterMappings::GetInstance()
{
    UnicodeConverterMappings* instance = ms_pInstance.load(std::memory_order_acquire);
    if (instance == nullptr) {
        VorskThread::CriticalSectionLock lock(ms_Lock);
        // Another thread may have created the registry while this one waited for the lock, so the
        // pointer is read again; the lock already orders this read.
        instance = ms_pInstance.load(std::memory_order_relaxed);
        if (instance == nullptr) {
            instance = new UnicodeConverterMappings;
            // Stored only once construction is complete: if the constructor throws, the pointer
            // stays null and the next call tries again.
            ms_pInstance.store(instance, std::memory_order_release);
        }
    }
    return *instance;
}

bool UnicodeConverterMappings::IsCreated()
{
    // Lets a caller test for the registry without creating it, as GetInstance would.
    return ms_pInstance.load(std::memory_order_acquire) != nullptr;
}

const UnicodeConverter& UnicodeConverterMappings::FindMapping(Vorsk::CHARSET charset) const
{
    const UnicodeConverter* map = FindMappingIfLoaded(charset);
    if (map == nullptr)
        throw std::invalid_argument("No character mapping data loaded for this charset");
    return *map;
}

const UnicodeConverter* UnicodeConverterMappings::FindMappingIfLoaded(Vorsk::CHARSET charset) const
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    const auto found = m_Mappings.find(charset);
    // The pointer is used after the lock is released, which relies on entries not being erased or
    // overwritten while the registry lives.
    return found != m_Mappings.end() ? &found->second : nullptr;
}

void UnicodeConverterMappings::LoadCharacterMapping(Vorsk::CHARSET charset, std::istream& input)
{
    // Built outside the lock: loading may throw and may take a while.
    UnicodeConverter map(input);
    VorskThread::CriticalSectionLock lock(m_Lock);
    // emplace leaves an existing entry alone, so the first map for a charset stays, the built-in
    // one included.
    m_Mappings.emplace(charset, std::move(map));
}

void UnicodeConverterMappings::LoadCharacterMapping(Vorsk::CHARSET charset, const std::string& filePath)
{
    std::ifstream file(filePath, std::ios::in | std::ios::binary);
    LoadCharacterMapping(charset, file);
}

const char* UnicodeConverterMappings::BuiltInMapText()
{
    return BUILT_IN_MAP_TEXT;
}

} // namespace VorskCharset
