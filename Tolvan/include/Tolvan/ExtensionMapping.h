#pragma once
// File extensions and content types mapped to extension settings, with
// three settings of the mapping's own: the default settings (extensions the
// table does not hold), the settings of documents without an extension,
// and those of mail-store items.
//
// The instance builds one mapping from its configured document types
// (extensions and content types in lower case, several entries sharing one
// settings object); every information source then holds it read-only, and
// the crawlers and the conversion step ask it for each document's settings.
// Lookups neither lower-case nor trim: keys match exactly.
//
// Stream form, little-endian: the count N of distinct settings objects that
// the entries refer to and N times (u32 identifier, settings record); the
// count of extension entries and each (wide string, identifier) in table
// order; the count of content-type entries and each (narrow string,
// identifier); then for the default, empty and mail-store settings a
// presence byte and, when 1, the settings record. Entries sharing an object
// before writing share one after reading.

#include <Tolvan/TolvanExport.h>
#include <Tolvan/ExtensionSettings.h>

#include <map>
#include <string>

namespace Tolvan {

class TOLVAN_EXPORT ExtensionMapping : public Vorsk::RefCounted {
public:
    using ExtensionTable = std::map<std::u16string, ExtensionSettingsPtr>;
    using ContentTypeTable = std::map<std::string, ExtensionSettingsPtr>;

    // Empty tables, no empty or mail-store settings, and default settings
    // of its own: Retrieve, IgnoreOnError, detect converter, no converter
    // type, no content type, no script.
    ExtensionMapping();
    ExtensionMapping(const ExtensionMapping&) = delete;
    ExtensionMapping& operator=(const ExtensionMapping&) = delete;
    ~ExtensionMapping() override;

    // The settings of a new mapping's own default.
    static ExtensionSettingsPtr NewDefaultSettings();

    // Each keeps an entry already present: adding an extension or content
    // type twice changes nothing. An empty settings pointer, or an
    // `existingExtension` the table does not hold, adds nothing. Each
    // answers whether it added the entry.
    bool AddExtension(const std::u16string& extension, const ExtensionSettingsPtr& settings);
    // Maps `extension` to the settings object of `existingExtension`.
    bool AddExtension(const std::u16string& extension, const std::u16string& existingExtension);
    bool AddContentType(const std::string& contentType, const ExtensionSettingsPtr& settings);
    // Maps `contentType` to the settings object of `extension`.
    bool AddContentType(const std::string& contentType, const std::u16string& extension);

    // Replace the held settings (an empty pointer removes them).
    void DefaultExtensionSettings(const ExtensionSettingsPtr& settings) { m_DefaultSettings = settings; }
    void EmptyExtensionSettings(const ExtensionSettingsPtr& settings) { m_EmptySettings = settings; }
    void ExchangeSettings(const ExtensionSettingsPtr& settings) { m_ExchangeSettings = settings; }

    // The held default settings; empty only after a caller or a stream
    // removed them.
    const ExtensionSettingsPtr& DefaultExtensionSettings() const { return m_DefaultSettings; }
    // The held settings, or, when none are held, a new Ignore object that
    // the mapping does not keep.
    ExtensionSettingsPtr EmptyExtensionSettings() const;
    ExtensionSettingsPtr ExchangeSettings() const;

    const ExtensionTable& GetExtensionTable() const { return m_Extensions; }
    const ContentTypeTable& GetContentTypeTable() const { return m_ContentTypes; }

    // The settings of an extension: for "" and "." the empty settings when
    // held, else the default settings; otherwise the table's entry, else
    // the default settings. Never empty: without default settings the
    // answer is a new object equal to a new mapping's defaults.
    ExtensionSettingsPtr GetExtensionSettings(const std::u16string& extension) const;
    // As above, except that when the extension is not in the table and the
    // candidate (empty or default settings) lets the content type choose,
    // the content type's entry wins when there is one.
    ExtensionSettingsPtr GetExtensionSettings(const std::u16string& extension, const std::string& contentType) const;

    friend TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ExtensionMapping& mapping);
    friend TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ExtensionMapping& mapping);

private:
    static bool IsNoExtension(const std::u16string& extension) { return extension.empty() || extension == u"."; }
    ExtensionSettingsPtr DefaultOrNew() const;

    ExtensionTable m_Extensions;
    ContentTypeTable m_ContentTypes;
    ExtensionSettingsPtr m_DefaultSettings;
    ExtensionSettingsPtr m_EmptySettings;
    ExtensionSettingsPtr m_ExchangeSettings;
};

using ExtensionMappingPtr = Vorsk::SmartPtr<ExtensionMapping>;
using ExtensionMappingConstPtr = Vorsk::SmartPtrToConst<ExtensionMapping>;

// The stream form. The reader builds the new tables and settings aside and
// replaces the mapping's only when the whole form was read; it skips an
// entry whose identifier is not in the settings list.
TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ExtensionMapping& mapping);
TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ExtensionMapping& mapping);

} // namespace Tolvan
