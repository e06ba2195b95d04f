#pragma once
// A source in its transport form: the common settings of any source, and
// the crawler-specific settings as the bytes its own Data wrote. The
// instance hands the crawlers engine this form whatever the source's kind;
// each crawler builds its own source class back from it (the common part,
// then its settings read from Data), so neither the engine nor a crawler
// needs the class that wrote the bytes.
//
// Data rewinds the held bytes and writes all of them, so every call writes
// the same bytes; calls from several threads are serialised. A compact
// source is counted (the engine holds it); it is not copied.

#include <CrawlersEngine/CrawlersEngineExport.h>
#include <CrawlersEngine/InformationSource.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace Tolvan {

class CRAWLERSENGINE_EXPORT CompactInformationSource : public InformationSource {
public:
    // The settings as InformationSource takes them, and no data: the data
    // stream fills it.
    CompactInformationSource(std::uint16_t id, const std::u16string& name, const URIList& startingURIs,
                             std::uint16_t linkedCollectionID, std::uint16_t physicalIndexID,
                             const std::u16string& linkedCollectionName, const std::string& crawlerID,
                             bool summarizeDocuments, bool beautifyDocuments, bool filterDuplicate,
                             bool caseSensitive, bool generateHTML, bool indexMeta, bool indexSecurity,
                             VorskLanguage::Language::StemmingType stemmingType, SourcePriority priority,
                             std::uint32_t crawlingDepth, bool recursive, bool verbose);
    // The common settings of `source` (what InformationSource copies), then
    // the bytes that `source`'s own Data writes.
    explicit CompactInformationSource(const InformationSource& source);
    CompactInformationSource(const CompactInformationSource&) = delete;
    CompactInformationSource& operator=(const CompactInformationSource&) = delete;
    ~CompactInformationSource() override;

    // Writes every byte held, from the first.
    void Data(Vorsk::BinaryStream& stream) const override;

    // The stream that appends to the held bytes; for the source's builder,
    // before the source is shared.
    Vorsk::BinaryStream& DataStream() { return m_DataStream; }

private:
    static constexpr std::uint32_t DATA_CHUNK_SIZE = 1024;

    mutable VorskFile::MemoryBuffer m_DataBuffer{DATA_CHUNK_SIZE};
    Vorsk::BinaryStream m_DataStream{m_DataBuffer};
    // Data moves the buffer's read position.
    mutable std::mutex m_DataLock;
};

using CompactInformationSourcePtr = Vorsk::SmartPtr<CompactInformationSource>;

} // namespace Tolvan
