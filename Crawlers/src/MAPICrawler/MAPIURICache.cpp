#include <Crawlers/MAPIURICache.h>

#include <Crawlers/CrawlerException.h>

#include <VorskBase/VorskMessageInfo.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskFileMessageIds.h>
#include <VorskFile/VorskSafeReplace.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

namespace Tolvan {

MAPIURICache::MAPIURICache(const std::string& directory)
    : m_Map(directory + FILE_NAME, false, false, PAGE_SIZE, CACHE_SIZE)
{
    CheckVersion(directory);
}

MAPIURICache::~MAPIURICache() = default;

void MAPIURICache::CheckVersion(const std::string& directory)
{
    const std::string name = directory + VERSION_FILE_NAME;
    // A version file whose replacement a crash interrupted is finished first.
    VorskFile::SafeReplace::Promote(name);
    std::error_code missing;
    if (!std::filesystem::exists(name, missing)) {
        // Written whole or not at all: a crash never leaves an empty file
        // that would refuse the cache on every later start.
        const auto written = VorskFile::SafeReplace::Replace(name, std::to_string(VERSION));
        if (written.Failed()) {
            const auto info = Vorsk::MakeMessage(VorskFile::FileMessages::MODULE, VorskFile::FileMessages::CANNOT_WRITE,
                                                 __FILE__, __LINE__, name);
            info->SetLastError(static_cast<std::uint32_t>(written.error));
            throw VorskFile::FileCannotCreateException(info);
        }
        return;
    }
    std::ifstream file(name, std::ios::binary);
    std::uint16_t version = 0;
    if (!file || !(file >> version) || version != VERSION)
        throw MAPICrawlerException(Vorsk::MakeMessage(CrawlersMessages::MODULE,
                                                      CrawlersMessages::BAD_MAPI_URIS_DB_VERSION,
                                                      "Crawlers/src/MAPICrawler", __LINE__));
}

std::uint64_t MAPIURICache::VersionFileSize(const std::string& directory)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(directory + VERSION_FILE_NAME, error);
    return error ? 0 : size;
}

bool MAPIURICache::Update(const SourceKey& key, const std::u16string& child, const std::u16string& parent)
{
    const Key entry(key, child);
    auto position = m_Map.Find(entry);
    if (position != m_Map.End()) {
        if (position->second == parent)
            return false;
        // Replaced in place: a value too large leaves the old one.
        m_Map.Update(position, {entry, parent});
        return true;
    }
    m_Map.Insert({entry, parent});
    return true;
}

bool MAPIURICache::Lookup(const SourceKey& key, const std::u16string& text, std::u16string& value) const
{
    return m_Map.Lookup(Key(key, text), value);
}

void MAPIURICache::GetCachedURI(const SourceKey& key, const std::u16string& identifier, std::u16string& result) const
{
    result = identifier;
    std::set<std::u16string> met{identifier};
    std::u16string current = identifier;
    std::u16string parent;
    for (std::uint32_t links = 0; links < MAX_LINKS; ++links) {
        if (!m_Map.Lookup(Key(key, current), parent) || parent.empty())
            break;
        // Damaged or outdated links that loop end the walk.
        if (!met.insert(parent).second)
            break;
        result.insert(0, parent + u"/");
        current = parent;
    }
    result.insert(0, u"mapi://");
}

void MAPIURICache::EraseSource(const SourceKey& key)
{
    for (auto position = m_Map.LowerBound(Key(key, std::u16string()));
         position != m_Map.End() && position->first.first == key;)
        position = m_Map.Erase(position);
}

} // namespace Tolvan
