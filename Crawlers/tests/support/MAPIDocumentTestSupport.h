#pragma once
// Shared by the mail-store crawler's tests of documents and refreshes:
// mail-store sources that select every address and map file types, the
// settings of one refresh with its compressing buffer, and readers of what
// the documents carry (decompressed data, attached documents).

#include "MAPICrawlerTestSupport.h"

#include <Crawlers/MAPICrawler.h>
#include <Crawlers/MAPIInformationSource.h>

#include <Tolvan/Document.h>
#include <Tolvan/ExtensionMapping.h>
#include <Tolvan/ExtensionSettings.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskException.h>
#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>

#include <Platform/OleTime.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tolvan::MAPITesting {

inline Platform::FILETIME FileTime(std::int64_t seconds)
{
    return Platform::FileTimeOfUnixSeconds(seconds);
}

inline ExtensionSettingsPtr ActionSettings(ExtensionSettings::ActionEnum action,
                                           ExtensionSettings::ActionOnErrorEnum onError = ExtensionSettings::ReferenceOnError)
{
    return ExtensionSettingsPtr(new ExtensionSettings(action, onError, true, ZorvoConvertersNS::CONVERTER_TYPE_NONE,
                                                      false, VorskCOM::ScriptFile()));
}

// Mail items retrieved; ".txt" retrieved, ".ign" ignored, ".ref" and
// names without an extension kept as references; others retrieved.
inline ExtensionMappingPtr MailMapping()
{
    ExtensionMappingPtr mapping(new ExtensionMapping());
    mapping->ExchangeSettings(ActionSettings(ExtensionSettings::Retrieve));
    mapping->AddExtension(u".txt", ActionSettings(ExtensionSettings::Retrieve));
    mapping->AddExtension(u".ign", ActionSettings(ExtensionSettings::Ignore));
    mapping->AddExtension(u".ref", ActionSettings(ExtensionSettings::Reference));
    mapping->EmptyExtensionSettings(ActionSettings(ExtensionSettings::Reference));
    return mapping;
}

// Mail items and every file type retrieved.
inline ExtensionMappingPtr RetrieveAllMapping()
{
    ExtensionMappingPtr mapping(new ExtensionMapping());
    mapping->ExchangeSettings(ActionSettings(ExtensionSettings::Retrieve));
    return mapping;
}

struct SourceOptions {
    InformationSource::URIList startingURIs{u"mapi://Mailbox/Inbox"};
    std::uint16_t id = 7;
    bool recursive = true;
    bool indexSecurity = false;
    bool verbose = false;
    std::uint32_t crawlingDepth = 0;
};

// A source (2, 3, id) named "Mail" of collection "Mails" that selects every
// mail address and maps file types as MailMapping does.
inline MAPIInformationSourcePtr SelectingSource(const SourceOptions& options = SourceOptions(),
                                                const ExtensionMappingPtr& mapping = MailMapping())
{
    MAPIInformationSourcePtr source(new MAPIInformationSource(
        options.id, u"Mail", options.startingURIs, 3, 2, u"Mails", true, false, true, false, false, true,
        options.indexSecurity, options.recursive, static_cast<VorskLanguage::Language::StemmingType>(0),
        PRIORITY_NORMAL, options.crawlingDepth, options.verbose));
    source->AddAddressPattern(u"mapi://*", WILDCARD_PATTERN, true);
    source->SetExtensionMapping(ExtensionMappingConstPtr(mapping));
    return source;
}

// The settings of one refresh, with a compressor built as a refresh
// command builds it.
class RefreshHarness {
public:
    RefreshHarness() : m_Compressor(1, 6, 15), m_Buffer(nullptr, &m_Compressor, 65536) {}

    MAPICrawler::RefreshSettings Settings(const MAPIInformationSourcePtr& source, bool forceRefresh = false)
    {
        MAPICrawler::RefreshSettings settings;
        MAPICrawler::GetDefaultAccessRights(settings.Security);
        settings.Source = source;
        MAPICrawler::GetSourceCustomFields(*source, settings.CustomFieldTags, settings.CustomFieldNames);
        settings.Compressor = Buffer();
        settings.ForceRefresh = forceRefresh;
        settings.Stop = &stop;
        return settings;
    }

    // The buffer documents are compressed through (a test may give its own).
    virtual MAPICrawler::CompressingBuffer* Buffer() { return &m_Buffer; }
    virtual ~RefreshHarness() = default;

    std::atomic<bool> stop{false};

protected:
    VorskCompression::ZLib m_Compressor;

private:
    MAPICrawler::CompressingBuffer m_Buffer;
};

// The bytes a document's data decompresses to.
inline std::string Decompressed(Document& document)
{
    VorskCompression::ZLib decompressor(1, 6, 15);
    Vorsk::BinaryStreamBuf& data = document.DocumentData();
    data.SeekG(0);
    VorskCompression::ICompressedBuffer input(&data, &decompressor, 65536);
    std::string bytes;
    char block[4096];
    for (;;) {
        const std::uint32_t got = input.Get(block, sizeof(block));
        if (got == 0)
            break;
        bytes.append(block, got);
    }
    return bytes;
}

// The documents a document's AttachmentBuffer holds, in order.
inline std::vector<DocumentPtr> AttachedDocuments(Document& document)
{
    std::vector<DocumentPtr> documents;
    Vorsk::BinaryStreamBuf& buffer = document.AttachmentBuffer();
    buffer.SeekG(0);
    Vorsk::BinaryStream stream(buffer);
    while (buffer.TellG() < buffer.Size()) {
        DocumentPtr attached(new Document());
        stream >> *attached;
        documents.push_back(attached);
    }
    return documents;
}

// UTF-16 text as the bytes a plain-text body holds.
inline std::string Utf16Bytes(const std::u16string& text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

} // namespace Tolvan::MAPITesting
