#pragma once
// The second half of DocumentInfo::ExtractOLEFields: the property maps of
// the OLE storage reader copied into a record. Apart so that tests can
// hand it values the reader never delivers (an empty text, a value that
// refuses to become text).

#include <ZorvoConverters/ZorvoConvertersExport.h>

#include <VorskFile/VorskOLEPropertyStorage.h>

namespace ZorvoConvertersNS {

class DocumentInfo;

// Title and author (ids 0 and 1) as text, ids 2 to 27 into their named
// fields with their types, in id order, then the named properties in map
// order through DocumentInfo::Field. A value that cannot become text skips
// its property.
ZORVOCONVERTERS_EXPORT void CopyOLEProperties(DocumentInfo& info,
                                              const VorskFile::OLE::PropertyStorage::PropertyMap& known,
                                              const VorskFile::OLE::PropertyStorage::NamedPropertyMap& named);

} // namespace ZorvoConvertersNS
