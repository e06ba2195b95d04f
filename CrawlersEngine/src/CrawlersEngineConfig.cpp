/*
 * Holds the engine's settings: the database path, a flag that disables indexing and a
 * configuration stream for each crawler ID. Copies of the map share the streams and so their read
 * positions, which is why GetCrawlerConfig rewinds a stream before handing it out. The two stream
 * operators write and read the same form: path, flag, crawler count, then ID, size and bytes per
 * crawler.
 */
#include <CrawlersEngine/CrawlersEngineConfig.h>

#include <VorskBase/VorskException.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <cstdint>
#include <limits>
#include <utility>

namespace Tolvan {

namespace {

// The buffer comes first so that it exists before the stream that writes
// into it (a base built ahead of the stream base).
struct ConfigBufferHolder {
    VorskFile::MemoryBuffer m_OwnedBuffer{VorskFile::MemoryBuffer::DEFAULT_CHUNK_SIZE};
};

// A configuration stream that owns its memory buffer: the last holder of
// the stream frees both.
class ConfigStream final : private ConfigBufferHolder, public Vorsk::BinaryStream {
public:
    ConfigStream() : Vorsk::BinaryStream(m_OwnedBuffer) {}
};

// Copy stops at the end of the content, so this limit means everything there is.
constexpr unsigned int ALL_BYTES = std::numeric_limits<unsigned int>::max();

} // namespace

CrawlersEngineConfig::CrawlersEngineConfig(const std::string& dbPath) : m_DBPath(dbPath)
{
    // The path data/db becomes data/db/, and an empty path becomes a single slash.
    if (m_DBPath.empty() || m_DBPath.back() != '/')
        m_DBPath += '/';
}

CrawlersEngineConfig::CrawlersEngineConfig(const CrawlersEngineConfigCallInterface& other)
    : m_DBPath(other.GetDBPath()), m_IndexingDisabled(other.GetIndexingDisabled())
{
    other.GetCrawlersConfigMap(m_CrawlersConfig);
}

CrawlersEngineConfig::~CrawlersEngineConfig() = default;

CrawlersEngineConfig& CrawlersEngineConfig::operator=(const CrawlersEngineConfigCallInterface& other)
{
    if (&other != this) {
        m_DBPath = other.GetDBPath();
        m_IndexingDisabled = other.GetIndexingDisabled();
        other.GetCrawlersConfigMap(m_CrawlersConfig);
    }
    return *this;
}

CrawlerConfigStream CrawlersEngineConfig::NewConfigStream()
{
    return CrawlerConfigStream(new ConfigStream);
}

void CrawlersEngineConfig::AddCrawlerConfig(const std::string& crawlerID, Vorsk::BinaryStreamT<unsigned int>& stream)
{
    // The first configuration given for an ID stays; a later one is ignored.
    if (m_CrawlersConfig.contains(crawlerID))
        return;
    CrawlerConfigStream copy = NewConfigStream();
    stream.GetBuffer().Copy(copy->GetBuffer(), ALL_BYTES);
    m_CrawlersConfig.emplace(crawlerID, std::move(copy));
}

CrawlerConfigStream CrawlersEngineConfig::GetCrawlerConfig(const std::string& crawlerID) const
{
    const auto found = m_CrawlersConfig.find(crawlerID);
    if (found == m_CrawlersConfig.end())
        return CrawlerConfigStream();
    // Holders share this one stream, so the rewind also moves a holder that is still reading:
    // finish with a stream before asking for it again.
    Vorsk::BinaryStreamBuf& buffer = found->second->GetBuffer();
    buffer.DropLookAhead();
    buffer.SeekG(0);
    return found->second;
}

void CrawlersEngineConfig::GetCrawlersConfigMap(CrawlersConfigMap& map) const
{
    if (&map != &m_CrawlersConfig)
        map = m_CrawlersConfig;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const CrawlersEngineConfig& config)
{
    stream << config.m_DBPath << config.m_IndexingDisabled
           << static_cast<std::uint32_t>(config.m_CrawlersConfig.size());
    for (const auto& [crawlerID, configStream] : config.m_CrawlersConfig) {
        // The whole content, whatever a holder has read of it; the read
        // position is restored afterwards.
        Vorsk::BinaryStreamBuf& buffer = configStream->GetBuffer();
        const std::uint32_t size = buffer.Size();
        stream << crawlerID << size;
        const unsigned int readPosition = buffer.TellG();
        buffer.SeekG(0);
        unsigned int copied = 0;
        try {
            copied = buffer.Copy(stream.GetBuffer(), size);
        } catch (...) {
            buffer.SeekG(readPosition);
            throw;
        }
        buffer.SeekG(readPosition);
        // The size is already written, so after a short copy a reader would take the next entry's
        // bytes for content.
        if (copied != size)
            throw Vorsk::BinaryStreamPutEOFException();
    }
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, CrawlersEngineConfig& config)
{
    stream >> config.m_DBPath >> config.m_IndexingDisabled;
    // Earlier entries are dropped, and config changes as the data arrives: an exception on short
    // input leaves it partly filled.
    config.m_CrawlersConfig.clear();
    std::uint32_t count = 0;
    stream >> count;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string crawlerID;
        std::uint32_t size = 0;
        stream >> crawlerID >> size;
        // Copies what arrives, chunk by chunk: a claimed size allocates nothing.
        CrawlerConfigStream configStream = CrawlersEngineConfig::NewConfigStream();
        // If 16 bytes are claimed and 10 arrive, Copy returns 10 and the read fails.
        if (stream.GetBuffer().Copy(configStream->GetBuffer(), size) != size)
            throw Vorsk::BinaryStreamGetEOFException();
        // An ID that comes twice keeps its first configuration.
        config.m_CrawlersConfig.emplace(std::move(crawlerID), std::move(configStream));
    }
    return stream;
}

} // namespace Tolvan
