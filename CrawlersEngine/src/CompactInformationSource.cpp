/*
 * Keeps a source's data as bytes captured once, so that it can be handed out repeatedly without
 * asking the source again. The copying constructor fills the stream, and Data copies the stored
 * bytes out from their start.
 */
#include <CrawlersEngine/CompactInformationSource.h>

#include <limits>

namespace Tolvan {

CompactInformationSource::CompactInformationSource(
    std::uint16_t id, const std::u16string& name, const URIList& startingURIs, std::uint16_t linkedCollectionID,
    std::uint16_t physicalIndexID, const std::u16string& linkedCollectionName, const std::string& crawlerID,
    bool summarizeDocuments, bool beautifyDocuments, bool filterDuplicate, bool caseSensitive, bool generateHTML,
    bool indexMeta, bool indexSecurity, VorskLanguage::Language::StemmingType stemmingType, SourcePriority priority,
    std::uint32_t crawlingDepth, bool recursive, bool verbose)
    : InformationSource(id, name, startingURIs, linkedCollectionID, physicalIndexID, linkedCollectionName, crawlerID,
                        summarizeDocuments, beautifyDocuments, filterDuplicate, caseSensitive, generateHTML,
                        indexMeta, indexSecurity, stemmingType, priority, crawlingDepth, recursive, verbose)
{
}

CompactInformationSource::CompactInformationSource(const InformationSource& source) : InformationSource(source)
{
    source.Data(m_DataStream);
}

CompactInformationSource::~CompactInformationSource() = default;

void CompactInformationSource::Data(Vorsk::BinaryStream& stream) const
{
    // Data is const, yet the rewind below moves the read position of the buffer, which its callers
    // share. Without the lock two of them could rewind under each other and get partial copies.
    std::lock_guard<std::mutex> hold(m_DataLock);
    m_DataBuffer.SeekG(0);
    m_DataBuffer.Copy(stream.GetBuffer(), std::numeric_limits<unsigned int>::max());
}

} // namespace Tolvan
