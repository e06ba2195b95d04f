/*
 * Adds three file-specific flags to the general source data and converts them to and from the
 * three bytes of the custom data. Data writes the bytes and ReadFlags reads them, so both must
 * keep the same order and count. The constructors differ in where the flags come from: single
 * arguments, a stream, the Data output of another source, or a ready Flags value.
 */
#include <Crawlers/FileInformationSource.h>

#include <CrawlersEngine/CrawlersFactoryCallInterface.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

namespace Tolvan {

namespace {

// Any nonzero byte counts as set: 1, 0, 1 turns on UseIndexContentFlag and PreserveLastAccessDate
// and leaves IndexHiddenFiles off.
FileInformationSource::Flags ReadFlags(Vorsk::BinaryStream& stream)
{
    std::uint8_t bytes[3] = {};
    stream >> bytes[0] >> bytes[1] >> bytes[2];
    FileInformationSource::Flags flags;
    flags.UseIndexContentFlag = bytes[0] != 0;
    flags.IndexHiddenFiles = bytes[1] != 0;
    flags.PreserveLastAccessDate = bytes[2] != 0;
    return flags;
}

// The flags of `source`'s custom data, as its Data writes them.
FileInformationSource::Flags FlagsOf(const InformationSource& source)
{
    // A round trip through memory, so a plain InformationSource reference is enough and no cast is
    // needed.
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    source.Data(stream);
    return ReadFlags(stream);
}

} // namespace

// The base takes `recursive` after the crawling depth, not before the stemming type as here, and
// the flags are filled by position. A swap among the bools would still compile.
FileInformationSource::FileInformationSource(
    std::uint16_t id, const std::u16string& name, const URIList& startingURIs, std::uint16_t linkedCollectionID,
    std::uint16_t physicalIndexID, const std::u16string& linkedCollectionName, bool summarizeDocuments,
    bool beautifyDocuments, bool filterDuplicate, bool caseSensitive, bool generateHTML, bool indexMeta,
    bool indexSecurity, bool recursive, VorskLanguage::Language::StemmingType stemmingType, SourcePriority priority,
    std::uint32_t crawlingDepth, bool useIndexContentFlag, bool indexHiddenFiles, bool preserveLastAccessDate,
    bool verbose)
    : InformationSource(id, name, startingURIs, linkedCollectionID, physicalIndexID, linkedCollectionName,
                        CrawlersFactoryCallInterface::FILE_CRAWLER, summarizeDocuments, beautifyDocuments,
                        filterDuplicate, caseSensitive, generateHTML, indexMeta, indexSecurity, stemmingType,
                        priority, crawlingDepth, recursive, verbose),
      m_Flags{useIndexContentFlag, indexHiddenFiles, preserveLastAccessDate}
{
}

// The stream must stand at the first flag byte.
FileInformationSource::FileInformationSource(const InformationSource& source, Vorsk::BinaryStream& customData)
    : InformationSource(source), m_Flags(ReadFlags(customData))
{
}

FileInformationSource::FileInformationSource(const InformationSource& source)
    : InformationSource(source), m_Flags(FlagsOf(source))
{
}

FileInformationSource::FileInformationSource(const InformationSource& source, const Flags& flags)
    : InformationSource(source), m_Flags(flags)
{
}

FileInformationSource::FileInformationSource(const FileInformationSource& other) = default;

FileInformationSource& FileInformationSource::operator=(const FileInformationSource& other) = default;

FileInformationSource::~FileInformationSource() = default;

void FileInformationSource::Data(Vorsk::BinaryStream& stream) const
{
    stream << static_cast<std::uint8_t>(m_Flags.UseIndexContentFlag)
           << static_cast<std::uint8_t>(m_Flags.IndexHiddenFiles)
           << static_cast<std::uint8_t>(m_Flags.PreserveLastAccessDate);
}

} // namespace Tolvan
