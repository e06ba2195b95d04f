#pragma once
// The process-wide registry of look-alike maps, one per charset. It holds
// a built-in map for ISO-8859-1 (28591) and loads further maps from map
// text. A charset's map is never replaced once loaded, so a map handed out
// stays valid while the registry exists (until the library unloads).

#include <VorskCharset/VorskCharsetExport.h>
#include <VorskCharset/VorskCharsetID.h>
#include <VorskCharset/VorskUnicodeConverter.h>
#include <VorskMem/VorskCriticalSection.h>

#include <atomic>
#include <iosfwd>
#include <map>
#include <string>

namespace VorskCharset {

class VORSKCHARSET_EXPORT UnicodeConverterMappings {
public:
    // The registry, created with its built-in map on the first call.
    static UnicodeConverterMappings& GetInstance();
    static bool IsCreated();

    // The map of a charset; without one it throws
    // std::invalid_argument("No character mapping data loaded for this charset").
    const UnicodeConverter& FindMapping(Vorsk::CHARSET charset) const;
    // The map of a charset, or null: the form the converters use, since a
    // conversion must not fail.
    const UnicodeConverter* FindMappingIfLoaded(Vorsk::CHARSET charset) const;

    // Loads map text for a charset; a charset that has a map keeps it. A
    // failed stream, or a file that cannot be opened, throws
    // std::invalid_argument("Could not load character map.").
    void LoadCharacterMapping(Vorsk::CHARSET charset, std::istream& input);
    void LoadCharacterMapping(Vorsk::CHARSET charset, const std::string& filePath);

    // The map text of the built-in ISO-8859-1 map.
    static const char* BuiltInMapText();

    UnicodeConverterMappings(const UnicodeConverterMappings&) = delete;
    UnicodeConverterMappings& operator=(const UnicodeConverterMappings&) = delete;

private:
    UnicodeConverterMappings();
    ~UnicodeConverterMappings();
    friend struct UnicodeConverterMappingsOwner;

    mutable VorskThread::CriticalSection m_Lock;
    std::map<Vorsk::CHARSET, UnicodeConverter> m_Mappings;

    static std::atomic<UnicodeConverterMappings*> ms_pInstance;
    static VorskThread::CriticalSection ms_Lock;
};

} // namespace VorskCharset
