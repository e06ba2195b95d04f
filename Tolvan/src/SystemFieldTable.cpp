/*
 * Fills the table of system fields and looks entries up by identifier or by name. The constructor
 * lists the rows and then indexes them by name, and Get hands out the one shared instance. Lookup
 * by identifier computes the array index directly, so it depends on the order of the rows.
 */
#include "SystemFieldTable.h"

namespace Tolvan::Detail {

// The rows must stay in identifier order with no gap other than 20, because Find uses the position
// and never compares the id stored in the row. A row out of place would be returned for the wrong
// identifier.
SystemFieldTable::SystemFieldTable()
    : m_Entries{{
          {CustomField::SYSURI, "sysuri", CustomFieldValue::TYPE_STRING, true},
          {CustomField::SYSPRINTABLEURI, "sysprintableuri", CustomFieldValue::TYPE_STRING, true},
          {CustomField::SYSCLICKABLEURI, "sysclickableuri", CustomFieldValue::TYPE_STRING, true},
          {CustomField::SYSTITLE, "systitle", CustomFieldValue::TYPE_STRING, true},
          {CustomField::SYSISATTACHMENT, "sysisattachment", CustomFieldValue::TYPE_STRING, false},
          {CustomField::SYSISRECORD, "sysisrecord", CustomFieldValue::TYPE_STRING, false},
          {CustomField::SYSISREFERENCE, "sysisreference", CustomFieldValue::TYPE_STRING, false},
          {CustomField::SYSSITE, "syssite", CustomFieldValue::TYPE_STRING, true},
          {CustomField::SYSFILETYPE, "sysfiletype", CustomFieldValue::TYPE_STRING, true},
          {CustomField::SYSLANGUAGE, "syslanguage", CustomFieldValue::TYPE_STRING, true},
          {CustomField::SYSDATE, "sysdate", CustomFieldValue::TYPE_DATE, false},
          {CustomField::SYSINDEXEDDATE, "sysindexeddate", CustomFieldValue::TYPE_DATE, false},
          {CustomField::SYSSIZE, "syssize", CustomFieldValue::TYPE_LONG, false},
          {CustomField::SYSCOLLECTION, "syscollection", CustomFieldValue::TYPE_STRING, true},
          {CustomField::SYSSOURCE, "syssource", CustomFieldValue::TYPE_STRING, true},
          {CustomField::SYSLINKS, "syslinks", CustomFieldValue::TYPE_STRING, true},
          {CustomField::SYSFILENAME, "sysfilename", CustomFieldValue::TYPE_STRING, true},
          {CustomField::SYSFILEEXTENSION, "sysfileextension", CustomFieldValue::TYPE_STRING, true},
          {CustomField::SYSAUTHOR, "sysauthor", CustomFieldValue::TYPE_STRING, true},
          {CustomField::SYSCONCEPTS, "sysconcepts", CustomFieldValue::TYPE_STRING, true},
          {CustomField::SYSINTERNAL_EMAIL_WITH_ATTACHMENTS, "sysinternal_email_with_attachments",
           CustomFieldValue::TYPE_STRING, true},
          {CustomField::SYSDOCID, "sysdocid", CustomFieldValue::TYPE_UNSIGNED, false},
          {CustomField::SYSEXCERPT, "sysexcerpt", CustomFieldValue::TYPE_STRING, true},
      }}
{
    // The map points into m_Entries of this same object. A copied table would have a map that
    // still points into the original.
    for (const SystemFieldEntry& entry : m_Entries)
        m_ByName.emplace(entry.name, &entry);
}

const SystemFieldTable& SystemFieldTable::Get()
{
    static const SystemFieldTable table;
    return table;
}

const SystemFieldEntry* SystemFieldTable::Find(CustomField::SYSTEM_FIELD_ID id) const
{
    // Identifiers run 0..23 without 20: below 20 the index is the id.
    if (id < 0 || id > CustomField::SYSEXCERPT || id == 20)
        return nullptr;
    // Past the gap each index is one lower: id 19 gives row 19, id 21 gives row 20 and id 23 gives
    // row 22, the last. Id 20 would land on row 19, which belongs to id 19, hence the check above.
    return &m_Entries[id < 20 ? id : id - 1];
}

const SystemFieldEntry* SystemFieldTable::Find(const std::string& name) const
{
    // The match is exact, case included: "sysuri" is found and "SysUri" gives null.
    const auto found = m_ByName.find(name);
    return found != m_ByName.end() ? found->second : nullptr;
}

} // namespace Tolvan::Detail
