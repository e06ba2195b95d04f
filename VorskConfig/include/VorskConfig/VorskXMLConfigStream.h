#pragma once
// The binary form of one level of a configuration section, as sections
// travel between processes.
//
// Fields, little-endian, wide strings in the binary stream's encoding:
// sequence flag, value-sequence flag (bytes), UniqueID, Path, DefaultPath,
// Type (wide strings), InternalID (u32); the subsection count (u32) and,
// in ID order, each subsection's UniqueID and Type; the value count (u32)
// and, for each name EnumValues lists (inherited values included), the
// name, the text (the value is marked accessed), a rule flag byte and, when
// set, the rule's serialized form (its data type, then its fields).
//
// The reader stores the fields, then creates each subsection (empty; a
// SECTION_CREATED record each) and each value (the entry's rule replacing
// the rule of a value already present) through the section, so InternalID
// ends at the written number plus the entries. It allocates only as bytes
// arrive; a short stream ends in the stream's end-of-data exception, a
// rule type it does not know in InvalidConfigException naming the type,
// with nothing after it read.

#include <VorskConfig/VorskConfigExport.h>
#include <VorskConfig/VorskXMLConfig.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

namespace VorskConfig {

VORSKCONFIG_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const XMLConfig::Section& section);
VORSKCONFIG_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, XMLConfig::Section& section);

} // namespace VorskConfig
