#pragma once
// The process-wide table of the indexer's system fields, built once on
// first use (thread-safe) and read-only afterwards, so no static
// initialiser of another library can see it half-built.

#include <Tolvan/CustomField.h>

#include <array>
#include <map>
#include <string>

namespace Tolvan::Detail {

struct SystemFieldEntry {
    CustomField::SYSTEM_FIELD_ID id;
    std::string name;
    std::uint8_t type;
    bool canBeMergedWithLexicon;
};

class SystemFieldTable {
public:
    static const SystemFieldTable& Get();

    // In identifier order.
    const std::array<SystemFieldEntry, CustomField::SYSTEM_FIELD_COUNT>& Entries() const { return m_Entries; }
    // Null outside the table.
    const SystemFieldEntry* Find(CustomField::SYSTEM_FIELD_ID id) const;
    const SystemFieldEntry* Find(const std::string& name) const;

private:
    SystemFieldTable();

    std::array<SystemFieldEntry, CustomField::SYSTEM_FIELD_COUNT> m_Entries;
    std::map<std::string, const SystemFieldEntry*> m_ByName;
};

} // namespace Tolvan::Detail
