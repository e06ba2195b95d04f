#pragma once
// Crawled documents of files, made as a crawler makes them, for what indexes
// folders through the command dispatcher before the file crawler does (kie,
// the indexing benchmark, the tests): the file's address ("file:///" and its
// canonical path), its content as one zlib stream of level 1 (the crawlers'
// form of DocumentData), its size and modification date, an entity tag of
// the caller's, the converter chosen for it (FileTypes.h; by kind: the HTML
// converter for pages, the text converter for text files; indexed by
// reference when the conversion fails), the file's access rights when the
// caller read them (FileRights.h) and the processing flags of a source with
// the default settings: summaries on (unless asked otherwise), contextual
// excerpts, case-sensitive addresses.

#include <CommandDispatcher/AddCommand.h>

#include <KeywordIndexCorpus/FileURI.h>
#include <KeywordIndexCorpus/FolderWalk.h>
#include <KeywordIndexCorpus/IndexCorpus.h>

#include <Tolvan/Document.h>
#include <Tolvan/ExtensionSettings.h>
#include <Tolvan/LoggingFields.h>
#include <Tolvan/SecurityAccess.h>
#include <Tolvan/SourceKey.h>

#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskCore/VorskLogEntry.h>

#include <Platform/Utf8.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace FileDocuments {

// How the documents of a source are processed.
struct SourceSettings {
    Tolvan::SourceKey Key;
    bool Summarize = true;
    VorskLanguage::Language::StemmingType Stemming = Tolvan::Document::DEFAULT_STEMMING;
};

// A file name as a title: its text, each byte of a name that is not UTF-8
// shown as U+FFFD (the address names the bytes).
inline std::u16string FileNameTitle(const std::filesystem::path& name)
{
    std::u16string title = Platform::WidenFileName(name.native());
    for (std::size_t at = 0; at < title.size(); ++at)
        if (Platform::IsFileNameByteAt(title, at))
            title[at] = u'\uFFFD';
    return title;
}

// The converter of a kind of page.
inline ZorvoConvertersNS::CONVERTER_TYPE_ENUM ConverterOfKind(KeywordIndexCorpus::PageKind kind)
{
    return kind == KeywordIndexCorpus::PageKind::HTML ? ZorvoConvertersNS::CONVERTER_TYPE_HTML
                                                      : ZorvoConvertersNS::CONVERTER_TYPE_TXT;
}

// The document of the file at `canonical` (a canonical path) holding
// `content`, modified `modifiedSeconds` after 1970 (UTC), converted by
// `converter`, readable by whom `rights` says (everyone when null).
inline Vorsk::SmartPtr<Tolvan::Document> MakeFileDocument(const std::filesystem::path& canonical,
                                                          ZorvoConvertersNS::CONVERTER_TYPE_ENUM converter,
                                                          const std::string& content, std::int64_t modifiedSeconds,
                                                          const std::string& tag, const SourceSettings& source,
                                                          const Tolvan::SecurityAccess* rights = nullptr)
{
    const std::u16string uri =
        KeywordIndexCorpus::Detail::CorpusWide(KeywordIndexCorpus::FileURIOfCanonicalPath(canonical));
    const Vorsk::DateTime modified(static_cast<std::int32_t>(modifiedSeconds));
    Vorsk::SmartPtr<Tolvan::Document> document(
        new Tolvan::Document(uri, FileNameTitle(canonical.filename()), modified));
    document->SetSourceKey(source.Key);
    document->OriginalSize(static_cast<std::uint32_t>(content.size()));
    document->ETag(tag);
    document->Summarize(source.Summarize);
    document->GenerateContextualExcerpt(true);
    document->CaseSensitive(true);
    document->StemmingType(source.Stemming);
    if (rights != nullptr)
        document->DocumentSecurity(*rights);
    document->SetExtensionSettings(Tolvan::ExtensionSettings(Tolvan::ExtensionSettings::Retrieve,
                                                             Tolvan::ExtensionSettings::ReferenceOnError, false,
                                                             converter, false, VorskCOM::ScriptFile()));
    VorskCompression::ZLib compressor(1, 8, 15);
    {
        VorskCompression::OCompressedBufferT<unsigned int> compressed(&document->DocumentData(), &compressor, 65536);
        compressed.Put(content.data(), static_cast<std::uint32_t>(content.size()));
        compressed.EndRun();
    }
    document->DocumentData().ClearEnd();
    return document;
}

inline Vorsk::SmartPtr<Tolvan::Document> MakeFileDocument(const std::filesystem::path& canonical,
                                                          KeywordIndexCorpus::PageKind kind, const std::string& content,
                                                          std::int64_t modifiedSeconds, const std::string& tag,
                                                          const SourceSettings& source)
{
    return MakeFileDocument(canonical, ConverterOfKind(kind), content, modifiedSeconds, tag, source);
}

// The document of the file at `canonical`, read now. Throws
// std::system_error when it cannot be read.
inline Vorsk::SmartPtr<Tolvan::Document> ReadFileDocument(const std::filesystem::path& canonical,
                                                          ZorvoConvertersNS::CONVERTER_TYPE_ENUM converter,
                                                          const std::string& tag, const SourceSettings& source,
                                                          const Tolvan::SecurityAccess* rights = nullptr)
{
    std::int64_t modified = 0;
    const std::string content = KeywordIndexCorpus::Detail::ReadWholeFile(canonical, modified);
    return MakeFileDocument(canonical, converter, content, modified, tag, source, rights);
}

// The document of the file open as `descriptor` (a regular file, reads
// blocking), whose canonical path is `canonical`, read now from that one
// descriptor. Throws std::system_error when it cannot be read.
inline Vorsk::SmartPtr<Tolvan::Document> ReadOpenFileDocument(const std::filesystem::path& canonical, int descriptor,
                                                              ZorvoConvertersNS::CONVERTER_TYPE_ENUM converter,
                                                              const std::string& tag, const SourceSettings& source,
                                                              const Tolvan::SecurityAccess* rights = nullptr)
{
    std::int64_t modified = 0;
    const std::string content = KeywordIndexCorpus::Detail::ReadOpenFile(descriptor, canonical.string(), modified);
    return MakeFileDocument(canonical, converter, content, modified, tag, source, rights);
}

inline Vorsk::SmartPtr<Tolvan::Document> ReadFileDocument(const std::filesystem::path& canonical,
                                                          KeywordIndexCorpus::PageKind kind, const std::string& tag,
                                                          const SourceSettings& source)
{
    return ReadFileDocument(canonical, ConverterOfKind(kind), tag, source);
}

// A crawler's add command of `document`, whose log entry (bound to `log`)
// names its address.
inline Tolvan::AddCommandPtr MakeAddCommand(const Vorsk::SmartPtr<Tolvan::Document>& document,
                                            const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log)
{
    const Tolvan::LogEntryPtr entry(new Vorsk::LogEntry(log));
    entry->SetField(Tolvan::LoggingFields::FIELD_CRAWLER_URI, document->URI());
    return Tolvan::AddCommandPtr(new Tolvan::AddCommand(document->GetSourceKey(), document->URI(),
                                                        document->CaseSensitive(), document, document->Title(), 0,
                                                        entry));
}

} // namespace FileDocuments
