#pragma once
// The documents' log of a kie writer: why a conversion fell back to
// indexing its document by reference (its name and address alone, no
// content), by address.
//
// Every add command's entry, and every entry the dispatcher makes for an
// attachment, reports to it. The converter writes the reason of a fallback
// in the entry's "lasterror" field (" (<reason>)") while it converts, and
// empties the field at the start of each conversion: the field is read at
// every change of an entry, so a document converted again (its module
// lost) loses the reason of a fallback it did not take the second time.
// It is read then, not when the entry closes: an entry closes when its
// command goes, which may be after the indexing thread applied it and the
// writer's wait for the queue ended. The reasons are thus known once the
// document was converted; whether the document was indexed at all (the
// reference pass may fail too) is the index's to say.
//
// Entries report from the converting threads: the map is guarded.

#include <Tolvan/LoggingFields.h>

#include <VorskCore/VorskLogCallInterface.h>
#include <VorskCore/VorskLogEntry.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace Kie {

class ReferenceReasons : public Vorsk::LogCallInterface {
public:
    // The field the converter writes a fallback's reason in.
    static constexpr char16_t REASON_FIELD[] = u"lasterror";

    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry, EntryChanges change) override
    {
        if (change == CHANGE_FIELD || change == CHANGE_ALL)
            Read(entry);
    }

    // The reasons recorded since the last Take, by address; they are
    // forgotten.
    std::map<std::u16string, std::u16string> Take()
    {
        std::lock_guard lock(m_Mutex);
        return std::exchange(m_Reasons, {});
    }

private:
    void Read(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry)
    {
        if (!entry)
            return;
        // A concrete entry is read under its own lock: another thread may
        // be changing it.
        const auto* concrete = dynamic_cast<const Vorsk::LogEntry*>(entry.Get());
        const auto field = [&](const std::u16string& name) {
            return concrete != nullptr ? concrete->CopyField(name) : entry->GetField(name);
        };
        const std::u16string uri = field(Tolvan::LoggingFields::FIELD_CRAWLER_URI);
        if (uri.empty())
            return;
        std::u16string reason = field(REASON_FIELD);
        // " (<reason>)" as the converter writes it.
        if (reason.starts_with(u" (") && reason.ends_with(u')'))
            reason = reason.substr(2, reason.size() - 3);
        std::lock_guard lock(m_Mutex);
        if (reason.empty())
            m_Reasons.erase(uri);
        else
            m_Reasons[uri] = reason;
    }

    std::mutex m_Mutex;
    std::map<std::u16string, std::u16string> m_Reasons;
};

} // namespace Kie
