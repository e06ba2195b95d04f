#pragma once
// The identity of a refresh command: its source, its type and its URI. A
// refresh manager holds at most one command per key.
//
// Order: by source key (physical index, collection, source), then by type
// as a signed number, then by URI, 16-bit code unit by code unit, a prefix
// before the longer URI. So one source's keys form one run, and the key
// (source, empty URI, type 0) is the first of its run.

#include <Crawlers/CrawlersExport.h>
#include <Crawlers/RefreshCommand.h>

#include <Tolvan/SourceKey.h>
#include <VorskBase/VorskSmartPtr.h>

#include <string>

namespace Tolvan {

class CRAWLERS_EXPORT CommandKey {
public:
    CommandKey(const SourceKey& key, const std::u16string& uri, RefreshCommand::CommandType type);
    explicit CommandKey(const Vorsk::SmartPtr<RefreshCommand>& command);
    CommandKey(const CommandKey&) = default;
    CommandKey& operator=(const CommandKey&) = default;

    // The first key of the source's run.
    static CommandKey FirstOf(const SourceKey& key);

    const SourceKey& GetSourceKey() const { return m_SourceKey; }
    const std::u16string& URI() const { return m_URI; }
    RefreshCommand::CommandType Type() const { return m_Type; }

    friend CRAWLERS_EXPORT bool operator<(const CommandKey& a, const CommandKey& b);
    friend bool operator==(const CommandKey&, const CommandKey&) = default;
    // The command's source key, type and URI equal the key's.
    bool operator==(const Vorsk::SmartPtr<RefreshCommand>& command) const;

private:
    SourceKey m_SourceKey;
    std::u16string m_URI;
    RefreshCommand::CommandType m_Type;
};

} // namespace Tolvan
