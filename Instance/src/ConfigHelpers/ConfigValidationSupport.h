#pragma once
// What the validators of a configuration share: the mask bits and the
// check of item identifiers.

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <VorskBase/VorskMessageInfo.h>
#include <VorskCore/VorskNumberText.h>

#include <cstdint>
#include <map>
#include <string>

namespace Tolvan::ConfigValidation {

// Each validator runs when (mask & its bits) == its bits; ValidateConfig
// passes ALL.
constexpr std::uint32_t GLOBAL = 0x1;
constexpr std::uint32_t CUSTOM_CONVERTERS = 0x1001;
constexpr std::uint32_t CONVERTERS = 0x2;
constexpr std::uint32_t PHYSICAL_INDEXES = 0x4;
constexpr std::uint32_t MIRRORS = 0x9;
constexpr std::uint32_t SLICES = 0x1C;
constexpr std::uint32_t FORCED_QUERY_RESULTS = 0x2C;
constexpr std::uint32_t COLLECTIONS = 0x4C;
constexpr std::uint32_t FIELD_ALIASES = 0x8C;
constexpr std::uint32_t SOURCES = 0xC4;
constexpr std::uint32_t STARTING_ADDRESSES = 0x8CC;
constexpr std::uint32_t ADDRESS_PATTERNS = 0x1CC;
constexpr std::uint32_t EXTENSION_MAPPINGS = 0x2CC;
constexpr std::uint32_t FIELDS = 0x4CC;
constexpr std::uint32_t ALL = 0xFFFF;

inline bool Runs(std::uint32_t mask, std::uint32_t bits)
{
    return (mask & bits) == bits;
}

// The items of one grouping section by the 16-bit ID the instance reads
// from their identifiers: two identifiers that read as the same number ("3"
// and "03", "65539") would run as one item, and the second one met raises
// message 36. It names the identifier not written in plain decimal when one
// of the two is, else the later one.
class ItemIDs {
public:
    void Add(const std::u16string& identifier)
    {
        const std::uint16_t id = ConfigHelpers::ItemID(identifier);
        const auto [at, added] = m_Seen.emplace(id, identifier);
        if (added)
            return;
        const std::u16string& named = IsPlain(identifier, id) && !IsPlain(at->second, id) ? at->second : identifier;
        throw ConfigHelpers::InvalidConfigException(Vorsk::MakeMessage(
            InstanceMsg::MODULE, InstanceMsg::NAME_ALREADY_USED, ConfigHelpers::MESSAGE_CONTEXT, __LINE__, named));
    }

private:
    static bool IsPlain(const std::u16string& identifier, std::uint16_t id)
    {
        return identifier == Vorsk::NumberText::Decimal(id);
    }

    std::map<std::uint16_t, std::u16string> m_Seen;
};

} // namespace Tolvan::ConfigValidation
