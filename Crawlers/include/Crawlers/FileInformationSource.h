#pragma once
// A file source: the common source settings under the file crawler's
// identifier ("FILECRAWLER2.0") and three flags of its own, in this order:
//   UseIndexContentFlag     files marked as not to be content-indexed are
//                           excluded (no POSIX file carries that mark, so on
//                           this platform the flag excludes nothing)
//   IndexHiddenFiles        hidden files (names starting with '.') are
//                           indexed; when false they are excluded
//   PreserveLastAccessDate  reading a file leaves its last access time alone
//
// The flags travel with the source as its custom data: Data writes them as
// one byte each (0 or 1), nothing else. A file source built from another
// source reads them back from that source's own custom data (its Data), so
// that whatever source object the crawlers engine hands over, a
// FileInformationSource or another source carrying the same custom data,
// gives the same settings. Data that ends early raises the stream's
// end-of-data error; a byte other than 0 reads as true.
//
// A source is a counted object; the crawler keeps its own copy of each
// source it serves, and every refresh command keeps another.

#include <Crawlers/CrawlersExport.h>

#include <CrawlersEngine/InformationSource.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>

namespace Tolvan {

class CRAWLERS_EXPORT FileInformationSource : public InformationSource {
public:
    // The three flags as the custom data carries them.
    struct Flags {
        bool UseIndexContentFlag = false;
        bool IndexHiddenFiles = false;
        bool PreserveLastAccessDate = false;

        bool operator==(const Flags& other) const = default;
    };

    // From the source's fields, under the file crawler's identifier; the
    // base part keeps `caseSensitive` as given.
    FileInformationSource(std::uint16_t id, const std::u16string& name, const URIList& startingURIs,
                          std::uint16_t linkedCollectionID, std::uint16_t physicalIndexID,
                          const std::u16string& linkedCollectionName, bool summarizeDocuments,
                          bool beautifyDocuments, bool filterDuplicate, bool caseSensitive, bool generateHTML,
                          bool indexMeta, bool indexSecurity, bool recursive,
                          VorskLanguage::Language::StemmingType stemmingType, SourcePriority priority,
                          std::uint32_t crawlingDepth, bool useIndexContentFlag, bool indexHiddenFiles,
                          bool preserveLastAccessDate, bool verbose);
    // The base part of `source` as it is (its crawler identifier included),
    // with the flags read from the start of `customData`.
    FileInformationSource(const InformationSource& source, Vorsk::BinaryStream& customData);
    // The base part of `source` with the flags read from what its own Data
    // writes (the transport form of a source: its settings and its custom
    // data). A FileInformationSource thus copies its own flags.
    explicit FileInformationSource(const InformationSource& source);
    FileInformationSource(const InformationSource& source, const Flags& flags);
    FileInformationSource(const FileInformationSource& other);
    FileInformationSource& operator=(const FileInformationSource& other);
    ~FileInformationSource() override;

    // Writes the three flags, one byte each.
    void Data(Vorsk::BinaryStream& stream) const override;

    bool UseIndexContentFlag() const { return m_Flags.UseIndexContentFlag; }
    bool IndexHiddenFiles() const { return m_Flags.IndexHiddenFiles; }
    bool PreserveLastAccessDate() const { return m_Flags.PreserveLastAccessDate; }
    const Flags& GetFlags() const { return m_Flags; }

private:
    Flags m_Flags;
};

using FileInformationSourcePtr = Vorsk::SmartPtr<FileInformationSource>;

} // namespace Tolvan
