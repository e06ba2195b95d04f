/*
 * Fills a document record from the properties of an OLE storage. The storage reader delivers two
 * maps, one keyed by numeric id and one by name; CopyOLEProperties turns ids into field names
 * through a table and passes named entries on under their own names. Reading and copying are
 * separate steps, so a read that fails with an OLE exception is still followed by the copy.
 */
#include <ZorvoConverters/ZorvoDocumentInfo.h>

#include "ZorvoOLEFields.h"

#include <VorskFile/VorskOLEExceptions.h>
#include <VorskFile/VorskOLEPropertyStorage.h>
#include <VorskFile/VorskOLEStorage.h>

namespace ZorvoConvertersNS {

namespace {

using OLEProperties = VorskFile::OLE::PropertyStorage;

// The field of each known property, by its id; title and author (ids 0
// and 1) go to the record's own texts instead.
constexpr const char* OLE_FIELD_NAMES[OLEProperties::PROPERTY_COUNT] = {
    nullptr,
    nullptr,
    DocumentInfo::APP_NAME,
    DocumentInfo::CATEGORY,
    DocumentInfo::COMMENTS,
    DocumentInfo::COMPANY,
    DocumentInfo::KEYWORDS,
    DocumentInfo::LAST_AUTHOR,
    DocumentInfo::MANAGER,
    DocumentInfo::PRESENTATION_TARGET,
    DocumentInfo::SUBJECT,
    DocumentInfo::TEMPLATE,
    DocumentInfo::TITLE_OF_PARTS,
    DocumentInfo::BYTE_COUNT,
    DocumentInfo::CHAR_COUNT,
    DocumentInfo::DOC_SECURITY,
    DocumentInfo::HIDDEN_SLIDE_COUNT,
    DocumentInfo::LINE_COUNT,
    DocumentInfo::MMCLIP_COUNT,
    DocumentInfo::NOTE_COUNT,
    DocumentInfo::PAGE_COUNT,
    DocumentInfo::PARAGRAPH_COUNT,
    DocumentInfo::REVISION_NUMBER,
    DocumentInfo::SLIDE_COUNT,
    DocumentInfo::WORD_COUNT,
    DocumentInfo::CREATION_DATE,
    DocumentInfo::LAST_PRINTED_TIME,
    DocumentInfo::MODIFICATION_DATE,
};

// The table is positional: row 13 must hold the field of id 13. Only the ends are checked here, so
// swapping ids between 2 and 26 in the reader would still compile and put values in the wrong
// fields.
static_assert(OLEProperties::TITLE == 0 && OLEProperties::AUTHOR == 1 && OLEProperties::MODIFICATION_DATE == 27,
              "the table above follows the reader's property ids");

} // namespace

void CopyOLEProperties(DocumentInfo& info, const OLEProperties::PropertyMap& known,
                       const OLEProperties::NamedPropertyMap& named)
{
    for (const auto& [id, value] : known) {
        try {
            // The range test in the last branch keeps ids outside the table from indexing it; such
            // properties are dropped silently.
            if (id == OLEProperties::TITLE)
                info.Title(value.AsWString());
            else if (id == OLEProperties::AUTHOR)
                info.Author(value.AsWString());
            else if (id > OLEProperties::AUTHOR && id < OLEProperties::PROPERTY_COUNT)
                info.Field(OLE_FIELD_NAMES[id], value);
        } catch (const Vorsk::Variant::VariantException&) {
            // A value that cannot become text costs only its own property.
        }
    }
    for (const auto& [name, value] : named)
        info.Field(name, value);
}

void DocumentInfo::ExtractOLEFields(const VorskFile::OLE::Storage& storage)
{
    // Both maps live outside the try so that entries stored before a throw outlive it.
    OLEProperties::PropertyMap known;
    OLEProperties::NamedPropertyMap named;
    try {
        storage.Properties(known, named);
    } catch (const VorskFile::OLE::OLEException&) {
        // A damaged document still gives what was read before the damage.
    }
    CopyOLEProperties(*this, known, named);
}

} // namespace ZorvoConvertersNS
