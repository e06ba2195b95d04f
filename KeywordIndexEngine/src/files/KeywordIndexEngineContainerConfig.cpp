#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>

#include <KeywordIndexEngine/KIEException.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskFile/VorskPath.h>

#include <Platform/Utf8.h>

#include <algorithm>

namespace Tolvan {

namespace {

using ContainerConfigValues = Detail::KeywordIndexEngineContainerConfigValues;

// KiB to bytes in 64 bits, so that a huge value reaches the bound instead
// of wrapping to a small size.
std::uint32_t ContainerSizeFromKiB(std::uint32_t kib, std::uint32_t bound)
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(kib) * 1024, bound));
}

} // namespace

KeywordIndexEngineContainerConfig::KeywordIndexEngineContainerConfig(
    const std::u16string& configPath, const std::u16string& indexFilesPath, std::uint32_t numberOfQueryThreads,
    std::uint32_t documentDuplicateFactor, VorskThread::ThreadPriority::Priority queryPriority,
    VorskThread::ThreadPriority::Priority indexingPriority, const std::u16string& mapiProfile)
{
    m_ConfigPath = configPath;
    m_NumberOfQueryThreads = numberOfQueryThreads;
    m_DocumentDuplicateFactor = documentDuplicateFactor;
    m_QueryPriority = queryPriority;
    m_IndexingPriority = indexingPriority;
    m_MapiProfile = mapiProfile;
    SetIndexFilesPath(indexFilesPath);
    ValidateConfig();
}

KeywordIndexEngineContainerConfig::KeywordIndexEngineContainerConfig(const KeywordIndexEngineContainerConfig& other)
    : Detail::KeywordIndexEngineContainerConfigValues(other)
{
}

KeywordIndexEngineContainerConfig& KeywordIndexEngineContainerConfig::operator=(
    const KeywordIndexEngineContainerConfig& other)
{
    if (this != &other)
        static_cast<ContainerConfigValues&>(*this) = static_cast<const ContainerConfigValues&>(other);
    return *this;
}

bool KeywordIndexEngineContainerConfig::operator==(const KeywordIndexEngineContainerConfig& other) const
{
    return static_cast<const ContainerConfigValues&>(*this) == static_cast<const ContainerConfigValues&>(other);
}

std::string KeywordIndexEngineContainerConfig::GetConfigPathAsString() const
{
    return Platform::NarrowToUtf8(m_ConfigPath);
}

void KeywordIndexEngineContainerConfig::SetIndexFilesPath(const std::u16string& path)
{
    m_IndexFilesPath = path;
    if (VorskFile::PathT<char>(Platform::NarrowToUtf8(path)).IsFile())
        throw KIEInvalidIndexPath(KIE_MESSAGE(KIEMessages::INVALID_INDEX_PATH, path));
}

std::string KeywordIndexEngineContainerConfig::GetIndexFilesPathAsString() const
{
    return Platform::NarrowToUtf8(m_IndexFilesPath);
}

void KeywordIndexEngineContainerConfig::SetURICacheSize(std::uint32_t kib)
{
    m_URICacheSize = ContainerSizeFromKiB(kib, MAX_URI_CACHE_SIZE);
    ValidateConfig();
}

void KeywordIndexEngineContainerConfig::SetURIInfoGrowSize(std::uint32_t kib)
{
    m_URIInfoGrowSize = ContainerSizeFromKiB(kib, MAX_URI_INFO_GROW_SIZE);
    ValidateConfig();
}

void KeywordIndexEngineContainerConfig::SetURIInfoCacheSize(std::uint32_t kib)
{
    m_URIInfoCacheSize = ContainerSizeFromKiB(kib, MAX_URI_INFO_CACHE_SIZE);
    ValidateConfig();
}

void KeywordIndexEngineContainerConfig::SetNumberOfQueryThreads(std::uint32_t count)
{
    m_NumberOfQueryThreads = count;
    ValidateConfig();
}

void KeywordIndexEngineContainerConfig::SetDocumentDuplicateFactor(std::uint32_t percent)
{
    m_DocumentDuplicateFactor = percent;
    ValidateConfig();
}

void KeywordIndexEngineContainerConfig::SetMaximumResults(std::uint32_t count)
{
    m_MaximumResults = count;
    ValidateConfig();
}

void KeywordIndexEngineContainerConfig::SetTransactionsUpdateFrequency(std::uint32_t seconds)
{
    m_TransactionsUpdateFrequency = seconds;
    ValidateConfig();
}

void KeywordIndexEngineContainerConfig::SetTransactionsMaxDocumentsSize(std::uint32_t kib)
{
    m_TransactionsMaxDocumentsSize = ContainerSizeFromKiB(kib, MAX_TRANSACTIONS_DOCUMENTS_SIZE);
    ValidateConfig();
}

