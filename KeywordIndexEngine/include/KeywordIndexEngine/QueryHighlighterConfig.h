#pragma once
// QueryHighlighterConfig: the settings of query highlighting, one set per
// process, owned by the highlighting scheduler (QueryHighlighterScheduler.h)
// and filled by the search instance:
//   - how many highlighting jobs may run at once (0 until set; the
//     scheduler runs one at a time then);
//   - the path of an optional HTML header written above highlighted
//     documents;
//   - per physical index, the stop words and the stemming type that
//     highlighting applies, with a default entry under DEFAULT_PHYSICAL_ID
//     (an own empty stop-word list, no stemming) for an index never set;
//   - the default user preferences, whose highlight tags stand in for a
//     request that brings none.
//
// Stop-word lists and tag lists are shared, counted and never changed once
// handed in: copying the settings, or a job taking its own copy at its
// start, shares them, so a later change of the settings does not reach a
// running job.
//
// None of the accessors locks: readers hold ReadLock, the instance holds
// WriteLock while it changes the settings. The lock is recursive, and a
// holder of the write lock may also read.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskStopWords.h>
#include <VorskThread/VorskReadWriteSemaphore.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan {

class KEYWORDINDEXENGINE_EXPORT QueryHighlighterConfig {
public:
    // The id of the entry that an index without settings of its own gets.
    static constexpr std::uint16_t DEFAULT_PHYSICAL_ID = 0x7FFF;

    // Opening and closing text of one highlight, as the highlighting
    // callback takes them.
    using TagPair = std::pair<std::u16string, std::u16string>;
    using TagPairs = std::vector<TagPair>;

    struct PhysicalIndexSettings {
        // Never null in an entry of the settings.
        Vorsk::RefCount<VorskLanguage::StopWords> StopWords;
        VorskLanguage::Language::StemmingType Stemming = VorskLanguage::Language::NO_STEMMING;
    };

    // The preferences of one request, in the order the instance pipe
    // carries them.
    struct UserPrefs {
        bool UseStemming = true;
        bool UseStopWords = true;
        bool IgnoreAccents = true;
        bool UseWildcards = true;
        // Null or empty: the request brings no tag pair.
        Vorsk::RefCount<TagPairs> HighlightTags;
    };

    // Thread count 0, no header path, the default entry, default
    // preferences without tags.
    QueryHighlighterConfig();
    // Copy every field but the lock, sharing the lists. Assignment takes
    // no lock: the caller holds what it needs.
    QueryHighlighterConfig(const QueryHighlighterConfig& other);
    QueryHighlighterConfig& operator=(const QueryHighlighterConfig& other);
    ~QueryHighlighterConfig();

    void ReadLock() const { m_Lock.ReadLock(); }
    void ReadUnlock() const { m_Lock.ReadUnlock(); }
    void WriteLock() const { m_Lock.WriteLock(); }
    void WriteUnlock() const { m_Lock.WriteUnlock(); }

    std::uint32_t ThreadCount() const { return m_ThreadCount; }
    void ThreadCount(std::uint32_t count) { m_ThreadCount = count; }

    const std::string& ResultHeaderPath() const { return m_ResultHeaderPath; }
    void ResultHeaderPath(const std::string& path) { m_ResultHeaderPath = path; }

    // The settings of the index; the default entry for an index that has
    // none (whatever other ids are set).
    const PhysicalIndexSettings& SettingsForPhysical(std::uint16_t physicalID) const;
    // Inserts or replaces the settings of the index. A null stop-word list
    // is taken as an own empty list.
    void SettingsForPhysical(std::uint16_t physicalID, const PhysicalIndexSettings& settings);
    // The number of entries, the default one included.
    std::size_t PhysicalSettingsCount() const { return m_PhysicalSettings.size(); }

    const UserPrefs& DefaultUserPrefs() const { return m_DefaultUserPrefs; }
    UserPrefs& DefaultUserPrefs() { return m_DefaultUserPrefs; }

private:
    std::uint32_t m_ThreadCount = 0;
    std::string m_ResultHeaderPath;
    std::map<std::uint16_t, PhysicalIndexSettings> m_PhysicalSettings;
    UserPrefs m_DefaultUserPrefs;
    mutable VorskThread::ReadWriteSemaphore m_Lock;
};

// Holds a settings object's read lock for a scope.
class KEYWORDINDEXENGINE_EXPORT QueryHighlighterConfigReadLock {
public:
    explicit QueryHighlighterConfigReadLock(const QueryHighlighterConfig& config) : m_Config(config)
    {
        m_Config.ReadLock();
    }
    ~QueryHighlighterConfigReadLock() { m_Config.ReadUnlock(); }
    QueryHighlighterConfigReadLock(const QueryHighlighterConfigReadLock&) = delete;
    QueryHighlighterConfigReadLock& operator=(const QueryHighlighterConfigReadLock&) = delete;

private:
    const QueryHighlighterConfig& m_Config;
};

} // namespace Tolvan
