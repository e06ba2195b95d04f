/*
 * Maps file extensions and content types to settings objects and decides which settings apply to a
 * document. A lookup tries the extension first, then falls back to the empty or default settings,
 * and goes on to the content type only if that fallback permits it. The first entry for a key
 * wins, and several keys may share one settings object. The stream operators keep the sharing
 * between table entries by numbering the objects and letting the entries refer to the numbers.
 */
#include <Tolvan/ExtensionMapping.h>

#include <VorskBase/VorskBinaryStream.h>

#include <map>
#include <vector>

namespace Tolvan {

ExtensionMapping::ExtensionMapping() : m_DefaultSettings(NewDefaultSettings()) {}

ExtensionMapping::~ExtensionMapping() = default;

ExtensionSettingsPtr ExtensionMapping::NewDefaultSettings()
{
    return new ExtensionSettings(ExtensionSettings::Retrieve, ExtensionSettings::IgnoreOnError, true,
                                 ZorvoConvertersNS::CONVERTER_TYPE_NONE, false, VorskCOM::ScriptFile());
}

bool ExtensionMapping::AddExtension(const std::u16string& extension, const ExtensionSettingsPtr& settings)
{
    // A null pointer is refused before the table is touched, so lookups can return an entry
    // without checking it. emplace leaves an existing entry alone: adding the same extension twice
    // returns false and keeps the first settings.
    return settings && m_Extensions.emplace(extension, settings).second;
}

// Makes the new extension share the settings object of the existing one, so a change made through
// one shows through the other. The existing extension must have been added before; otherwise
// nothing is stored and the result is false.
bool ExtensionMapping::AddExtension(const std::u16string& extension, const std::u16string& existingExtension)
{
    const auto existing = m_Extensions.find(existingExtension);
    return existing != m_Extensions.end() && AddExtension(extension, existing->second);
}

bool ExtensionMapping::AddContentType(const std::string& contentType, const ExtensionSettingsPtr& settings)
{
    return settings && m_ContentTypes.emplace(contentType, settings).second;
}

bool ExtensionMapping::AddContentType(const std::string& contentType, const std::u16string& extension)
{
    // The source is the extension table, not the content type table, so the extension has to be
    // registered first.
    const auto existing = m_Extensions.find(extension);
    return existing != m_Extensions.end() && AddContentType(contentType, existing->second);
}

namespace {

// The settings a mapping hands out for documents it has no settings for:
// nothing is retrieved.
ExtensionSettingsPtr NewIgnoreSettings()
{
    return new ExtensionSettings(ExtensionSettings::Ignore, ExtensionSettings::NoActionOnError, false,
                                 ZorvoConvertersNS::CONVERTER_TYPE_NONE, false, VorskCOM::ScriptFile());
}

} // namespace

// An unset value reads as ignoring here, whereas GetExtensionSettings falls back to the default
// settings for the same case. The substitute is a new object on each call and is not stored, so
// changes made to it do not reach the mapping.
ExtensionSettingsPtr ExtensionMapping::EmptyExtensionSettings() const
{
    return m_EmptySettings ? m_EmptySettings : NewIgnoreSettings();
}

ExtensionSettingsPtr ExtensionMapping::ExchangeSettings() const
{
    return m_ExchangeSettings ? m_ExchangeSettings : NewIgnoreSettings();
}

ExtensionSettingsPtr ExtensionMapping::DefaultOrNew() const
{
    // The constructor sets the defaults, but a mapping read from a stream can have none, because
    // they are stored as optional.
    return m_DefaultSettings ? m_DefaultSettings : NewDefaultSettings();
}

ExtensionSettingsPtr ExtensionMapping::GetExtensionSettings(const std::u16string& extension) const
{
    // This test comes before the table search, so an entry stored under a key that counts as no
    // extension is not used by lookups.
    if (IsNoExtension(extension))
        return m_EmptySettings ? m_EmptySettings : DefaultOrNew();
    const auto found = m_Extensions.find(extension);
    return found != m_Extensions.end() ? found->second : DefaultOrNew();
}

ExtensionSettingsPtr ExtensionMapping::GetExtensionSettings(const std::u16string& extension,
                                                            const std::string& contentType) const
{
    const bool noExtension = IsNoExtension(extension);
    if (!noExtension) {
        const auto found = m_Extensions.find(extension);
        if (found != m_Extensions.end())
            return found->second;
    }
    // Reached only when the extension gave no entry, so a content type cannot override a
    // registered extension. Example: for an unregistered extension and a registered content type,
    // the default settings are the candidate, and their UseContentType decides whether the content
    // type's entry replaces them.
    ExtensionSettingsPtr candidate = noExtension && m_EmptySettings ? m_EmptySettings : DefaultOrNew();
    if (!candidate->UseContentType())
        return candidate;
    const auto found = m_ContentTypes.find(contentType);
    return found != m_ContentTypes.end() ? found->second : candidate;
}

namespace {

void WriteOptionalSettings(Vorsk::BinaryStream& stream, const ExtensionSettingsPtr& settings)
{
    // The flag goes first so that the reader knows whether settings follow, and a null pointer
    // reads back as null.
    stream << static_cast<bool>(settings);
    if (settings)
        stream << *settings;
}

ExtensionSettingsPtr ReadOptionalSettings(Vorsk::BinaryStream& stream)
{
    bool present;
    stream >> present;
    if (!present)
        return {};
    ExtensionSettingsPtr settings(new ExtensionSettings);
    stream >> *settings;
    return settings;
}

// Reads one table: a count, then (key, identifier) pairs; keys whose
// identifier is not in the settings list are skipped.
template <class Table>
void ReadMappingTable(Vorsk::BinaryStream& stream, const std::map<std::uint32_t, ExtensionSettingsPtr>& settings,
                      Table& table)
{
    std::uint32_t count;
    stream >> count;
    for (std::uint32_t i = 0; i < count; ++i) {
        typename Table::key_type key;
        std::uint32_t identifier;
        stream >> key >> identifier;
        // Key and identifier have both been consumed by now, so skipping an entry leaves the
        // stream at the next one. A repeated key keeps its first settings.
        if (const auto found = settings.find(identifier); found != settings.end())
            table.emplace(std::move(key), found->second);
    }
}

} // namespace

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ExtensionMapping& mapping)
{
    // Identifiers by first appearance, so that each shared object is
    // written once and every entry names it.
    std::map<const ExtensionSettings*, std::uint32_t> identifiers;
    std::vector<const ExtensionSettings*> list;
    const auto identify = [&](const ExtensionSettingsPtr& settings) {
        // The current list length is the next free number, so list[n] is the object numbered n.
        // Objects are compared by address: entries using A, B, A get 0, 1, 0 and the list holds
        // two.
        const auto [entry, added] = identifiers.emplace(settings.Get(), static_cast<std::uint32_t>(list.size()));
        if (added)
            list.push_back(settings.Get());
        return entry->second;
    };
    // Both tables are numbered before anything is written, because the reader needs the full
    // settings list before it can resolve an entry.
    for (const auto& [extension, settings] : mapping.m_Extensions)
        identify(settings);
    for (const auto& [contentType, settings] : mapping.m_ContentTypes)
        identify(settings);

    stream << static_cast<std::uint32_t>(list.size());
    for (std::uint32_t identifier = 0; identifier < list.size(); ++identifier)
        stream << identifier << *list[identifier];
    stream << static_cast<std::uint32_t>(mapping.m_Extensions.size());
    for (const auto& [extension, settings] : mapping.m_Extensions)
        stream << extension << identifiers[settings.Get()];
    stream << static_cast<std::uint32_t>(mapping.m_ContentTypes.size());
    for (const auto& [contentType, settings] : mapping.m_ContentTypes)
        stream << contentType << identifiers[settings.Get()];
    // These three are written in full, outside the numbering. One that shares its object with a
    // table entry reads back as a separate copy.
    WriteOptionalSettings(stream, mapping.m_DefaultSettings);
    WriteOptionalSettings(stream, mapping.m_EmptySettings);
    WriteOptionalSettings(stream, mapping.m_ExchangeSettings);
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ExtensionMapping& mapping)
{
    std::map<std::uint32_t, ExtensionSettingsPtr> settings;
    std::uint32_t count;
    stream >> count;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t identifier;
        ExtensionSettingsPtr read(new ExtensionSettings);
        stream >> identifier >> *read;
        settings.emplace(identifier, read);
    }
    ExtensionMapping::ExtensionTable extensions;
    ExtensionMapping::ContentTypeTable contentTypes;
    ReadMappingTable(stream, settings, extensions);
    ReadMappingTable(stream, settings, contentTypes);
    ExtensionSettingsPtr defaultSettings = ReadOptionalSettings(stream);
    ExtensionSettingsPtr emptySettings = ReadOptionalSettings(stream);
    ExtensionSettingsPtr exchangeSettings = ReadOptionalSettings(stream);

    // The mapping changes only after the last read, so a read that throws part way leaves it as it
    // was.
    mapping.m_Extensions.swap(extensions);
    mapping.m_ContentTypes.swap(contentTypes);
    mapping.m_DefaultSettings = std::move(defaultSettings);
    mapping.m_EmptySettings = std::move(emptySettings);
    mapping.m_ExchangeSettings = std::move(exchangeSettings);
    return stream;
}

} // namespace Tolvan