bool KeywordIndexEngineContainerConfig::ValidRunningModifications(
    const KeywordIndexEngineContainerConfig& other) const
{
    return m_ConfigPath == other.m_ConfigPath && m_IndexFilesPath == other.m_IndexFilesPath &&
           m_URICacheSize == other.m_URICacheSize && m_URIInfoGrowSize == other.m_URIInfoGrowSize &&
           m_URIInfoCacheSize == other.m_URIInfoCacheSize;
}

void KeywordIndexEngineContainerConfig::ValidateConfig()
{
    m_NumberOfQueryThreads = std::min(m_NumberOfQueryThreads, MAX_NUMBER_OF_QUERY_THREADS);
    m_DocumentDuplicateFactor = std::min(m_DocumentDuplicateFactor, MAX_DOCUMENT_DUPLICATE_FACTOR);
    m_URICacheSize = std::min(m_URICacheSize, MAX_URI_CACHE_SIZE);
    m_URIInfoGrowSize = std::min(m_URIInfoGrowSize, MAX_URI_INFO_GROW_SIZE);
    m_URIInfoCacheSize = std::min(m_URIInfoCacheSize, MAX_URI_INFO_CACHE_SIZE);
    m_TransactionsUpdateFrequency = std::max(m_TransactionsUpdateFrequency, MIN_TRANSACTIONS_UPDATE_FREQUENCY);
    m_TransactionsMaxDocumentsSize = std::min(m_TransactionsMaxDocumentsSize, MAX_TRANSACTIONS_DOCUMENTS_SIZE);
    if (m_ConfigPath.empty() || m_IndexFilesPath.empty() || m_NumberOfQueryThreads == 0 || m_URICacheSize == 0 ||
        m_URIInfoGrowSize == 0 || m_URIInfoCacheSize == 0 || m_TransactionsMaxDocumentsSize == 0 ||
        m_MaximumResults == 0)
        throw KIEInvalidConfiguration(KIE_MESSAGE(KIEMessages::INVALID_CONFIGURATION));
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const KeywordIndexEngineContainerConfig& config)
{
    stream << config.m_ConfigPath << config.m_IndexFilesPath << static_cast<std::int32_t>(config.m_QueryPriority)
           << static_cast<std::int32_t>(config.m_IndexingPriority) << config.m_MapiProfile
           << config.m_NumberOfQueryThreads << config.m_DocumentDuplicateFactor << config.m_MaximumResults
           << config.m_StoredFlag << config.m_URICacheSize << config.m_URIInfoGrowSize << config.m_URIInfoCacheSize
           << config.m_TransactionsUpdateFrequency << config.m_TransactionsMaxDocumentsSize;
    stream << static_cast<std::uint32_t>(config.m_FixedResults.size());
    for (const auto& [physicalID, entries] : config.m_FixedResults)
        stream << physicalID << entries;
    return stream << config.m_EnableLinksRankingEngine << config.m_MinimumDiskSpace;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, KeywordIndexEngineContainerConfig& config)
{
    // Into a copy, so that data that ends early leaves the record as it
    // was. Every count is read element by element, each element taking
    // bytes, so a count the data cannot back ends in the EOF exception.
    ContainerConfigValues values;
    std::int32_t queryPriority, indexingPriority;
    stream >> values.m_ConfigPath >> values.m_IndexFilesPath >> queryPriority >> indexingPriority >>
        values.m_MapiProfile >> values.m_NumberOfQueryThreads >> values.m_DocumentDuplicateFactor >>
        values.m_MaximumResults >> values.m_StoredFlag >> values.m_URICacheSize >> values.m_URIInfoGrowSize >>
        values.m_URIInfoCacheSize >> values.m_TransactionsUpdateFrequency >> values.m_TransactionsMaxDocumentsSize;
    values.m_QueryPriority = static_cast<VorskThread::ThreadPriority::Priority>(queryPriority);
    values.m_IndexingPriority = static_cast<VorskThread::ThreadPriority::Priority>(indexingPriority);
    std::uint32_t physicalCount;
    stream >> physicalCount;
    for (std::uint32_t i = 0; i < physicalCount; ++i) {
        std::uint16_t physicalID;
        std::vector<ContainerConfigValues::FixedResult> entries;
        stream >> physicalID >> entries;
        values.m_FixedResults.emplace(physicalID, std::move(entries)); // the first list read wins
    }
    stream >> values.m_EnableLinksRankingEngine >> values.m_MinimumDiskSpace;
    static_cast<ContainerConfigValues&>(config) = std::move(values);
    return stream;
}

} // namespace Tolvan
