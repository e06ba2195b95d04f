/*
 * Carries six folder paths across a pipe in one reference-counted record. The sender fills it
 * through the setters and operator<< writes it out; on the other side operator>> fills a record
 * and the getters hand the paths on. The accessors check nothing, so a folder that was not set
 * reads as an empty string.
 */
#pragma once
// The folders of a new instance (code 32, on the first-time-setup pipe the
// service serves): where it keeps its index files, logs, converter files,
// crawler files, cached documents and configuration.
//
// Wire: the six paths as wide strings in that order.

#include <InstanceHelper/InstanceHelperExport.h>
#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>

#include <string>

namespace Tolvan {

class INSTANCEHELPER_EXPORT RequestFirstTimeSetup : public Vorsk::RefCounted {
public:
    RequestFirstTimeSetup() = default;
    ~RequestFirstTimeSetup() override;

    // Each getter returns a reference into the record, so a caller that outlives the record or
    // sets the path again must take a copy first.
    const std::u16string& GetIndexFilesPath() const noexcept { return m_IndexFilesPath; }
    void SetIndexFilesPath(const std::u16string& path) { m_IndexFilesPath = path; }
    const std::u16string& GetLogFilesPath() const noexcept { return m_LogFilesPath; }
    void SetLogFilesPath(const std::u16string& path) { m_LogFilesPath = path; }
    const std::u16string& GetConverterFilesPath() const noexcept { return m_ConverterFilesPath; }
    void SetConverterFilesPath(const std::u16string& path) { m_ConverterFilesPath = path; }
    const std::u16string& GetCrawlerFilesPath() const noexcept { return m_CrawlerFilesPath; }
    void SetCrawlerFilesPath(const std::u16string& path) { m_CrawlerFilesPath = path; }
    const std::u16string& GetCacheFilesPath() const noexcept { return m_CacheFilesPath; }
    void SetCacheFilesPath(const std::u16string& path) { m_CacheFilesPath = path; }
    const std::u16string& GetConfigFilesPath() const noexcept { return m_ConfigFilesPath; }
    void SetConfigFilesPath(const std::u16string& path) { m_ConfigFilesPath = path; }

private:
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream&, const RequestFirstTimeSetup&);
    // The getters give const access only; friendship lets the reader fill the strings in place.
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&, RequestFirstTimeSetup&);

    // Order alone tells the six strings apart on the wire: if just one operator swapped the first
    // two, the log folder would arrive as the index folder with no type error.
    std::u16string m_IndexFilesPath;
    std::u16string m_LogFilesPath;
    std::u16string m_ConverterFilesPath;
    std::u16string m_CrawlerFilesPath;
    std::u16string m_CacheFilesPath;
    std::u16string m_ConfigFilesPath;
};

INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                      const RequestFirstTimeSetup& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestFirstTimeSetup& request);

} // namespace Tolvan
