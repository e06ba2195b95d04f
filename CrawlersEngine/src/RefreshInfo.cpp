/*
 * Keeps the life of one refresh as a list of dated events beside its status and dates, and works
 * out from the events how long the refresh was active. A new object starts with a single
 * EVENT_CREATED event, and BackToAsked brings a used one back to that list. The two stream
 * operators must go through the fields in the same order: a change to one needs the same change to
 * the other, and data written before it would no longer read.
 */
#include <CrawlersEngine/RefreshInfo.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

namespace {

bool Opens(CommandEventInfo::EventType type)
{
    return type == CommandEventInfo::EVENT_STARTED || type == CommandEventInfo::EVENT_RESUMED ||
           type == CommandEventInfo::EVENT_RESTARTED;
}

bool Closes(CommandEventInfo::EventType type)
{
    return type == CommandEventInfo::EVENT_STOPPED || type == CommandEventInfo::EVENT_PAUSED ||
           type == CommandEventInfo::EVENT_INTERRUPTED || type == CommandEventInfo::EVENT_ENDED;
}

} // namespace

RefreshInfo::RefreshInfo() : RefreshInfo(Vorsk::DateTime::GetCurrentDateTime()) {}

RefreshInfo::RefreshInfo(const Vorsk::DateTime& created)
{
    m_Events.push_back(CommandEventInfo{CommandEventInfo::EVENT_CREATED, created});
}

RefreshInfo::~RefreshInfo() = default;

void RefreshInfo::BackToAsked()
{
    // The refresh type stays, and so does the EVENT_CREATED event with its first date: the record
    // is asked for again, not made anew.
    m_StartDate = Vorsk::DateTime();
    m_EndDate = Vorsk::DateTime();
    m_Status = REFRESH_PENDING;
    m_LastRefreshedDocument.clear();
    std::erase_if(m_Events, [](const CommandEventInfo& event) { return event.Type != CommandEventInfo::EVENT_CREATED; });
}

std::uint32_t RefreshInfo::GetDuration() const
{
    return GetDuration(Vorsk::DateTime::GetCurrentDateTime());
}

std::uint32_t RefreshInfo::GetDuration(const Vorsk::DateTime& now) const
{
    // Adds up the spans from an opening event to the next closing one. Started at 100, paused at
    // 160, resumed at 200 and asked at 230 gives 60 + 30 = 90.
    std::uint32_t total = 0;
    auto cursor = m_Events.begin();
    const auto end = m_Events.end();
    while (cursor != end) {
        // An event whose date is 0 neither opens nor closes a span.
        while (cursor != end && !(Opens(cursor->Type) && cursor->Date.UTCTime() != 0))
            ++cursor;
        if (cursor == end)
            break;
        const Vorsk::DateTime start = cursor->Date;
        ++cursor;
        // A second opening event inside a span is passed over: started at 100, restarted at 120
        // and stopped at 150 counts 50, from the first start.
        while (cursor != end && !(Closes(cursor->Type) && cursor->Date.UTCTime() != 0))
            ++cursor;
        if (cursor != end) {
            total += static_cast<std::uint32_t>(cursor->Date - start);
            ++cursor;
        } else {
            total += static_cast<std::uint32_t>(now - start);
        }
    }
    return total;
}

bool RefreshInfo::StoppedBeforeItStarted() const
{
    bool stopped = false;
    // The order of the events does not matter here: one start anywhere in the list gives false,
    // even behind a stop.
    for (const CommandEventInfo& event : m_Events) {
        if (event.Type == CommandEventInfo::EVENT_STARTED || event.Type == CommandEventInfo::EVENT_RESUMED ||
            event.Type == CommandEventInfo::EVENT_RESTARTED)
            return false;
        stopped = stopped || event.Type == CommandEventInfo::EVENT_STOPPED;
    }
    return stopped;
}

bool RefreshInfo::SameData(const RefreshInfo& other) const
{
    return m_RefreshType == other.m_RefreshType && m_StartDate == other.m_StartDate &&
           m_EndDate == other.m_EndDate && m_Status == other.m_Status &&
           m_LastRefreshedDocument == other.m_LastRefreshedDocument && m_Events == other.m_Events;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RefreshInfo& info)
{
    stream << static_cast<std::uint32_t>(info.GetRefreshType()) << info.GetStartDate() << info.GetEndDate()
           << static_cast<std::uint32_t>(info.GetStatus()) << info.GetLastRefreshedDocument()
           << static_cast<std::uint32_t>(info.GetEvents().size());
    for (const CommandEventInfo& event : info.GetEvents())
        stream << event.Date << static_cast<std::uint32_t>(event.Type);
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RefreshInfo& info)
{
    std::uint32_t type = 0;
    std::uint32_t status = 0;
    stream >> type >> info.m_StartDate >> info.m_EndDate >> status >> info.m_LastRefreshedDocument;
    info.m_RefreshType = static_cast<RefreshInfo::RefreshType>(type);
    info.m_Status = static_cast<RefreshInfo::RefreshStatus>(status);
    std::uint32_t count = 0;
    // The list is emptied before the events are read, since even a new object holds an
    // EVENT_CREATED event that would otherwise stand beside the stored one.
    stream >> count;
    // Grows as events arrive: the count alone reserves nothing.
    info.m_Events.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        CommandEventInfo event;
        std::uint32_t eventType = 0;
        stream >> event.Date >> eventType;
        event.Type = static_cast<CommandEventInfo::EventType>(eventType);
        info.m_Events.push_back(event);
    }
    return stream;
}

} // namespace Tolvan
