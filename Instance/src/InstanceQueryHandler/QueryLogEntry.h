#pragma once
// The Queries log entry of one query (code 1005). It is opened with what the
// request asks, while the instance's state lock holds the collections still,
// completed with what the container answered, and closed, never cancelled,
// when its holder goes: the handler lets it go before the answer is written,
// so the entry is in the log before the client reads its results.
//
// The comment is a catalogue message whose placeholders are field names
// ("%query%", "%user%", ...): the log fills them in when it writes the line.
// Anonymous logging leaves the user empty and sets no client address.

#include <VorskCore/VorskLogCallInterface.h>
#include <VorskCore/VorskLogEntry.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>

namespace Tolvan::InstanceQueries {

// What the container answered, as the entry records it.
struct QueryOutcome {
    bool Corrected = false;
    std::uint32_t FirstResult = 0;
    std::uint32_t RequestedResults = 0;
    std::uint32_t TotalResults = 0;
    bool Filtered = false;
    std::int32_t SortCriteria = 0;
    double Seconds = 0;
    // The query error's type; 1 when the query had none.
    std::int32_t ErrorType = 1;
};

class QueryLogEntry {
public:
    // No entry: every operation does nothing until Open.
    QueryLogEntry() = default;
    QueryLogEntry(const QueryLogEntry&) = delete;
    QueryLogEntry& operator=(const QueryLogEntry&) = delete;

    // The query text of the entry: the expression, then a space and the
    // advanced expression when there is one, every line feed, carriage
    // return and tab made a space, so that the entry stays one line.
    static std::u16string QueryText(const std::u16string& expression, const std::u16string& advancedExpression);

    // Makes the entry (NORMAL) with the query text, who asked and the
    // collections' names, and attaches it to `log`.
    void Open(const std::u16string& query, bool anonymous, const std::u16string& user, const std::u16string& ip,
              const std::u16string& collections, const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log);
    bool IsOpen() const noexcept { return !m_Entry.IsNull(); }

    // The name of the physical index the query runs on.
    void PhysicalIndex(const std::u16string& name);
    // The answer's figures, its duration and status; a query error makes
    // the entry a WARNING with the message of its kind.
    void Completed(const QueryOutcome& outcome);
    // The work failed: the entry becomes an ERROR with the failure's text;
    // the fields set so far stay and no status is added.
    void Failed(const std::u16string& text);

private:
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> m_Entry;
    // Closes the entry when the holder goes.
    Vorsk::LogEntryCloser m_Closer;
    bool m_Anonymous = false;
};

} // namespace Tolvan::InstanceQueries
