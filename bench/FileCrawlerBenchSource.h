/*
 * Builds a file source ready for a crawler: the UTF-8 root path becomes its single starting URI,
 * and the key supplies its source, collection and physical index ids. The source then gets an
 * extension mapping, a catch-all address pattern and a record created in the caller's database.
 */
#pragma once
// The file source of the file crawler's benchmarks: one starting folder,
// every file retrieved, every URI allowed, a status record in `information`.

#include <Crawlers/FileInformationSource.h>

#include <CrawlersEngine/SourceInfoDB.h>
#include <Platform/Utf8.h>
#include <Tolvan/Document.h>
#include <Tolvan/ExtensionMapping.h>
#include <VorskFile/VorskPath.h>
#include <VorskNetworkHelper/VorskURI.h>

#include <string>

inline Tolvan::FileInformationSourcePtr MakeBenchSource(const std::string& root, Tolvan::SourceInfoDB& information,
                                                        const Tolvan::SourceKey& key)
{
    const std::u16string uri =
        VorskNetwork::URI(VorskFile::PathT<char16_t>(Platform::WidenUtf8(root)), true, true).GetUnescapedURI();
    const Tolvan::FileInformationSourcePtr source(new Tolvan::FileInformationSource(
        key.GetSourceID(), u"Bench", {uri}, key.GetCollectionID(), key.GetPhysicalIndexID(), u"Collection", false,
        false, false, true, false, false, false, true, Tolvan::Document::DEFAULT_STEMMING, Tolvan::PRIORITY_NORMAL, 0,
        false, true, false, false));
    const Tolvan::ExtensionMappingPtr mapping(new Tolvan::ExtensionMapping());
    mapping->DefaultExtensionSettings(new Tolvan::ExtensionSettings(
        Tolvan::ExtensionSettings::Retrieve, Tolvan::ExtensionSettings::IgnoreOnError, true,
        ZorvoConvertersNS::CONVERTER_TYPE_NONE, false, VorskCOM::ScriptFile()));
    // Files without an extension share the settings object of the default case, so a change to it
    // affects both.
    mapping->EmptyExtensionSettings(mapping->DefaultExtensionSettings());
    source->SetExtensionMapping(mapping);
    source->AddAddressPattern(u"*", Tolvan::WILDCARD_PATTERN, true);
    // The database stays locked while the record is created and attached; the caller must not
    // expect the lock to be held on return.
    information.LockDB();
    source->SetSourceInfo(information.CreateSourceInfo(key));
    information.UnlockDB();
    return source;
}
